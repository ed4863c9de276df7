#pragma once
// A run of the real game, headless: launch, press play, then script touches and read the
// event log and the scene's state.
#include <cmath>
#include <string>

#include "Game.h"
#include "engine/Physics.h"
#include "game/helpers/enemyPool.h"
#include "game/startup.h"

namespace playtest {

using eng::TouchPhase;

// Frames in which at least `ms` of game time pass.
inline int framesFor(double ms) { return static_cast<int>(std::ceil(ms / eng::kFrameMs)); }

struct Play : scenetest::Game {
  long playFrame = 0;  // the frame in which play was pressed

  // Launch, wait for the entrance, press play.
  void startRun() {
    launch();
    frames(45);
    touch(TouchPhase::Began, W / 2 - 70, H - 160);
    touch(TouchPhase::Ended, W / 2 - 70, H - 160);
    playFrame = eng::clock().frame();
    ASSERT_EQ(ofType("startGame").size(), 1u);
    frames(framesFor(100) + 1);  // the title menu has slid away
  }
  // The hero can no longer be reached (to watch waves without a defeat).
  void shieldHero() { eng::Body::of(*scene().punches().heroBody())->setActive(false); }
  // A swipe from (x, y) by (dx, dy): began and ended in two frames.
  void swipe(double x, double y, double dx, double dy) {
    touch(TouchPhase::Began, x, y);
    touch(TouchPhase::Ended, x + dx, y + dy);
  }
  // Run frames until an event of that type has been logged `count` times (or give up).
  bool runUntil(const char* type, size_t count = 1, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (ofType(type).size() >= count) return true;
      frames(1);
    }
    return ofType(type).size() >= count;
  }
  // Spawn one enemy now without scheduling the next (as during a power-up).
  eng::Ref<enemyPool::Enemy> spawnOne() {
    auto& s = scene();
    const bool was = s.run().poweringUp;
    s.run().poweringUp = true;
    size_t before = ofType("spawn").size();
    s.waves().spawnEnemy();
    s.run().poweringUp = was;
    auto spawns = ofType("spawn");
    if (spawns.size() == before) return nullptr;
    return s.waves().enemy(*dir::fromName(spawns.back()["dir"].get<std::string>()), spawns.back()["i"]);
  }
  // Distance of an enemy's body sensor from the centre.
  double reach(const enemyPool::Enemy& e) const {
    return std::hypot(e.x - W / 2, (e.y - 22) - H / 2);
  }
  // The swipe that punches toward a side.
  static std::pair<double, double> swipeToward(Dir d) { return {dir::row(d).dx * 60, dir::row(d).dy * 60}; }
  // Every pooled enemy in the scene.
  std::vector<eng::Ref<enemyPool::Enemy>> allEnemies() {
    std::vector<eng::Ref<enemyPool::Enemy>> out;
    for (Dir side : dir::kAll)
      for (int place = 1; place <= startup::figures().enemies.numberOfEnemies; ++place)
        if (auto e = scene().waves().enemy(side, place)) out.push_back(e);
    return out;
  }
};

}  // namespace playtest
