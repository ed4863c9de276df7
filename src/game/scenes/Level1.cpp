// The game scene's shell: scene load, create, show, hide, destroy, the start of a run, and
// the wiring of its parts.
#include "game/scenes/Level1.h"

#include "engine/Audio.h"
#include "engine/App.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/InputLog.h"
#include "engine/System.h"
#include "engine/Physics.h"
#include "engine/Random.h"
#include "game/Profile.h"
#include "game/config.h"
#include "game/helpers/playerSelect.h"
#include "game/helpers/rateit.h"
#include "game/helpers/sfx.h"
#include "game/services/AdService.h"
#include "game/services/GameServices.h"
#include "game/startup.h"

namespace level1 {

using namespace eng;

namespace {

Level1* liveInstance = nullptr;

}  // namespace

Level1* Level1::live() { return liveInstance; }

Level1::Level1(startup::Figures& figures) : figures_(figures) {
  // The scene object is this one; the manager calls its four handlers.
  // The physics world: started, held until show, without gravity.
  physics().start();
  physics().pause();
  physics().setGravity(0, 0);
  // The seed, from the clock in whole seconds (a seed given on the command line wins).
  seedFromClock();
  // The daily, when one is armed, is played on the day's seed (a normal run takes the
  // board's seed ticket when it starts).
  // A watched run of the board is played on its record's seed (and, a daily's, on its day).
  daily_ = takeDaily();
  watch_ = takeWatch();
  if (watch_) {
    eng::seedWith(watch_->seed);
    run_.watching = true;
  }
  if (daily_) {
    eng::seedWith(daily_->seed);
    run_.daily = true;
    setDailyInPlay(&*daily_);
  }
  // The sound bank, once in the app's life.
  sfx::load();
  // The layers, the content size, the sheets; the parts and their wiring.
  layers_.emplace();
  sheets_.emplace();
  menu_.emplace(run_, *layers_, *sheets_,
                                      TitleMenu::Actions{.play = [this] { startGame(); },
                                                         .heroes = [this] { heroShop_->open(); },
                                                         .arenas = [this] { arenaShop_->open(); },
                                                         .daily = [this] { askDaily(); }});
  punches_.emplace(
      run_, *layers_, *sheets_, figures_.hero,
      PunchInput::Signals{.fistContact = [this](DisplayObject& s, CollisionEvent& e) { hits_->onContact(s, e); },
                          .missed =
                              [this] {
                                hits_->missed();
                                meter_->resolvePunch(false);
                              },
                          .heroContact = [this](CollisionEvent& e) { end_->onHeroCollision(e); },
                          .punched =
                              [this] {
                                if (hint_) {
                                  hint_->removeSelf();
                                  hint_ = nullptr;
                                  events().emit("hint", {{"phase", "gone"}});
                                }
                              }});
  waves_.emplace(run_, *layers_, figures_.enemies);
  meter_.emplace(
      run_, *layers_, *sheets_, *punches_,
      PowerMeter::Signals{.waveContact = [this](DisplayObject& s, CollisionEvent& e) { hits_->onContact(s, e); },
                          .poweredUp = [this] { waves_->spawnEnemy(); }});
  hits_.emplace(run_, *layers_, *waves_, *meter_);
  end_.emplace(run_, *layers_, *sheets_, *menu_, *punches_, *waves_, *hits_);
  buildShops();
  pause_.emplace(run_, *layers_, Pause::Actions{.toTitle = [this] { abandonRun(); }});
  parts_.emplace(Parts{.run = run_,
                                          .layers = *layers_,
                                          .menu = *menu_,
                                          .heroShop = *heroShop_,
                                          .arenaShop = *arenaShop_,
                                          .punches = *punches_,
                                          .waves = *waves_,
                                          .endOfRun = *end_,
                                          .pause = *pause_,
                                          .answerDailyNote = [this](bool play) { return answerDailyNote(play); }});
  keys_.emplace(*parts_);
  demo_.emplace(*parts_, [this] { startGame(); });
  end_->demoDefeated = [] {};  // the demo sees the run over at its next step
}

Level1::~Level1() {
  if (liveInstance == this) liveInstance = nullptr;
  if (daily_ && dailyInPlay() == &*daily_) setDailyInPlay(nullptr);
  if (liveInstance == nullptr) gameservices::service().onRanked(nullptr);
  eng::clock().removeHook(suspendHook_);
  eng::clock().removeHook(resumeHook_);
  if (liveInstance == nullptr) setShareNotice({});
}

bool Level1::pausable() const { return run_.runStarted && !end_->scoring() && !run_.demo; }

void Level1::abandonRun() {
  run_.gameActive = false;
  punches_->removeHeroBody();
  waves_->resetEnemies();
  end_->saveRun();
  events().emit("abandonRun", {{"score", run_.score}});
  reloadGameScene();
}

// On the very first run (nothing ever scored), a word on how to punch until the first punch.
void Level1::showHint() {
  if (run_.demo || run_.bestScore > 0) return;
  const bool swipe = profile::swipeControls();
  const double W = layers_->W, y = layers_->H / 2 + 165;  // below the ring, on a dark band
  hint_ = Group::create("hint");
  auto band = Rect::create(W / 2, y, W - 24, 28);
  band->fill = Color{0, 0, 0, 0.5};
  band->name = "hintBand";
  hint_->insert(band);
  auto text = makeText("hintText", swipe ? "Swipe towards an enemy to punch" : "Tap the side an enemy comes from",
                       W / 2, y + 1, 16, Color{1, 1, 1, 1});
  hint_->insert(text);
  hintRim_ = std::make_unique<TextRim>(text, Color{0, 0, 0, 1}, 1.2);
  layers_->play->insert(hint_);
  events().emit("hint", {{"phase", "shown"}, {"text", text->text()}});
}

// A short notice over the score screen ("Copied" after a share on the desktop).
void Level1::showNotice(const std::string& text) {
  if (notice_) notice_->removeSelf();
  notice_ = makeText("notice", text, layers_->W / 2, layers_->H - 160, 20, Color::rgb255(242, 120, 75));
  layers_->overlay->insert(notice_);
  auto n = notice_;
  tweens.to(n, {.alpha = 0}, {.time = 400, .delay = 1200, .onComplete = [n] { n->removeSelf(); }});
  events().emit("notice", {{"text", text}});
}

void Level1::create(Group& view, const nlohmann::json&) {
  liveInstance = this;
  figures_.didWatchVideo = [](const std::string& answer) {
    if (Level1* scene = live()) scene->end_->didWatchVideo(answer);
  };
  figures_.made = [] {
    if (Level1* scene = live()) scene->figuresMade();
  };
  // The profile, read again.
  profile::load();
  run_.bestScore = profile::bestScore();
  run_.hits = profile::hits();
  run_.selectedHero = profile::selectedHero();
  run_.selectedArena = profile::selectedArena();
  // The store link.
  storeRating::setAndroidURL(config::kPackageId);
  if (!config::settings().iosAppId.empty()) storeRating::setiTunesURL(config::settings().iosAppId);
  storeRating::setHomePage(config::settings().homePage);
  // The screens, in the order that stacks the shared layers.
  menu_->build();
  punches_->buildControls();
  meter_->buildBar();
  arenaShop_->build();
  heroShop_->build();
  shopHighlight_ = sheets_->highlight("buttonoverlay2", layers_->W / 2, layers_->H / 2 + 20);
  heroShop_->setHighlight(shopHighlight_);
  arenaShop_->setHighlight(shopHighlight_);
  meter_->createEffects();
  punches_->buildHero();
  waves_->insertEnemyPool();
  // The day's enemies, a watched record's, or the launch's back.
  waves_->wearPool(daily_ ? &daily_->pool : watch_ ? &watch_->pool : nullptr);
  hits_->createScoreText();
  // Assemble.
  Layers& l = *layers_;
  view.insert(l.input);
  l.world->insert(l.arena);
  l.play->insert(l.enemyBack);
  l.play->insert(l.hero);
  l.play->insert(l.enemyFront);
  l.world->insert(l.play);
  l.game->insert(l.world);
  view.insert(l.game);
  view.insert(l.score);
  view.insert(l.menu);
  view.insert(l.heroSelect);
  view.insert(l.arenaSelect);
  view.insert(shopHighlight_);
  view.insert(l.overlay);
  // The pause overlay on top of everything; the keyboard, the pad, the close button and the
  // app's comings and goings.
  pause_->build(view);
  listening_ = input().listen(
      {.key = [this](const KeyEvent& k) { return demo_->running() || keys_->onKey(k.down, k.name); },
       .pad = [this](const PadEvent& p) { return demo_->running() || keys_->onPad(p.button); },
       .close =
           [this] {
             if (!pausable() || pause_->paused()) return false;  // quits
             pause_->pause("close");
             return true;
           }});
  suspendHook_ = eng::clock().onSuspend([this] {
    if (pausable()) pause_->pause("focus");
  });
  resumeHook_ = eng::clock().onResume([this] {
    if (pause_->pausedByFocus()) pause_->resume();  // back from the background: 3-2-1
  });
  setShareNotice([this](std::string_view) { showNotice("Copied"); });
  gameservices::service().onRanked([this](const std::string& board, long rank, long best) {
    if (live() == this && daily_ && board == daily_->board) end_->showDailyRank(rank, best);
  });
}

void Level1::show(ScenePhase phase, const nlohmann::json&) {
  if (phase != ScenePhase::Did) return;
  // The reload scene after a replay; nothing at the first entry.
  if (std::string prev = scenes().previousScene(); !prev.empty()) scenes().removeScene(prev);
  // The physics world runs again.
  physics().resume();
  // The entrance of the title menu.
  menu_->enter();
  // The music, on its own channel at half volume, for ever.
  audio().reserveChannels(1);
  audio().setVolume(sfx::kMusicChannel, 0.5);
  // (A page brings the sounds and the music after its title: each plays once it came, the
  // music from then on.)
  const bool allSounds = sfx::lookAgain();
  audio().play(sfx::get(sfx::kMusic), {.channel = sfx::kMusicChannel, .loops = -1});
  if (!allSounds)
    soundsToCome_ = frames.subscribe([this](const FrameEvent& f) {
      if (f.frame % 15 != 0) return;
      const bool music = sfx::get(sfx::kMusic) != nullptr, all = sfx::lookAgain();
      if (!music && sfx::get(sfx::kMusic))
        audio().play(sfx::get(sfx::kMusic), {.channel = sfx::kMusicChannel, .loops = -1});
      if (all) soundsToCome_.cancel();
    });
  // The attract mode watches the title (a daily from the title's Daily starts at once; a
  // watched run presses play itself).
  if (watch_) {
    watching_ = std::make_unique<Watching>(run_, *watch_, [] {
      reloadGameScene();
    });
    end_->watchedEnd = [this](long score) {
      if (watching_) watching_->ended(score);
    };
    watching_->start();
    return;
  }
  if (daily_ && daily_->autoStart) {
    startGame();
    return;
  }
  demo_->watch();
}

void Level1::hide(ScenePhase phase) {
  if (phase != ScenePhase::Will) return;
  // The music stops and goes back to the top for the next instance.
  soundsToCome_.cancel();
  audio().stop(sfx::kMusicChannel);
  audio().rewind(sfx::get(sfx::kMusic));
  // Every running tween (the scene change's fade runs apart and goes on).
  tweens.cancelAll();
  // No ad stays up over the next scene.
  ads::service().hide();
  // The emitters and the bar's drain.
  meter_->stop();
  // The physics world stops.
  physics().stop();
  // (A demo leaves the profile as it found it.)
  if (!run_.demo && !run_.watching) profile::flipAppID();
  setShareNotice({});
}

void Level1::destroy() {
  // The long-lived figures leave the layers and live on for the next instance.
  for (auto& l : {layers_->hero, layers_->enemyBack, layers_->enemyFront}) l->detachAll();
  if (const auto& preview = figures_.hero.playerSelectGroup) layers_->heroSelect->detach(preview.get());
  if (liveInstance == this) liveInstance = nullptr;
  listening_.reset();
  // A watched run leaves: the game as it was before it (the profile back from its files).
  watching_.reset();
  if (watch_ && watch_->restore) {
    auto restore = std::move(watch_->restore);
    watch_->restore = nullptr;
    restore();
  }
}

// The figures start-up made after the title: the scene takes them in as it does at its
// creation, and a press of play that waited for them starts the run.
void Level1::figuresMade() {
  Scope::Use own(&scope());  // what starts here is the scene's (start-up calls from its own listener)
  punches_->takeHeroViews();
  waves_->insertEnemyPool();
  waves_->wearPool(daily_ ? &daily_->pool : watch_ ? &watch_->pool : nullptr);
  if (!waitingToStart_) return;
  waitingToStart_->removeSelf();
  waitingToStart_ = nullptr;
  startGame();
}

void Level1::startGame() {
  if (!startup::figuresReady()) {
    // Still on their way: the title waits, deaf to other presses, with a word of why.
    if (waitingToStart_) return;
    const double W = layers_->W, H = layers_->H;
    waitingToStart_ = Group::create("waitingToStart");
    auto shield = Rect::create(W / 2, H / 2, W, H);
    shield->fill = Color{0, 0, 0, 0};
    shield->onTouch(swallowTouch);
    waitingToStart_->insert(shield);
    waitingToStart_->insert(makeText("waitingText", "Loading", W / 2, H - 200, 18, Color{1, 1, 1, 1}));
    layers_->overlay->insert(waitingToStart_);
    events().emit("figures", {{"phase", "waiting"}});
    return;
  }
  closeDailyNote();  // a daily asked for and not waited for: the run goes on without it
  // A normal run is seeded with the online board's seed ticket when one is ready (a run on a
  // seed the board issued is the one it ranks), taken now rather than when the scene was
  // made: the first run of a launch gets the ticket that came while the title showed.
  if (!daily_ && !watch_ && !run_.demo)
    if (auto ticket = gameservices::service().takeRunSeed()) eng::seedWith(*ticket);
  // One control scheme for the rest of the instance.
  const bool swipe = profile::swipeControls();
  punches_->enable(swipe);
  // The score and the HUD.
  hits_->scoreText->alpha = 1;
  meter_->showBar();
  // The score above the arena and the play field.
  hits_->scoreText->toFront();
  // The menu slides out to the left.
  menu_->leave();
  // The run is live.
  run_.gameActive = true;
  run_.runStarted = true;
  if (daily_)
    events().emit("startGame", {{"hero", run_.selectedHero}, {"arena", run_.selectedArena}, {"swipe", swipe},
                                {"daily", daily_->day.c_str()}});
  else
    events().emit("startGame", {{"hero", run_.selectedHero}, {"arena", run_.selectedArena}, {"swipe", swipe}});
  if (daily_) {
    // The day over the field, for the whole run.
    auto label = makeText("dailyLabel", "Daily  " + daily_->day, layers_->W / 2, 14, 15, Color::rgb255(255, 214, 90));
    label->decoration = true;
    layers_->game->insert(label);  // with the field: the score screen covers it
  }
  gameservices::service().runStarted();
  // The first enemy; in a window, the pictures of the enemies decode while it is on its way,
  // not as each one walks in.
  timers.after(1500, [this] { waves_->spawnEnemy(); });
  if (!eng::isHeadless()) waves_->prefetchEnemies();
  // The bar drains from now on.
  meter_->startDrain();
  // The input log keeps the run from here; a word for a first-timer.
  inputLog().mark();
  showHint();
}

void Level1::askDaily() {
  if (askingDaily_ || run_.runStarted) return;
  askingDaily_ = true;
  closeDailyNote();
  dailyNote_ = Group::create("dailyNote");
  dailyNote_->insert(makeText("dailyLoading", "Loading  the  daily", layers_->W / 2, layers_->H / 2 - 130, 18,
                              Color{1, 1, 1, 1}));
  layers_->menu->insert(dailyNote_);
  events().emit("daily", {{"what", "asked"}});
  gameservices::service().requestDaily([this](const std::optional<gameservices::DailyChallenge>& d, const std::string& why) {
    if (live() != this) return;  // the scene is gone
    std::optional<DailyPlay> play;
    if (d) play = DailyPlay{.day = d->day, .board = d->board, .seed = d->seed, .pool = d->pool, .autoStart = true};
    dailyAnswer(play, why);
  });
}

void Level1::dailyAnswer(const std::optional<DailyPlay>& daily, const std::string& why) {
  askingDaily_ = false;
  if (run_.runStarted) return;  // the player went on without it (its note went with the press)
  if (!daily) {
    offerNormalRun(why);
    return;
  }
  closeDailyNote();
  events().emit("daily", {{"what", "play"}, {"day", daily->day}, {"seed", daily->seed}, {"board", daily->board}});
  armDaily(daily);
  reloadGameScene();
}

// Without the board: why, and the normal run on offer (play, or a tap anywhere to close).
void Level1::offerNormalRun(const std::string& why) {
  closeDailyNote();
  const double W = layers_->W, H = layers_->H;
  dailyNote_ = Group::create("dailyNote");
  auto shade = Rect::create(W / 2, H / 2, W, H);
  shade->fill = Color{0, 0, 0, 0.6f};
  shade->name = "dailyShade";
  shade->onTouch([this](TouchEvent& e) {
    if (e.phase == TouchPhase::Ended) closeDailyNote();
    return true;
  });
  dailyNote_->insert(shade);
  auto card = Rect::create(W / 2, H / 2 - 40, W - 40, 150);
  card->fill = Color::rgb255(28, 22, 44);
  dailyNote_->insert(card);
  dailyNote_->insert(makeText("dailyWhy", why, W / 2, H / 2 - 90, 16, Color::rgb255(242, 120, 75)));
  dailyNote_->insert(makeText("dailyOffer", "Play  a  normal  run?", W / 2, H / 2 - 62, 16, Color{1, 1, 1, 1}));
  auto play = Rect::create(W / 2, H / 2 - 14, 150, 36);
  play->fill = Color::rgb255(210, 77, 87);
  play->name = "dailyPlay";
  play->myName = "dailyPlay";
  play->onTouch([this](TouchEvent& e) {
    if (e.phase != TouchPhase::Ended) return true;
    closeDailyNote();
    if (!run_.runStarted) {
      startGame();
      sfx::play(sfx::kSelect);
    }
    return true;
  });
  dailyNote_->insert(play);
  dailyNote_->insert(makeText("dailyPlayText", "Play", W / 2, H / 2 - 13, 20, Color{1, 1, 1, 1}));
  layers_->overlay->insert(dailyNote_);
  events().emit("daily", {{"what", "unavailable"}, {"text", why}, {"offer", "normal run"}});
}

void Level1::closeDailyNote() {
  if (dailyNote_) dailyNote_->removeSelf();
  dailyNote_ = nullptr;
}

const eng::Ref<eng::Group>& Level1::dailyOffer() const { return dailyNote_; }

bool Level1::answerDailyNote(bool play) {
  if (!dailyNote_) return false;
  const bool offer = !askingDaily_;  // the note that says why, with its Play
  closeDailyNote();
  if (play && offer && !run_.runStarted) {
    startGame();
    sfx::play(sfx::kSelect);
  }
  return true;
}

void Level1::publishState(nlohmann::json& out) const {
  out["selectedHero"] = run_.selectedHero;
  out["selectedArena"] = run_.selectedArena;
  out["bestScore"] = run_.bestScore;
  out["hits"] = run_.hits;
  out["score"] = run_.score;
  out["powerStage"] = run_.powerStage;
  out["gameActive"] = run_.gameActive;
  out["runStarted"] = run_.runStarted;
  out["poweringUp"] = run_.poweringUp;
  out["spawnInterval"] = run_.spawnInterval;
  out["approachSpeed"] = run_.approachSpeed;
  out["powerStep"] = run_.powerStep;
  out["countdownValue"] = run_.countdownValue;
  out["continuesLeft"] = run_.continuesLeft;
  out["offerTimerRunning"] = run_.offerTimerRunning;
  out["powerBarWidth"] = meter_->ui.powerupBar ? nlohmann::json(meter_->width()) : nlohmann::json(nullptr);
  profile::publish(out);
}

}  // namespace level1
