#include "PeakRun.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Display.h"
#include "engine/Stage.h"
#include "game/helpers/Dir.h"
#include "game/helpers/enemyPool.h"
#include "game/scenes/Level1.h"
#include "game/startup.h"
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
  if (!eng::app().init(opts)) return false;
  level1::defineScenes();
  startup::run({.rewardedLoaded = true, .adFrames = 120});
  const double W = eng::contentWidth(), H = eng::contentHeight();
  play_ = o.play;
  if (play_) {
    eng::app().queueTouch(50, eng::TouchPhase::Began, W / 2 - 70, H - 160);  // play
    eng::app().queueTouch(51, eng::TouchPhase::Ended, W / 2 - 70, H - 160);
  }
  frame_ = 0;
  busyUntil_ = 0;
  started_ = true;
  return true;
}

void PeakRun::frame() {
  auto& app = eng::app();
  app.frame();
  ++frame_;
  if (!play_ || !punching || frame_ < 60 || frame_ < busyUntil_) return;
  const double W = eng::contentWidth(), H = eng::contentHeight();
  for (Dir dir : dir::kAll)
    for (int i = 1; i <= 5; ++i) {
      auto e = enemyPool::insertEnemies(dir, i);
      if (!e || !e->isActive || !e->body || !e->body->isInTree() || frame_ < busyUntil_) continue;
      double reach = std::hypot(e->x - W / 2, e->y - 22 - H / 2);
      if (reach > 70) continue;
      double dx = e->x > W / 2 + 1 ? 60 : e->x < W / 2 - 1 ? -60 : 0;
      double dy = dx != 0 ? 0 : (e->y - 22 > H / 2 ? 60 : -60);
      app.queueTouch(frame_ + 1, eng::TouchPhase::Began, W / 2, H / 2);
      app.queueTouch(frame_ + 2, eng::TouchPhase::Ended, W / 2 + dx, H / 2 + dy);
      busyUntil_ = frame_ + 3;
    }
}

void PeakRun::tap(double x, double y) {
  eng::app().queueTouch(frame_ + 1, eng::TouchPhase::Began, x, y);
  eng::app().queueTouch(frame_ + 2, eng::TouchPhase::Ended, x, y);
  busyUntil_ = std::max(busyUntil_, frame_ + 3);
}

void PeakRun::stop() {
  if (!started_) return;
  startup::shutdown();
  eng::app().shutdown();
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
      if (auto e = enemyPool::insertEnemies(dir, i); e && e->isActive) ++n;
  return n;
}

}  // namespace bench
