// Screenshots of a run, for looking at them (not a test): play_shots <output dir> [WxH]
// Enemies walking in from all four sides, a punch flash, a knock-out with its dust, a
// power-up with its burst and aura, the continue offer, the countdown and the score screen.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "GameLaunch.h"
#include "engine/App.h"
#include "engine/EventLog.h"
#include <cmath>
#include "engine/Physics.h"
#include "engine/Time.h"
#include "game/scenes/Level1.h"
#include "game/startup.h"

namespace {

namespace fs = std::filesystem;
using eng::TouchPhase;

void frames(int n) {
  for (int i = 0; i < n; ++i) eng::app().frame();
}

void touch(TouchPhase phase, double x, double y) {
  eng::app().queueTouch(eng::clock().frame() + 1, phase, x, y);
  frames(1);
}

level1::Level1* scene() { return gametest::currentScene(); }

// One enemy now, without a next spawn.
eng::Ref<enemyPool::Enemy> spawnOne(level1::Level1& s) {
  for (int k = 0; k < 20; ++k) {
    s.run().poweringUp = true;
    size_t before = eng::events().ofType("spawn").size();
    s.waves().spawnEnemy();
    s.run().poweringUp = false;
    auto spawns = eng::events().ofType("spawn");
    if (spawns.size() > before) return s.waves().enemy(*dir::fromName(spawns.back()["dir"].get<std::string>()), spawns.back()["i"]);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = argc > 1 ? argv[1] : "shots";
  int w = 1080, h = 1920;
  if (argc > 2) std::sscanf(argv[2], "%dx%d", &w, &h);
  fs::create_directories(dir);
  fs::path docs = gametest::freshDocuments("playshots");
  if (!gametest::launch({.documents = docs, .screenW = w, .screenH = h, .seed = 5,
                         .start = {.rewardedLoaded = true, .adFrames = 40}}))
    return 1;
  level1::Level1* s = scene();
  if (!s) return 1;
  const double W = s->layers().W, H = s->layers().H;
  auto shot = [&](const char* name) { eng::app().screenshot((dir / (std::string(name) + ".png")).string()); };

  frames(45);
  touch(TouchPhase::Began, W / 2 - 70, H - 160);
  touch(TouchPhase::Ended, W / 2 - 70, H - 160);
  eng::timers.cancelAll();
  eng::Body::of(*s->punches().heroBody())->setActive(false);
  // Enemies from every side.
  std::set<Dir> sides;
  for (int k = 0; k < 16 && sides.size() < 4; ++k) {
    if (auto e = spawnOne(*s)) sides.insert(e->dir);
    frames(6);
  }
  frames(20);
  shot("enemies");
  // A punch toward the nearest enemy, with its flash.
  eng::Ref<enemyPool::Enemy> target;
  double best = 1e9;
  for (Dir side : dir::kAll)
    for (int place = 1; place <= startup::figures().enemies.numberOfEnemies; ++place)
      if (auto e = s->waves().enemy(side, place); e->isActive && e->body) {
        double d = std::hypot(e->body->x - W / 2, e->body->y - H / 2);
        if (d < best) best = d, target = e;
      }
  if (target) {
    while (std::hypot(target->body->x - W / 2, target->body->y - H / 2) > 65) frames(1);
    double dx = target->dir == Dir::Right ? 60 : target->dir == Dir::Left ? -60 : 0;
    double dy = target->dir == Dir::Down ? 60 : target->dir == Dir::Up ? -60 : 0;
    touch(TouchPhase::Began, W / 2, H / 2);
    touch(TouchPhase::Ended, W / 2 + dx, H / 2 + dy);
    frames(1);
    shot("punch");
    frames(4);
    shot("knockout");
  }
  // A power-up: burst, aura and the shock wave.
  s->meter().setWidth(180);
  s->meter().resolvePunch(true);
  frames(20);
  shot("powerup");
  frames(130);
  shot("aura");
  // A defeat with the offer.
  eng::timers.cancelAll();
  s->run().poweringUp = false;
  s->waves().resetEnemies();
  frames(2);
  spawnOne(*s);
  eng::Body::of(*s->punches().heroBody())->setActive(true);
  for (int f = 0; f < 300 && s->run().continuesLeft > 0; ++f) frames(1);
  frames(40);
  shot("continue");
  // Yes, the video, the countdown.
  touch(TouchPhase::Began, W / 2 - 60, H / 2 + 60);
  touch(TouchPhase::Ended, W / 2 - 60, H / 2 + 60);
  frames(20);
  shot("video");
  frames(30);
  shot("countdown");
  // The end: a second defeat and the score screen.
  frames(200);
  eng::timers.cancelAll();
  spawnOne(*s);
  for (int f = 0; f < 400 && s->run().gameActive; ++f) frames(1);
  frames(50);
  shot("interstitial");
  frames(100);
  shot("score");
  startup::shutdown();
  eng::app().shutdown();
  fs::remove_all(docs);
  return 0;
}
