// The game scene's shell: scene load, create, show, hide, destroy, the start of a run and
// the helpers every screen of the scene shares.
#include "game/scenes/Level1.h"

#include <algorithm>

#include "engine/Audio.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Physics.h"
#include "engine/Random.h"
#include "game/Profile.h"
#include "game/config.h"
#include "game/helpers/playerSelect.h"
#include "game/helpers/rateit.h"
#include "game/helpers/sfx.h"
#include "game/services/AdService.h"
#include "game/startup.h"

namespace level1 {

using namespace eng;

namespace {

Level1* liveInstance = nullptr;

Ref<Group> layer(const char* name) { return Group::create(name); }

// An image sheet cut by the descriptor of the same name in "images".
Ref<ImageSheet> sheetOf(const std::string& name, std::shared_ptr<const SheetDescriptor>& descriptor) {
  descriptor = SheetDescriptor::load("images", name);
  if (!descriptor) return nullptr;
  return ImageSheet::create("images/" + name + ".png", descriptor->getSheet());
}

}  // namespace

std::string arenaImage(int arena) {
  arena = std::clamp(arena, 1, kArenaCount);
  return "images/backgrounds/" + std::string(arenaNames[arena - 1]) + ".png";
}

Level1* Level1::live() { return liveInstance; }

Level1::Level1() {
  // 1. The scene object is this one; the manager calls its four handlers.
  // 2. The physics world: started, held until show, without gravity.
  physics().start();
  physics().pause();
  physics().setGravity(0, 0);
  // 3. The seed, from the clock in whole seconds (a seed given on the command line wins).
  seedFromClock();
  // 4. The sound bank, once in the app's life.
  sfx::load();
  // 5. The layers, the content size, the sheets and the shock-wave targets.
  inputLayer = layer("inputLayer");
  menuLayer = layer("menuLayer");
  gameLayer = layer("gameLayer");
  worldLayer = layer("worldLayer");
  arenaLayer = layer("arenaLayer");
  playLayer = layer("playLayer");
  heroLayer = layer("heroLayer");
  enemyBackLayer = layer("enemyBackLayer");
  enemyFrontLayer = layer("enemyFrontLayer");
  scoreLayer = layer("scoreLayer");
  heroSelectLayer = layer("heroSelectLayer");
  arenaSelectLayer = layer("arenaSelectLayer");
  overlayLayer = layer("overlayLayer");
  W = contentWidth();
  H = contentHeight();
  punchSheet = sheetOf("punches", punchFrames);
  buttonSheet = sheetOf("buttons", buttonFrames);
  shockwaveTargets = {Point{W / 2, -10}, Point{W / 2, H + 10}, Point{-10, H / 2}, Point{W + 10, H / 2}};
}

Level1::~Level1() {
  if (liveInstance == this) liveInstance = nullptr;
}

void Level1::create(Group& view, const nlohmann::json&) {
  liveInstance = this;
  startup::didWatchVideo = [](const std::string& answer) {
    if (Level1* scene = live()) scene->didWatchVideo(answer);
  };
  // 1-5. The profile, read again.
  profile::load();
  bestScore = profile::bestScore();
  hits = profile::hits();
  selectedHero = profile::selectedHero();
  selectedArena = profile::selectedArena();
  // 6. The store link.
  rateit::setAndroidURL(config::kPackageId);
  if (!config::settings().iosAppId.empty()) rateit::setiTunesURL(config::settings().iosAppId);
  // 7-13. The screens, in the order that stacks the shared layers.
  buildMenuAndHud();
  buildArenaSelect();
  buildHeroSelect();
  createEffects();
  buildHero();
  insertEnemyPool();
  createScoreText();
  // 14. The emitters around the hero.
  auraEmitter->setPosition(W / 2, H / 2 + 5);
  burstEmitter->setPosition(W / 2, H / 2 + 10);
  // 15. Assemble.
  view.insert(inputLayer);
  worldLayer->insert(arenaLayer);
  playLayer->insert(enemyBackLayer);
  playLayer->insert(heroLayer);
  playLayer->insert(enemyFrontLayer);
  worldLayer->insert(playLayer);
  gameLayer->insert(worldLayer);
  view.insert(gameLayer);
  view.insert(scoreLayer);
  view.insert(menuLayer);
  view.insert(heroSelectLayer);
  view.insert(arenaSelectLayer);
  view.insert(ui.buttonoverlay2);
  view.insert(overlayLayer);
}

void Level1::show(ScenePhase phase, const nlohmann::json&) {
  if (phase != ScenePhase::Did) return;
  // 1. The reload scene after a replay; nothing at the first entry.
  if (std::string prev = scenes().previousScene(); !prev.empty()) scenes().removeScene(prev);
  // 2.
  physics().resume();
  // 3. The entrance of the title menu.
  tweens.to(titleSprite, {.y = 70}, {.time = 300});
  struct Row {
    Ref<DisplayObject> button, face;
    double y, time;
  };
  const Row rows[] = {{ui.playBtn, ui.playImage, H - 160, 200},        {ui.controls, ui.controlsText, H - 160, 300},
                      {ui.arenaBtn, ui.arenaImage, H - 160, 400},      {ui.gameCenterBtn, ui.gameCenterImage, H - 90, 500},
                      {ui.howToBtn, ui.howToImage, H - 90, 600},       {ui.rateBtn, ui.rateImage, H - 90, 700}};
  for (const Row& r : rows) {
    tweens.to(r.button, {.y = r.y}, {.time = r.time});
    tweens.to(r.face, {.y = r.y}, {.time = r.time});
  }
  tweens.to(bestLabel, {.alpha = 1}, {.time = 800});
  tweens.to(bestText, {.alpha = 1}, {.time = 800});
  // 4. The music, on its own channel at half volume, for ever.
  audio().reserveChannels(1);
  audio().setVolume(sfx::kMusicChannel, 0.5);
  audio().play(sfx::get(sfx::kMusic), {.channel = sfx::kMusicChannel, .loops = -1});
}

void Level1::hide(ScenePhase phase) {
  if (phase != ScenePhase::Will) return;
  // 1. The music stops and goes back to the top for the next instance.
  audio().stop(sfx::kMusicChannel);
  audio().rewind(sfx::get(sfx::kMusic));
  // 2. Every running tween (the scene change's fade runs apart and goes on).
  tweens.cancelAll();
  // 3.
  ads::service().hide();
  // 4.
  for (auto* e : {&burstEmitter, &auraEmitter, &dustEmitter}) {
    if (!*e) continue;
    (*e)->stop();
    (*e)->destroy();
  }
  // 5.
  drain.cancel();
  // 6.
  physics().stop();
  // 7.
  profile::flipAppID();
}

void Level1::destroy() {
  // The long-lived figures leave the layers and live on for the next instance.
  for (auto& l : {heroLayer, enemyBackLayer, enemyFrontLayer}) l->detachAll();
  if (playerSelect::playerSelectGroup) heroSelectLayer->detach(playerSelect::playerSelectGroup.get());
  if (liveInstance == this) liveInstance = nullptr;
}

Ref<Rect> Level1::newRect(double width, double height) { return Rect::create(0, 0, width, height); }

void Level1::startGame() {
  // 1. One control scheme for the rest of the instance.
  const bool swipe = profile::swipeControls();
  ui.swipe->isHitTestable = swipe;
  for (auto& zone : {ui.up, ui.down, ui.right, ui.left}) zone->isHitTestable = !swipe;
  // 2. The score and the HUD.
  for (DisplayObject* o : std::initializer_list<DisplayObject*>{
           scoreText.get(), ui.powerupBarFrame.get(), ui.powerupBarBg.get(), ui.powerupBar.get(),
           ui.powerupBar1.get(), ui.charge.get()})
    o->alpha = 1;
  // 3. The score above the arena and the play field.
  scoreText->toFront();
  // 4. The menu slides out to the left.
  tweens.to(menuLayer, {.x = -W}, {.time = 100});
  // 5.
  gameActive = true;
  runStarted = true;
  events().emit("startGame", {{"hero", selectedHero}, {"arena", selectedArena.value_or(1)}, {"swipe", swipe}});
  // 6. The first enemy.
  timers.after(1500, [this] { spawnEnemy(); });
  // 7. The bar drains from now on.
  drain = frames.subscribe([this](const FrameEvent&) { drainPowerBar(); });
}

void Level1::publishState(nlohmann::json& out) const {
  auto orNull = [](const auto& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); };
  out["selectedHero"] = selectedHero;
  out["selectedArena"] = orNull(selectedArena);
  out["bestScore"] = orNull(bestScore);
  out["hits"] = hits;
  out["score"] = score;
  out["powerStage"] = powerStage;
  out["gameActive"] = gameActive;
  out["runStarted"] = runStarted;
  out["poweringUp"] = poweringUp;
  out["spawnInterval"] = spawnInterval;
  out["approachSpeed"] = approachSpeed;
  out["powerStep"] = powerStep;
  out["countdownValue"] = countdownValue;
  out["continuesLeft"] = continuesLeft;
  out["offerTimerRunning"] = offerTimerRunning;
  out["powerBarWidth"] = ui.powerupBar ? nlohmann::json(ui.powerupBar->width) : nlohmann::json(nullptr);
  profile::publish(out);
}

Ref<Image> Level1::buttonImage(std::string_view frame) const {
  std::optional<int> n = buttonFrames ? buttonFrames->getFrameIndex(frame) : std::nullopt;
  if (!buttonSheet || !n) {
    console("level1: the buttons sheet has no frame \"" + std::string(frame) + "\"");
    return Image::create(std::string{});
  }
  return Image::create(buttonSheet, *n);
}

Ref<Text> Level1::makeText(std::string_view field, const std::string& text, double x, double y, double size,
                           Color colour) {
  auto t = Text::create(text, x, y, "ArcadeClassic", size);
  t->fill = colour;
  t->name = std::string(field);
  return t;
}

}  // namespace level1
