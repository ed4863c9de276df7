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
  frame_ = 0;
  bot_ = {};
  started_ = true;
  return true;
}

void PeakRun::frame() {
  eng::app().frame();
  ++frame_;
  if (!play_) return;
  if (frame_ == kPlayFrame - 1) game::pressPlay(eng::clock().frame() + 1);
  if (frame_ < kPlayFrame + 10) return;
  // The demo's bot, punching at once.
  level1::Level1* s = level1::Level1::live();
  if (!s || !s->run().gameActive || !punching) return;
  bot_.step(*s, eng::clock().frame(), [s](Dir side) { return s->punches().keyPunch(side, level1::Via::Demo); });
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
