#include "game/scenes/Hits.h"

#include <algorithm>

#include "engine/EventLog.h"
#include "engine/Time.h"
#include "game/helpers/sfx.h"

namespace level1 {

using namespace eng;

Hits::Hits(RunState& run, Layers& layers, Waves& waves, PowerMeter& meter)
    : run_(run), layers_(layers), waves_(waves), meter_(meter) {}

void Hits::createScoreText() {
  scoreText = Text::create(std::to_string(run_.score), layers_.W / 2 + 100, 90, "ArcadeClassic", 40);
  scoreText->fill = Color::rgb255(210, 77, 87);
  scoreText->alpha = 0;
  scoreText->name = "scoreText";
  layers_.world->insert(scoreText);
}

void Hits::setScore(long value) {
  run_.score = std::max(0L, value);
  scoreText->setText(std::to_string(run_.score));
  if (!run_.gameActive) return;
  auto text = scoreText;
  tweens.to(text, {.xScale = 1.2, .yScale = 1.2},
            {.time = 200, .onComplete = [text] { tweens.to(text, {.xScale = 1, .yScale = 1}, {.time = 200}); }});
}

// Off the screen on its own side; back to idle when it is gone. The completion runs before
// the figures' frame step, so the figure takes the reset in that frame; 10 ms later it stops
// and the enemy is free again, 310 ms after the hit.
void Hits::knockBack(const Ref<enemyPool::Enemy>& en) {
  const double W = layers_.W, H = layers_.H;
  TweenProps to{.alpha = 1};
  switch (en->dir) {
    case Dir::Left: to.x = -40, to.y = H / 2 - 40, to.rotation = 180; break;
    case Dir::Right: to.x = W + 40, to.y = H / 2 - 40, to.rotation = 180; break;
    case Dir::Up: to.x = W / 2 - 40, to.y = -100; break;
    case Dir::Down: to.x = W / 2 + 40, to.y = H + 100; break;
  }
  tweens.to(en, to, {.time = 300, .onComplete = [en] {
                       en->x = en->originalX;
                       en->y = en->originalY;
                       en->alpha = 0;
                       en->rotation = 0;
                       timers.after(10, [en] {
                         en->stopAnimation();
                         en->isActive = false;
                       });
                     }});
}

// 10 px the punch's way and back. It is measured from where the field rests, not from where
// it stands, so jolts that overlap (two knock-outs within 150 ms) still leave it in its place.
void Hits::jolt(Dir d) {
  auto world = layers_.world;
  const Point rest = layers_.worldRest;
  const bool horizontal = dir::row(d).horizontal;
  const double step = (d == Dir::Left || d == Dir::Up) ? -10 : 10;
  TweenProps out;
  if (horizontal)
    out.x = rest.x + step;
  else
    out.y = rest.y + step;
  tweens.to(world, out, {.time = 50, .onComplete = [world, horizontal, rest] {
              TweenProps back;
              if (horizontal)
                back.x = rest.x;
              else
                back.y = rest.y;
              tweens.to(world, back, {.time = 100});
            }});
}

void Hits::onContact(DisplayObject& sensor, CollisionEvent& e) {
  // Only enemy bodies, only while the run is live.
  auto* body = dynamic_cast<EnemyBody*>(e.other.get());
  if (!run_.gameActive || !body || body->myName != "enemyBody") return;
  auto hold = sensor.shared_from_this();  // the sensor may leave the display below
  const bool isFist = sensor.myName == "fist";
  if (e.phase == CollisionPhase::Began) {
    // 1. The dust where it was hit.
    meter_.dust(body->x, body->y);
    // 2-3. Its approach ends; it flies off.
    auto en = waves_.enemy(body->dir, body->place);
    if (en) {
      en->approach.cancel();
      knockBack(en);
    }
    // 4. Its body leaves the field.
    auto bodyRef = e.other;
    if (en && en->body == bodyRef) en->body = nullptr;
    bodyRef->removeSelf();
    // 5. The field jolts the punch's way.
    jolt(body->dir);
    // 6. The score, the currency and the punch's sound.
    setScore(run_.score + 1);
    ++run_.hits;
    sfx::play(sfx::kPunch);
    events().emit("knockout", {{"dir", dir::name(body->dir)},
                               {"i", body->place},
                               {"by", isFist ? "fist" : "shockwave"},
                               {"score", run_.score},
                               {"hits", run_.hits}});
  }
  // A fist ends with its hit and reports it; a shock wave flies on.
  if (isFist) {
    tweens.cancel(&sensor);
    sensor.removeSelf();
    meter_.resolvePunch(true);
  }
}

}  // namespace level1
