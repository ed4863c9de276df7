#include "game/scenes/Waves.h"

#include "engine/EventLog.h"
#include "engine/Physics.h"
#include "engine/Pool.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "game/helpers/heroSettings.h"

namespace level1 {

using namespace eng;

namespace {
constexpr double kMinInterval = 400;
constexpr double kTopSpeed = 5;
constexpr double kBodyLift = 22;  // the body sensor sits this far above the figure's anchor

// Runs `fn` once, in the next frame after the figures' own frame steps: an actor that is
// stopped then still shows the fields it was given just before.
void afterFigureStep(std::function<void()> fn) {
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

}  // namespace

Waves::Waves(RunState& run, Layers& layers, const enemyPool::Pool& pool) : run_(run), pool_(pool), layers_(layers) {
  // The room a reset needs, made with the scene (kept from instance to instance).
  toStop_.reserve(4 * size_t(std::max(0, pool_.numberOfEnemies)));
}

void Waves::insertEnemyPool() {
  for (auto& side : enemies_) side.clear();  // again when the pool was made after the scene
  for (int place = 1; place <= pool_.numberOfEnemies; ++place)
    for (Dir side : dir::kAll)
      if (auto e = pool_.enemyAt(side, place)) enemies_[static_cast<size_t>(side)].push_back(e);
  if (pool_.enemyUpGroup && pool_.enemyUpGroup->parent() != layers_.enemyBack.get())
    layers_.enemyBack->insert(pool_.enemyUpGroup);
  if (pool_.enemyRightLeftDownGroup && pool_.enemyRightLeftDownGroup->parent() != layers_.enemyFront.get())
    layers_.enemyFront->insert(pool_.enemyRightLeftDownGroup);
}

void Waves::wearPool(const std::array<int, 20>* rows) {
  for (Dir side : dir::kAll)
    for (int place = 1; place <= pool_.numberOfEnemies; ++place) {
      auto e = pool_.enemyAt(side, place);
      if (!e) continue;
      int hero;
      if (rows) {
        hero = (*rows)[static_cast<size_t>(static_cast<int>(side) * 5 + place - 1)];
        if (!heroSettings::isHero(hero)) continue;
        if (!e->wearsDaily) e->ownHero = e->randHero;
        e->wearsDaily = true;
      } else {
        if (!e->wearsDaily) continue;  // an ordinary run leaves the pool as the launch (or a replay) set it
        hero = e->ownHero;
        e->wearsDaily = false;
      }
      if (e->randHero == hero) continue;
      e->randHero = hero;
      e->changeSkin(std::string(heroSettings::skin(hero, 1)));
    }
}

Ref<enemyPool::Enemy> Waves::enemy(Dir side, int place) const {
  const auto& list = enemies_[static_cast<size_t>(side)];
  if (place < 1 || place > static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(place - 1)];
}

Ref<enemyPool::Enemy> Waves::pickEnemy(Dir side) {
  const auto& list = enemies_[static_cast<size_t>(side)];
  if (list.empty()) return nullptr;
  auto eligible = [this](const Ref<enemyPool::Enemy>& e) {
    return e && !e->isActive && (run_.daily || e->randHero != run_.selectedHero);
  };
  bool any = false;
  for (auto& e : list) any = any || eligible(e);
  if (!any) return nullptr;
  // Draw again until the drawn one is free: uniform over the eligible ones.
  for (;;) {
    auto& e = list[static_cast<size_t>(eng::random().range(1, static_cast<int64_t>(list.size())) - 1)];
    if (eligible(e)) return e;
  }
}

Ref<EnemyBody> Waves::makeBody(const enemyPool::Enemy& e) {
  auto body = eng::makePooled<EnemyBody>();  // one per spawn, all game long
  body->width = 40;
  body->height = 40;
  body->fill = Color{0, 0, 0, 0};
  body->myName = "enemyBody";
  body->name = "enemyBody";
  body->dir = e.dir;
  body->place = e.place;
  body->x = e.x;
  body->y = e.y - kBodyLift;
  layers_.play->insert(body);
  physics().addBody(body, {.type = BodyType::Dynamic, .density = 0, .friction = 0, .bounce = 0, .isSensor = true});
  return body;
}

void Waves::spawnEnemy() {
  // Nothing while the run is not live; the chain ends here.
  if (!run_.gameActive) return;
  // A side at random. When every actor of that side is taken (or wears the player's own
  // hero), the next side round the clock takes the spawn, so the pace of the wave holds.
  const int side = static_cast<int>(eng::random().range(1, 4));
  Ref<enemyPool::Enemy> e;
  for (int k = 0; k < 4 && !e; ++k) e = pickEnemy(dir::fromNumber((side - 1 + k) % 4 + 1));
  if (e) {
    // On the field, shown, at the first stop of its approach.
    e->isActive = true;
    e->alpha = 1;
    e->approachStage = 1;
    e->position = approachStops[0];
    e->canMoveSeconds = 10;
    e->transitionSpeed = run_.approachSpeed;
    // Its body sensor.
    e->body = makeBody(*e);
    e->everHadBody = true;
    // The figure shows its new place from the next frames on.
    timers.after(10, [e] { e->playAnimation(); });
    // From above: behind those already on the field; the others in front.
    if (auto group = e->returnSkeleton()) {
      if (e->dir == Dir::Up)
        group->toBack();
      else
        group->toFront();
    }
  } else {
    console("level1: no free enemy to spawn");
  }
  // The ramps.
  if (run_.spawnInterval > kMinInterval) run_.spawnInterval -= 50;
  if (run_.approachSpeed < kTopSpeed) run_.approachSpeed += 0.1;
  if (e) {
    // Its approach, one step a frame.
    enemyPool::Enemy* actor = e.get();
    e->approach.cancel();
    e->approach = frames.subscribe([this, actor](const FrameEvent&) { approachStep(*actor); });
    if (run_.daily)  // a daily's enemies are the day's, whoever plays: the log says whom each wears
      events().emit("spawn", {{"dir", dir::name(e->dir)},
                              {"i", e->place},
                              {"speed", e->transitionSpeed},
                              {"interval", run_.spawnInterval},
                              {"hero", e->randHero}});
    else
      events().emit("spawn", {{"dir", dir::name(e->dir)},
                              {"i", e->place},
                              {"speed", e->transitionSpeed},
                              {"interval", run_.spawnInterval}});
  }
  // The next one, unless a power-up runs (its end spawns at once).
  if (!run_.poweringUp) timers.after(run_.spawnInterval, [this] { spawnEnemy(); });
}

void Waves::approachStep(enemyPool::Enemy& e) {
  const double cx = layers_.W / 2, cy = layers_.H / 2, stop = e.position, step = e.transitionSpeed;
  const dir::Row& row = dir::row(e.dir);
  // The line of its present stop, on its axis, on its own side of the centre; the figure
  // walks while it is still beyond it.
  const double sign = row.horizontal ? row.dx : row.dy;
  const double at = row.horizontal ? e.x : e.y;
  const double line = row.horizontal ? cx + sign * stop : cy + sign * stop + kBodyLift;
  if (sign > 0 ? at > line : at < line) {
    if (row.horizontal) {
      e.x -= row.dx * step;
      if (e.body) e.body->x = e.x;
    } else {
      e.y -= row.dy * step;
      if (e.body) e.body->y = e.y - kBodyLift;
    }
  } else if (e.canMoveSeconds > 0) {
    --e.canMoveSeconds;
  } else if (e.approachStage < 4) {
    e.canMoveSeconds = 10;
    ++e.approachStage;
    e.position = approachStops[static_cast<size_t>(e.approachStage - 1)];
  }
}


void Waves::prefetchEnemies() const {
  for (auto& side : enemies_)
    for (auto& e : side)
      if (e && (run_.daily || e->randHero != run_.selectedHero)) e->returnSkeleton()->prefetch(eng::Affine{});
}

void Waves::resetEnemies() {
  toStop_.reserve(4 * size_t(std::max(0, pool_.numberOfEnemies)));
  for (int place = 1; place <= pool_.numberOfEnemies; ++place) {
    for (Dir side : dir::kAll) {
      auto e = enemy(side, place);
      if (!e) continue;
      e->x = e->originalX;
      e->y = e->originalY;
      e->isActive = false;
      e->alpha = 0;
      e->rotation = 0;
      if (e->everHadBody) toStop_.push_back(e.get());
      if (e->body) {
        auto body = e->body;
        e->body = nullptr;
        body->removeSelf();
      }
    }
    for (Dir side : dir::kAll)
      if (auto e = enemy(side, place)) e->approach.cancel();
  }
  // As afterFigureStep does, for every stopped figure at once (the figures are held by
  // enemies_ as long as this listener, which the scene's scope owns, can run).
  if (!toStop_.empty() && !stopAfterStep_.active())
    stopAfterStep_ = frames.subscribe([this](const FrameEvent&) {
      stopAfterStep_.cancel();
      for (enemyPool::Enemy* e : toStop_) e->stopAnimation();
      toStop_.clear();
    });
}

}  // namespace level1
