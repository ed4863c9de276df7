// Scoring: the score text and the one operation that changes the score.
#include "game/scenes/Level1.h"

#include <algorithm>

#include "engine/EventLog.h"
#include "game/helpers/sfx.h"

namespace level1 {

using namespace eng;

void Level1::createScoreText() {
  scoreText = Text::create(std::to_string(score), W / 2 + 100, 90, "ArcadeClassic", 40);
  scoreText->fill = Color::rgb255(210, 77, 87);
  scoreText->alpha = 0;
  scoreText->name = "scoreText";
  worldLayer->insert(scoreText);
}

void Level1::setScore(long value) {
  score = std::max(0L, value);
  scoreText->setText(std::to_string(score));
  if (!gameActive) return;
  auto text = scoreText;
  tweens.to(text, {.xScale = 1.2, .yScale = 1.2},
            {.time = 200, .onComplete = [text] { tweens.to(text, {.xScale = 1, .yScale = 1}, {.time = 200}); }});
}

void Level1::onFistCollision(DisplayObject& sensor, CollisionEvent& e) {
  // 1. Only enemy bodies, only while the run is live.
  auto* body = dynamic_cast<EnemyBody*>(e.other.get());
  if (!gameActive || !body || body->myName != "enemyBody") return;
  auto hold = sensor.shared_from_this();  // the sensor may leave the display below
  const bool isFist = sensor.myName == "fist";
  if (e.phase == CollisionPhase::Began) {
    // 1. The dust where it was hit.
    if (dustEmitter) {
      dustEmitter->setPosition(body->x, body->y);
      dustEmitter->start();
      auto dust = dustEmitter;
      timers.after(200, [dust] { dust->stop(); });
    }
    // 2. Its approach ends.
    auto en = enemy(body->dir, body->i);
    if (en) {
      en->approach.cancel();
      // 3. Off the screen on its own side; back to idle when it is gone.
      TweenProps to{.alpha = 1};
      if (en->dir == "left") {
        to.x = -40, to.y = H / 2 - 40, to.rotation = 180;
      } else if (en->dir == "right") {
        to.x = W + 40, to.y = H / 2 - 40, to.rotation = 180;
      } else if (en->dir == "up") {
        to.x = W / 2 - 40, to.y = -100;
      } else {
        to.x = W / 2 + 40, to.y = H + 100;
      }
      // The completion runs before the figures' frame step, so the figure takes the reset
      // in that frame; 10 ms later it stops and the enemy is free again, 310 ms after the hit.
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
    // 4. Its body leaves the field.
    auto bodyRef = e.other;
    if (en && en->body == bodyRef) en->body = nullptr;
    bodyRef->removeSelf();
    // 5. The jolt, 10 px the punch's way and back. It is measured from where the field
    // rests, not from where it stands, so jolts that overlap (two knock-outs within 150 ms)
    // still leave the field in its place.
    auto world = worldLayer;
    const Point rest = worldRest;
    const bool horizontal = body->dir == "left" || body->dir == "right";
    const double d = (body->dir == "left" || body->dir == "up") ? -10 : 10;
    TweenProps out;
    if (horizontal) {
      out.x = rest.x + d;
    } else {
      out.y = rest.y + d;
    }
    tweens.to(world, out, {.time = 50, .onComplete = [world, horizontal, rest] {
                TweenProps back;
                if (horizontal)
                  back.x = rest.x;
                else
                  back.y = rest.y;
                tweens.to(world, back, {.time = 100});
              }});
    // 6. The score, the currency and the punch's sound.
    setScore(score + 1);
    ++hits;
    sfx::play(sfx::kPunch);
    events().emit("knockout", {{"dir", body->dir},
                               {"i", body->i},
                               {"by", isFist ? "fist" : "shockwave"},
                               {"score", score},
                               {"hits", hits}});
  }
  // A fist ends with its hit and reports it; a shock wave flies on.
  if (isFist) {
    tweens.cancel(&sensor);
    sensor.removeSelf();
    resolvePunch(true);
  }
}

}  // namespace level1
