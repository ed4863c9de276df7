// Enemy waves: the pooled enemies taken into the scene's layers, the spawn chain with its
// ramps, each enemy's approach in four stages, and the return of every enemy to idle.
#include "game/scenes/Level1.h"

#include "engine/EventLog.h"
#include "engine/Physics.h"
#include "engine/Random.h"

namespace level1 {

using namespace eng;

namespace {
const char* const kSides[] = {"up", "right", "down", "left"};
constexpr double kMinInterval = 400;
constexpr double kTopSpeed = 5;
}  // namespace

void Level1::insertEnemyPool() {
  for (int i = 1; i <= enemyPool::numberOfEnemies; ++i)
    for (const char* side : kSides)
      if (auto e = enemyPool::insertEnemies(side, i)) enemies[side].push_back(e);
  if (enemyPool::enemyUpGroup) enemyBackLayer->insert(enemyPool::enemyUpGroup);
  if (enemyPool::enemyRightLeftDownGroup) enemyFrontLayer->insert(enemyPool::enemyRightLeftDownGroup);
}

Ref<enemyPool::Enemy> Level1::enemy(const std::string& dir, int i) const {
  auto it = enemies.find(dir);
  if (it == enemies.end() || i < 1 || i > static_cast<int>(it->second.size())) return nullptr;
  return it->second[i - 1];
}

Ref<enemyPool::Enemy> Level1::pickEnemy(int side) {
  const char* dir = side == 1 ? "up" : side == 2 ? "right" : side == 3 ? "down" : "left";
  auto it = enemies.find(dir);
  if (it == enemies.end()) return nullptr;
  const auto& list = it->second;
  auto eligible = [this](const Ref<enemyPool::Enemy>& e) { return e && !e->isActive && e->randHero != selectedHero; };
  bool any = false;
  for (auto& e : list) any = any || eligible(e);
  if (!any) return nullptr;
  // Draw again until the drawn one is free: uniform over the eligible ones.
  for (;;) {
    auto& e = list[static_cast<size_t>(eng::random().range(1, static_cast<int64_t>(list.size())) - 1)];
    if (eligible(e)) return e;
  }
}

void Level1::spawnEnemy() {
  // 1. Nothing while the run is not live; the chain ends here.
  if (!gameActive) return;
  // 2. A side at random. When every actor of that side is taken (or wears the player's own
  // hero), the next side round the clock takes the spawn, so the pace of the wave holds.
  const int side = static_cast<int>(eng::random().range(1, 4));
  Ref<enemyPool::Enemy> e;
  for (int k = 0; k < 4 && !e; ++k) e = pickEnemy((side - 1 + k) % 4 + 1);
  if (e) {
    // 3.
    e->isActive = true;
    e->alpha = 1;
    e->j = 1;
    e->position = approachStops[0];
    e->canMoveSeconds = 10;
    e->transitionSpeed = approachSpeed;
    // 4. Its body sensor, 22 px above the figure's anchor.
    auto body = std::make_shared<EnemyBody>();
    body->width = 40;
    body->height = 40;
    body->fill = Color{0, 0, 0, 0};
    body->myName = "enemyBody";
    body->name = "enemyBody";
    body->dir = e->dir;
    body->i = e->i;
    body->x = e->x;
    body->y = e->y - 22;
    playLayer->insert(body);
    physics().addBody(body, {.type = BodyType::Dynamic, .density = 0, .friction = 0, .bounce = 0, .isSensor = true});
    e->body = body;
    e->everHadBody = true;
    // 5. The figure shows its new place from the next frames on.
    timers.after(10, [e] { e->playAnimation(); });
    // 6. From above: behind those already on the field; the others in front.
    if (auto group = e->returnSkeleton()) {
      if (e->dir == "up")
        group->toBack();
      else
        group->toFront();
    }
  } else {
    console("level1: no free enemy to spawn");
  }
  // 7. The ramps.
  if (spawnInterval > kMinInterval) spawnInterval -= 50;
  if (approachSpeed < kTopSpeed) approachSpeed += 0.1;
  if (e) {
    // 8.
    enemyPool::Enemy* actor = e.get();
    e->approach.cancel();
    e->approach = frames.subscribe([this, actor](const FrameEvent&) { approachStep(*actor); });
    events().emit("spawn", {{"dir", e->dir}, {"i", e->i}, {"speed", e->transitionSpeed}, {"interval", spawnInterval}});
  }
  // 9. The next one, unless a power-up runs (its end spawns at once).
  if (!poweringUp) timers.after(spawnInterval, [this] { spawnEnemy(); });
}

void Level1::approachStep(enemyPool::Enemy& e) {
  const double cx = W / 2, cy = H / 2, p = e.position, v = e.transitionSpeed;
  bool goesOn = false;
  if (e.dir == "up")
    goesOn = e.y < cy - p + 22;
  else if (e.dir == "right")
    goesOn = e.x > cx + p;
  else if (e.dir == "down")
    goesOn = e.y > cy + p + 22;
  else
    goesOn = e.x < cx - p;

  if (goesOn) {
    if (e.dir == "up")
      e.y += v;
    else if (e.dir == "right")
      e.x -= v;
    else if (e.dir == "down")
      e.y -= v;
    else
      e.x += v;
    if (e.body) {
      if (e.dir == "up" || e.dir == "down")
        e.body->y = e.y - 22;
      else
        e.body->x = e.x;
    }
  } else if (e.canMoveSeconds > 0) {
    --e.canMoveSeconds;
  } else if (e.j < 4) {
    e.canMoveSeconds = 10;
    ++e.j;
    e.position = approachStops[static_cast<size_t>(e.j - 1)];
  }
}

void Level1::afterFigureStep(std::function<void()> fn) {
  // The figures subscribed before this one, so they step first in the frame it runs in. Made
  // from a collision or a per-frame listener (the end of a run, the offer's time-out), it runs
  // in the next frame, where a 10 ms timer would fire, but after the figure took its new
  // fields; made earlier in a frame (a button's touch), it runs in that same frame.
  auto once = std::make_shared<Subscription>();
  *once = frames.subscribe([once, fn = std::move(fn)](const FrameEvent&) {
    once->cancel();
    fn();
  });
}

void Level1::resetEnemies() {
  for (int i = 1; i <= enemyPool::numberOfEnemies; ++i) {
    for (const char* side : kSides) {
      auto e = enemy(side, i);
      if (!e) continue;
      e->x = e->originalX;
      e->y = e->originalY;
      e->isActive = false;
      e->alpha = 0;
      e->rotation = 0;
      if (e->everHadBody) afterFigureStep([e] { e->stopAnimation(); });
      if (e->body) {
        auto body = e->body;
        e->body = nullptr;
        body->removeSelf();
      }
    }
    for (const char* side : kSides)
      if (auto e = enemy(side, i)) e->approach.cancel();
  }
}

}  // namespace level1
