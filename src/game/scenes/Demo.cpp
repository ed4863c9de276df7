/*
 * Runs the attract mode from a per-frame subscription that watch() sets up. While idle it times
 * the title and, when the wait is over, asks the board for a run or starts the bot; while a demo
 * runs, it calls step() until input, the run's end or the time limit leads to stop(), which
 * reloads the scene.
 */
#include "game/scenes/Demo.h"

#include <cmath>

#include "engine/App.h"
#include "engine/EventLog.h"
#include "engine/Scene.h"
#include "game/scenes/PunchInput.h"
#include "game/scenes/RunState.h"
#include "game/scenes/SceneKit.h"
#include "game/scenes/Shop.h"
#include "game/scenes/Waves.h"
#include "game/scenes/Level1.h"
#include "game/services/GameServices.h"

namespace level1 {

using namespace eng;

long Demo::idleFrames = 0;
bool Demo::always = false;

namespace {
constexpr long kLongest = 90 * 60;  // a demo run lasts at most this many frames
}  // namespace

// The last input so far is the baseline, so only input after this call counts as new.
void Demo::watch() {
  idleSince_ = eng::clock().frame();
  seenInput_ = app().lastInputFrame();
  watch_ = frames.subscribe([this](const FrameEvent& f) {
    if (running_) {
      // Any input ends the demo at once.
      if (app().lastInputFrame() > seenInput_) {
        stop();
        return;
      }
      step();
      return;
    }
    if (app().lastInputFrame() > seenInput_) {
      seenInput_ = app().lastInputFrame();
      idleSince_ = f.frame;
      always = false;  // the player is here: no more demos back to back
    }
    // An open shop or a started run keeps resetting the idle time, so the wait begins afresh back
    // on the title.
    const bool onTitle = !parts_.run.runStarted && parts_.heroShop.isClosed() && parts_.arenaShop.isClosed();
    if (!onTitle) {
      idleSince_ = f.frame;
      return;
    }
    const long wait = always ? 60 : idleFrames;
    if (wait > 0 && f.frame - idleSince_ >= wait && !askedBoard_) {
      // Today's best run of the board when there is one (--demo always shows the bot).
      askedInput_ = app().lastInputFrame();
      // With `always` set the board is not asked and the bot starts at once. The callback looks up
      // the live scene instead of capturing this one, which may be gone when the answer comes.
      askedBoard_ = !always && gameservices::service().playAttract([] {
        if (Level1* scene = Level1::live()) scene->demo().fallBack();
      });
      if (!askedBoard_) start();
    }
  });
}

bool Demo::wantsAttract() const {
  return askedBoard_ && !running_ && !parts_.run.runStarted && app().lastInputFrame() <= askedInput_ &&
         parts_.heroShop.isClosed() && parts_.arenaShop.isClosed();
}

// The flag is cleared on both paths; left set, it would keep watch() from asking again.
void Demo::fallBack() {
  if (!wantsAttract()) {
    askedBoard_ = false;
    return;
  }
  askedBoard_ = false;
  start();
}

void Demo::start() {
  running_ = true;
  startedAt_ = eng::clock().frame();
  // Set before startGame_() so that the run is already marked as a demo when it starts.
  parts_.run.demo = true;
  events().emit("demo", {{"phase", "start"}});
  startGame_();
  // So that nobody takes it for their own game.
  Layers& l = parts_.layers;
  auto label = makeText("demoLabel", app().hasTouchScreen() ? "Demo   tap anywhere" : "Demo   press any key", l.W / 2, l.H - 40, 18,
                        Color::rgb255(242, 120, 75));
  l.overlay->insert(label);
}

// The subscription is cancelled before the reload, so this scene's watcher does not act again.
void Demo::stop() {
  if (!running_) return;
  running_ = false;
  watch_.cancel();
  events().emit("demo", {{"phase", "stop"}, {"score", parts_.run.score}});
  parts_.run.gameActive = false;
  parts_.punches.removeHeroBody();
  parts_.waves.resetEnemies();
  reloadGameScene();
}

// An inactive game means the run is over only if it had started and no power-up is in progress;
// otherwise the bot just waits.
void Demo::step() {
  if (!parts_.run.gameActive) {
    if (parts_.run.runStarted && !parts_.run.poweringUp) stop();  // the demo run is over
    return;
  }
  const long now = eng::clock().frame();
  if (now - startedAt_ > kLongest) {  // long enough: the title again
    stop();
    return;
  }
  bot_.step(parts_, now, [this](Dir side) { return parts_.punches.keyPunch(side, Via::Demo); });
}

// Distance is the sum of the horizontal and vertical offsets, not a straight line: 40 and 32 make
// 72 and count as in reach, 50 and 30 make 80 and do not.
bool Bot::inReach(const Parts& parts, Dir side) {
  const double cx = parts.layers.W / 2, cy = parts.layers.H / 2;
  for (int place = 1; place <= 5; ++place) {
    auto e = parts.waves.enemy(side, place);
    if (!e || !e->isActive || !e->body) continue;
    if (std::abs(e->body->x - cx) + std::abs(e->body->y - cy) <= kReach) return true;
  }
  return false;
}

}  // namespace level1
