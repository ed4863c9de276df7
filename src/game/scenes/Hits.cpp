#include "game/scenes/Hits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/EventLog.h"
#include "engine/System.h"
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
  // A dark rim so the red digits read over grass and sand alike.
  scoreRim_ = std::make_unique<TextRim>(scoreText, Color::rgb255(40, 20, 30), 2);
  buildEffects();
}

namespace {
constexpr int kPopFrames = 40, kRingFrames = 16, kFlashFrames = 8, kStreakFrames = 70, kShudderFrames = 9;
const Color kPopColour = Color::rgb255(255, 214, 90);
}  // namespace

void Hits::buildEffects() {
  fx_ = Group::create("fx");
  fx_->decoration = true;
  layers_.world->insert(fx_);
  auto& world = fx_;
  for (auto& r : rings_) {
    auto c = Circle::create(0, 0, 18);
    c->fill = Color{1, 1, 1, 0};
    c->strokeColor = Color::rgb255(255, 236, 160);
    c->strokeWidth = 4;
    c->alpha = 0;
    c->decoration = true;
    c->name = "fx.ring";
    world->insert(c);
    r.object = c;
  }
  for (auto& f : flashes_) {
    std::array<Point, 16> star;
    for (int k = 0; k < 16; ++k) {
      const double a = M_PI * k / 8, r = k % 2 == 0 ? 24 : 9;
      star[size_t(k)] = {r * std::cos(a), r * std::sin(a)};
    }
    auto c = Polygon::create(0, 0, {});
    c->assignVertices(star);
    c->fill = Color::rgb255(255, 244, 190);
    c->strokeColor = Color::rgb255(255, 170, 60);
    c->strokeWidth = 2;
    c->alpha = 0;
    c->decoration = true;
    c->name = "fx.flash";
    world->insert(c);
    f.object = c;
  }
  for (size_t i = 0; i < pops_.size(); ++i) {
    auto t = makeText("fx.pop", "+1", 0, 0, 30, kPopColour);
    t->alpha = 0;
    t->decoration = true;
    world->insert(t);
    pops_[i].object = t;
    popRims_[i] = std::make_unique<TextRim>(t, Color::rgb255(60, 30, 10), 1.5);
  }
  auto streak = makeText("fx.streak", "", layers_.W / 2, layers_.H / 2 - 120, 24, Color::rgb255(255, 255, 255));
  streak->alpha = 0;
  streak->decoration = true;
  world->insert(streak);
  streakText_.object = streak;
  streakRim_ = std::make_unique<TextRim>(streak, Color::rgb255(200, 60, 70), 2);
  effectsTick_ = frames.subscribe([this](const FrameEvent&) { stepEffects(); });
}

// Where a knock-out landed: a flash and a widening ring there, a "+1" rising from it, and a
// shudder of the arena picture the punch's way (the drawing only: the layers stay where they
// are, so the field's own jolt and everything a test reads are untouched).
void Hits::impact(double x, double y, Dir d) {
  Fade& ring = rings_[nextRing_];
  Fade& flash = flashes_[nextRing_];
  nextRing_ = (nextRing_ + 1) % rings_.size();
  ring.age = flash.age = 0;
  ring.x = flash.x = x;
  ring.y = flash.y = y;
  Fade& pop = pops_[nextPop_];
  nextPop_ = (nextPop_ + 1) % pops_.size();
  pop.age = 0;
  pop.x = x;
  pop.y = y - 44;
  shudder_ = 0;
  shudderDir_ = d;
  fx_->toFront();  // over the field and the figures
  ++streak_;
  if (streak_ >= 3) {
    auto* t = static_cast<Text*>(streakText_.object.get());
    t->setText(std::to_string(streak_) + " in a row");
    streakText_.age = 0;
  }
}

void Hits::missed() { streak_ = 0; }

void Hits::stepEffects() {
  for (auto& p : pops_) {
    if (p.age < 0) continue;
    auto& o = *p.object;
    const double t = double(p.age) / kPopFrames;
    o.x = p.x;
    o.y = p.y - 34 * (1 - (1 - t) * (1 - t));
    o.xScale = o.yScale = p.age < 5 ? 0.6 + 0.12 * p.age : 1.2 - 0.2 * std::min(1.0, (p.age - 5) / 6.0);
    o.alpha = t < 0.6 ? 1 : std::max(0.0, (1 - t) / 0.4);
    if (++p.age > kPopFrames) p.age = -1, o.alpha = 0;
  }
  for (auto& r : rings_) {
    if (r.age < 0) continue;
    auto& o = *r.object;
    const double t = double(r.age) / kRingFrames;
    o.x = r.x;
    o.y = r.y;
    o.xScale = o.yScale = 0.4 + 1.8 * t;
    o.alpha = 1 - t;
    if (++r.age > kRingFrames) r.age = -1, o.alpha = 0;
  }
  for (auto& f : flashes_) {
    if (f.age < 0) continue;
    auto& o = *f.object;
    const double t = double(f.age) / kFlashFrames;
    o.x = f.x;
    o.y = f.y;
    o.xScale = o.yScale = 0.7 + 0.9 * t;
    o.rotation = 20 * t;
    o.alpha = 1 - t * t;
    if (++f.age > kFlashFrames) f.age = -1, o.alpha = 0;
  }
  if (streakText_.age >= 0) {
    auto& o = *streakText_.object;
    const int a = streakText_.age;
    o.xScale = o.yScale = a < 6 ? 0.5 + 0.13 * a : 1.28 - 0.28 * std::min(1.0, (a - 6) / 6.0);
    o.alpha = a < kStreakFrames - 15 ? 1 : std::max(0.0, (kStreakFrames - a) / 15.0);
    if (++streakText_.age > kStreakFrames) streakText_.age = -1, o.alpha = 0;
  }
  if (shudder_ >= 0) {
    // A quick shove the punch's way that rings out, 4 units at most.
    const double amount = 4 * (1 - double(shudder_) / kShudderFrames) * (shudder_ % 2 == 0 ? 1 : -0.6);
    const auto& row = dir::row(shudderDir_);
    layers_.arena->renderOffset = {row.dx * amount, row.dy * amount};
    if (++shudder_ > kShudderFrames) shudder_ = -1, layers_.arena->renderOffset = {0, 0};
  }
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
    // The dust where it was hit, and the impact drawn over it.
    meter_.dust(body->x, body->y);
    impact(body->x, body->y, body->dir);
    // Its approach ends; it flies off.
    auto en = waves_.enemy(body->dir, body->place);
    if (en) {
      en->approach.cancel();
      knockBack(en);
    }
    // Its body leaves the field.
    auto bodyRef = e.other;
    if (en && en->body == bodyRef) en->body = nullptr;
    bodyRef->removeSelf();
    // The field jolts the punch's way.
    jolt(body->dir);
    // The score, the currency and the punch's sound.
    setScore(run_.score + 1);
    ++run_.hits;
    ++earned_;
    sfx::play(sfx::kPunch);
    if (!run_.demo) vibrate(25, 0.45);  // the bot's knock-outs do not buzz the player's hands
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
