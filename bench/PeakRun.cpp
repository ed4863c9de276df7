/*
 * Drives the real game frame by frame with a scripted player and counts what is on its field.
 * After a successful start, each frame call advances the engine first and only then lets the bot
 * look at the level, so touches it queues are for later frames. The bot's hand either punches
 * directly or goes through queued touches, with a frame number marking when it is free again. The
 * two counters read the engine's stage and the game's figures, so they need a launched game.
 */
#include "PeakRun.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Display.h"
#include "engine/Stage.h"
#include "game/helpers/Dir.h"
#include "game/helpers/enemyPool.h"
#include "game/Launch.h"
#include "game/scenes/Level1.h"
#include "particles/ParticleEmitter.h"

namespace bench {

bool PeakRun::start(const PeakRunOptions& o) {
  eng::Options opts;
  opts.headless = !o.window;
  opts.documents = o.documents;
  opts.resources = o.resources;
  opts.seed = o.seed;
  opts.screenWidth = o.screenWidth;
  opts.screenHeight = o.screenHeight;
  if (!game::launch(opts, {.services = {.rewardedLoaded = true, .adFrames = 120}})) return false;
  play_ = o.play;
  swipes_ = o.swipes;
  handFreeAt_ = 0;
  frame_ = 0;
  bot_ = {};
  // Set only after a successful launch, so stop() after a failed start does nothing.
  started_ = true;
  return true;
}

void PeakRun::frame() {
  eng::app().frame();
  ++frame_;
  if (!play_) return;
  // Asked one frame ahead because the touch is queued for the next clock frame: asked at 49, it
  // begins on 50.
  if (frame_ == kPlayFrame - 1) game::pressPlay(eng::clock().frame() + 1);
  if (frame_ < kPlayFrame + 10) return;
  // The demo's bot, punching at once or swiping.
  level1::Level1* s = level1::Level1::live();
  if (!s || !s->run().gameActive || !punching) return;
  const long now = eng::clock().frame();
  if (swipes_) {
    bot_.step(s->parts(), now, [this, now](Dir side) {
      // A swipe made at 100 holds the hand until 104, so sides offered at 101 to 103 are refused.
      if (now < handFreeAt_) return false;  // one swipe at a time
      handFreeAt_ = swipe(side, now);
      return true;
    });
    return;
  }
  bot_.step(s->parts(), now, [s](Dir side) { return s->punches().keyPunch(side, level1::Via::Demo); });
}

long PeakRun::swipe(Dir side, long now) {
  const double cx = eng::contentWidth() / 2, cy = eng::contentHeight() / 2;
  const double x = cx + dir::row(side).dx * 60, y = cy + dir::row(side).dy * 60;
  eng::app().queueTouch(now + 1, eng::TouchPhase::Began, cx, cy);
  eng::app().queueTouch(now + 2, eng::TouchPhase::Moved, (cx + x) / 2, (cy + y) / 2);
  eng::app().queueTouch(now + 3, eng::TouchPhase::Ended, x, y);
  return now + 4;
}

void PeakRun::tap(double x, double y) {
  eng::app().queueTouch(frame_ + 1, eng::TouchPhase::Began, x, y);
  eng::app().queueTouch(frame_ + 2, eng::TouchPhase::Ended, x, y);
}

void PeakRun::stop() {
  if (!started_) return;
  game::shutdown();
  started_ = false;
}

namespace {
void countParticles(const eng::DisplayObject& o, int& n) {
  // The type name is what justifies the unchecked static_cast below.
  if (o.type() == "emitter") {
    n += static_cast<const particles::ParticleLayer&>(o).liveCount();
  }
  if (auto* g = dynamic_cast<const eng::Group*>(&o))
    for (auto& c : g->children()) countParticles(*c, n);
}
}  // namespace

int PeakRun::liveParticles() {
  int n = 0;
  countParticles(*eng::stage().root(), n);
  return n;
}

int PeakRun::enemiesOnField() {
  int n = 0;
  for (Dir dir : dir::kAll)
    for (int i = 1; i <= 5; ++i)
      if (auto e = startup::figures().enemies.enemyAt(dir, i); e && e->isActive) ++n;
  return n;
}

}  // namespace bench
