#pragma once
// Enemy waves: the pooled enemies taken into the scene's layers, the spawn chain with its
// ramps, each enemy's approach in four stages, and the return of every enemy to idle.
#include <array>
#include <vector>

#include "game/helpers/Dir.h"
#include "game/helpers/enemyPool.h"
#include "game/scenes/KeptMemory.h"
#include "game/scenes/RunState.h"
#include "game/scenes/SceneKit.h"

namespace level1 {

// The body sensor of a spawned enemy: it names its actor by side and place.
struct EnemyBody : eng::Rect {
  Dir dir = Dir::Up;
  int place = 0;  // 1 to 5 (the event field "i")
};

class Waves {
 public:
  Waves(RunState& run, Layers& layers, const enemyPool::Pool& pool);

  // The pool's groups into the enemy layers (behind and in front of the hero).
  void insertEnemyPool();
  // The daily's heroes on the pooled enemies (by side and place, as a run record's pool), or,
  // with null, the heroes they wore before a daily put them back.
  void wearPool(const std::array<int, 20>* rows);
  // Spawns one enemy now and schedules the next, unless the run is over.
  void spawnEnemy();
  // Every pooled enemy back to its start: hidden, idle, without body sensor or approach.
  void resetEnemies();
  // Start decoding the pictures of every enemy that may walk in this run (drawing only: a
  // picture is never decoded headless unless drawn).
  void prefetchEnemies() const;
  // The enemy of a side at a place (1 to 5), or null.
  eng::Ref<enemyPool::Enemy> enemy(Dir side, int place) const;

  static constexpr std::array<double, 4> approachStops = {120, 80, 40, 0};

 private:
  // An idle enemy of that side that does not wear the selected hero (in a daily, any idle
  // one), or null.
  eng::Ref<enemyPool::Enemy> pickEnemy(Dir side);
  void approachStep(enemyPool::Enemy& e);
  eng::Ref<EnemyBody> makeBody(const enemyPool::Enemy& e);

  RunState& run_;
  const enemyPool::Pool& pool_;
  Layers& layers_;
  // By side; the lists' room is kept for the next instance of the scene.
  std::array<KeptRoom<std::vector<eng::Ref<enemyPool::Enemy>>, Waves, 4>, 4> enemies_;
  // The figures a reset stops after their next frame step, in the order they were reset (one
  // listener for them all, the storage kept from reset to reset).
  struct ToStop;
  KeptRoom<std::vector<enemyPool::Enemy*>, ToStop> toStop_;
  eng::Subscription stopAfterStep_;
};

}  // namespace level1
