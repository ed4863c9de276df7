#include "game/scenes/TitleMenu.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <string_view>

#include "engine/Display.h"
#include "engine/Time.h"
#include "game/Profile.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/rateit.h"
#include "game/helpers/sfx.h"
#include "game/services/GameServices.h"

namespace level1 {

using namespace eng;

namespace {

const Color kRed = Color::rgb255(210, 77, 87);
const Color kOrange = Color::rgb255(242, 120, 75);
// The daily's button: a row of its own above play, controls and arenas.
constexpr double kDailyY(double H) { return H - 230; }

// Arena keys by index (1 to 11); arena i is drawn from "images/backgrounds/<key>.png".
constexpr std::array<std::string_view, profile::kArenaCount> kArenaNames = {
    "field",  "gladiatorArena", "planetNova", "planetNovaRuins", "tournamentArena", "waterArena",
    "lavaArena", "iceArena",    "desert",     "water",           "snow"};

}  // namespace

const std::string& arenaImage(int arena) {
  arena = std::clamp(arena, 1, profile::kArenaCount);
  static std::string path;
  path.assign("images/backgrounds/").append(kArenaNames[static_cast<size_t>(arena - 1)]).append(".png");
  return path;
}

namespace {
// "gladiatorArena" -> "Gladiator Arena"; a skin's "Normal" is no part of a name. Written into
// `out` (emptied first).
void spaced(std::string_view camel, std::string& out) {
  out.clear();
  for (size_t i = 0; i < camel.size(); ++i) {
    char c = camel[i];
    if (i == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else if (std::isupper(static_cast<unsigned char>(c))) out += ' ';
    out += c;
  }
}
}  // namespace

const std::string& arenaName(int arena) {
  arena = std::clamp(arena, 1, profile::kArenaCount);
  static std::string n;
  spaced(kArenaNames[static_cast<size_t>(arena - 1)], n);
  if (n.find("Arena") == std::string::npos && n.find("Planet") == std::string::npos) n += " Arena";
  return n;
}

const std::string& heroName(int hero) {
  std::string_view skin = heroSettings::skin(hero, 1);
  if (skin.size() > 6 && skin.ends_with("Normal")) skin.remove_suffix(6);
  static std::string n;
  spaced(skin, n);
  return n;
}

NextUnlock nextUnlock() {
  for (int h = 1; h <= heroSettings::heroCount(); ++h)
    if (!profile::ownedHeroes().owns(h)) return {heroName(h), kHeroPrice};
  for (int a = 1; a <= profile::kArenaCount; ++a)
    if (!profile::ownedArenas().owns(a)) return {arenaName(a), kArenaPrice};
  return {};
}

TitleMenu::TitleMenu(RunState& run, Layers& layers, const Sheets& sheets, Actions actions)
    : run_(run), layers_(layers), sheets_(sheets), actions_(std::move(actions)) {}

Ref<DisplayObject> TitleMenu::button(int i) const {
  const Ref<Image> buttons[kButtons] = {ui.playBtn, ui.controls, ui.arenaBtn, ui.gameCenterBtn, ui.howToBtn, ui.rateBtn, ui.dailyBtn};
  return i >= 0 && i < kButtons ? buttons[i] : nullptr;
}

void TitleMenu::showFocus(const DisplayObject& over) const {
  if (auto& h = ui.pressHighlight) {
    h->x = over.x;
    h->y = over.y;
    h->alpha = 0.2;
  }
}

void TitleMenu::build() {
  const double W = layers_.W, H = layers_.H;
  // The black ground, under the controls of a run.
  backdrop = newRect(W, H);
  backdrop->x = W / 2;
  backdrop->y = H / 2;
  backdrop->fill = Color{0, 0, 0, 1};
  backdrop->name = "backdrop";
  layers_.input->insert(backdrop);

  showArena(run_.selectedArena);

  // The title and the best score.
  titleSprite = sheets_.buttonImage("title");
  titleSprite->x = W / 2;
  titleSprite->y = -70;
  titleSprite->name = "titleSprite";
  bestLabel = makeText("bestLabel", "Best", W / 2, H / 2 - 100, 30, kRed);
  bestLabel->alpha = 0;
  bestText = makeText("bestText", std::to_string(run_.bestScore), W / 2, H / 2 - 70, 30, kRed);
  bestText->alpha = 0;

  // The six buttons and their faces, all below the screen until the entrance.
  const double below = H + 100, left = W / 2 - 70, mid = W / 2, right = W / 2 + 70;
  ui.playBtn = sheets_.button("playBtn", "play", left, below);
  ui.playImage = sheets_.face("playImage", "triangle@4x", left + 3, below);
  ui.controls = sheets_.button("controls", "controls", mid, below);
  ui.controlsText =
      makeText("ui.controlsText", profile::swipeControls() ? "Swipe" : "Tap", mid + 1, below, 16, kOrange);
  ui.arenaBtn = sheets_.button("arenaBtn", "arena", right, below);
  ui.arenaImage = sheets_.face("arenaImage", "arena@4x", right + 1, below);
  ui.gameCenterBtn = sheets_.button("gameCenterBtn", "gameCenter", left, below);
  ui.gameCenterImage = sheets_.face("gameCenterImage", "gameCenter@4x", left + 1, below - 1);
  ui.howToBtn = sheets_.button("howToBtn", "howTo", mid, below);
  ui.howToImage = sheets_.face("howToImage", "head@4x", mid + 1, below);
  ui.howToImage->xScale = ui.howToImage->yScale = 0.8;
  ui.rateBtn = sheets_.button("rateBtn", "rate", right, below);
  ui.rateImage = sheets_.face("rateImage", "rate@4x", right + 1, below - 1);

  // The daily challenge, above the two rows, its word as its face.
  ui.dailyBtn = sheets_.button("dailyBtn", "daily", mid, below);
  ui.dailyText = makeText("ui.dailyText", "Daily", mid + 1, below, 16, kOrange);
  // Beside the menu's six: drawn and pressed like them, but no part of the title's model (its
  // dump and the spans the layout reads stay the six buttons').
  ui.dailyBtn->decoration = ui.dailyText->decoration = true;

  // The press highlight, over everything in the menu.
  ui.pressHighlight = sheets_.highlight("buttonoverlay", W / 2, H / 2 + 20);

  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{
           titleSprite, bestLabel, bestText, ui.playBtn, ui.playImage, ui.arenaBtn, ui.arenaImage, ui.gameCenterBtn,
           ui.gameCenterImage, ui.rateBtn, ui.rateImage, ui.howToBtn, ui.howToImage, ui.controls, ui.controlsText,
           ui.dailyBtn, ui.dailyText, ui.pressHighlight})
    layers_.menu->insert(o);

  for (auto& b : {ui.playBtn, ui.controls, ui.arenaBtn, ui.gameCenterBtn, ui.howToBtn, ui.rateBtn, ui.dailyBtn})
    b->onTouch([this](TouchEvent& e) { return onButton(e); });
}

void TitleMenu::enter() {
  const double H = layers_.H;
  tweens.to(titleSprite, {.y = 70}, {.time = 300});
  struct Row {
    Ref<DisplayObject> button, face;
    double y, time;
  };
  const Row rows[] = {{ui.playBtn, ui.playImage, H - 160, 200},   {ui.controls, ui.controlsText, H - 160, 300},
                      {ui.arenaBtn, ui.arenaImage, H - 160, 400}, {ui.gameCenterBtn, ui.gameCenterImage, H - 90, 500},
                      {ui.howToBtn, ui.howToImage, H - 90, 600},  {ui.rateBtn, ui.rateImage, H - 90, 700},
                      {ui.dailyBtn, ui.dailyText, kDailyY(H), 250}};
  for (const Row& r : rows) {
    tweens.to(r.button, {.y = r.y}, {.time = r.time});
    tweens.to(r.face, {.y = r.y}, {.time = r.time});
  }
  tweens.to(bestLabel, {.alpha = 1}, {.time = 800});
  tweens.to(bestText, {.alpha = 1}, {.time = 800});
}

void TitleMenu::leave() { tweens.to(layers_.menu, {.x = -layers_.W}, {.time = 100}); }

void TitleMenu::showArena(int arena) {
  if (ring) ring->removeSelf();
  if (ringFill) ringFill->removeSelf();
  ringFill = nullptr;
  // A screen taller (or wider) than the arena's picture, as most phones are, gets the same
  // arena enlarged behind it, so that its edges show the arena and not bare bands. Only a
  // decoration: the scene keeps the one picture, and its dumps and rules with it.
  const double cover = std::max(layers_.W / 380.0, layers_.H / 570.0);
  if (cover > 1.0) {
    ringFill = Image::create(arenaImage(arena), 380 * cover, 570 * cover);
    ringFill->x = layers_.W / 2;
    ringFill->y = layers_.H / 2;
    ringFill->name = "ringFill";
    ringFill->decoration = true;
    layers_.arena->insert(ringFill);
  }
  ring = Image::create(arenaImage(arena), 380, 570);
  ring->x = layers_.W / 2;
  ring->y = layers_.H / 2;
  ring->name = "ring";
  layers_.arena->insert(ring);
}

void TitleMenu::removeBackdrop() {
  if (backdrop) backdrop->removeSelf();
}

bool TitleMenu::onButton(TouchEvent& e) {
  // In a window, a selection screen's pictures start decoding as the finger goes down, so it
  // slides in smoothly when the finger lifts.
  if (e.phase == TouchPhase::Began && e.target && !eng::isHeadless()) {
    if (e.target->myName == "howTo") layers_.heroSelect->prefetch(Affine{});
    if (e.target->myName == "arena") layers_.arenaSelect->prefetch(Affine{});
  }
  return press_(e, ui.pressHighlight, [this](DisplayObject& button) {
    if (run_.runStarted) return false;
    const std::string& name = button.myName;
    if (name == "play") {
      actions_.play();
      sfx::play(sfx::kSelect);
    } else if (name == "gameCenter") {
      sfx::play(sfx::kSelect);
      gameservices::service().showLeaderboards();
    } else if (name == "rate") {
      sfx::play(sfx::kSelect);
      storeRating::openURL();
    } else if (name == "howTo") {
      sfx::play(sfx::kSelect);
      actions_.heroes();
    } else if (name == "controls") {
      toggleControls();
      sfx::play(sfx::kSelect);
    } else if (name == "arena") {
      sfx::play(sfx::kSelect);
      actions_.arenas();
    } else if (name == "daily") {
      sfx::play(sfx::kSelect);
      if (actions_.daily) actions_.daily();
    } else {
      return false;
    }
    return true;
  });
}

void TitleMenu::toggleControls() {
  // Works from the stored setting, not the label: if swipe is on, the text becomes "Tap" and false
  // is stored. build() uses the same mapping, so the label agrees with the setting when the menu
  // is next built.
  const bool swipe = !profile::swipeControls();
  ui.controlsText->setText(swipe ? "Swipe" : "Tap");
  profile::setSwipeControls(swipe);
}

}  // namespace level1
