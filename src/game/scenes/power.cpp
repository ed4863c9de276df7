// The power meter: the bar at the top of the field, its drain, and the three particle
// emitters (the power-up burst, the lasting aura, the dust of a knock-out).
#include "game/scenes/Level1.h"

#include <cmath>

#include "engine/EventLog.h"
#include "engine/Physics.h"
#include "engine/Random.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/sfx.h"

namespace level1 {

using namespace eng;

namespace {

const Color kBarRed = Color::rgb255(214, 69, 65);
const Color kBarDark = Color::rgb255(150, 40, 27);
const Color kBarFlash = Color::rgb255(249, 191, 59);
// The starting width, the width after a power-up and the level at which the drain stops.
constexpr double kBarFloor = 10;
// A landed punch that finds the bar wider than this triggers the power-up instead of growing it.
constexpr double kBarMark = 175;

}  // namespace

void Level1::buildPowerBar() {
  // Centred on W / 2 - 15, the ground spans W / 2 - 105 to W / 2 + 75. The bar starts 2.5 px
  // inside its left edge, and at the mark of 175 it ends at W / 2 + 72.5, again 2.5 px inside.
  ui.powerupBarBg = newRect(180, 15);
  ui.powerupBarBg->x = W / 2 - 15;
  ui.powerupBarBg->y = 40;
  ui.powerupBarBg->fill = Color{0, 0, 0, 1};
  ui.powerupBarBg->name = "ui.powerupBarBg";

  // The bar grows to the right from a fixed left edge; its darker lower half follows it.
  ui.powerupBar = newRect(kBarFloor, 10);
  ui.powerupBar->anchorX = 0;
  ui.powerupBar->x = W / 2 - 102.5;
  ui.powerupBar->y = 40;
  ui.powerupBar->fill = kBarRed;
  ui.powerupBar->name = "ui.powerupBar";
  ui.powerupBar1 = newRect(kBarFloor, 5);
  ui.powerupBar1->anchorX = 0;
  // Anchored at its top, this strip covers y 40 to 45, the lower half of the 10 px bar centred on
  // 40.
  ui.powerupBar1->anchorY = 0;
  ui.powerupBar1->x = W / 2 - 102.5;
  ui.powerupBar1->y = 40;
  ui.powerupBar1->fill = kBarDark;
  ui.powerupBar1->name = "ui.powerupBar1";

  ui.powerupBarFrame = makeFace("powerupBarFrame", "powerupbar", ui.powerupBarBg->x, ui.powerupBarBg->y);
  ui.charge = makeFace("charge", "charge", W / 2 + 90, 40);
  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{
           ui.powerupBarBg, ui.powerupBar, ui.powerupBar1, ui.powerupBarFrame, ui.charge}) {
    // Hidden until startGame sets these five to alpha 1 together with the score.
    o->alpha = 0;
    playLayer->insert(o);
  }
}

// create must call this before it positions the burst and the aura around the hero; the dust is
// placed at each hit by onFistCollision. hide stops and destroys all three.
void Level1::createEffects() {
  using particles::Params;
  burstEmitter = particles::ParticleEmitter::create(
      Params{.texture = "images/particles/glow.png", .minSize = 80, .maxSize = 120, .scale = 1, .periodMs = 10,
             .perEmission = 1, .blend = Blend::Additive, .startAlpha = 0, .fadeInMs = 1500, .fadeOutMs = 800,
             .speed = 2, .minDirection = 0, .maxDirection = 360, .gravity = 0, .sizeFactor = 1},
      playLayer, "burstEmitter");
  auraEmitter = particles::ParticleEmitter::create(
      Params{.texture = "images/particles/glow.png", .minSize = 50, .maxSize = 150, .scale = 0.5, .periodMs = 30,
             .perEmission = 3, .blend = Blend::Additive, .startAlpha = 0, .fadeInMs = 500, .fadeOutMs = 500,
             .speed = 1, .minDirection = 0, .maxDirection = 360, .gravity = -0.05, .sizeFactor = 1},
      playLayer, "auraEmitter");
  dustEmitter = particles::ParticleEmitter::create(
      Params{.texture = "images/particles/smoke.png", .minSize = 10, .maxSize = 15, .scale = 1, .periodMs = 10,
             .perEmission = 6, .spawnRadiusMin = 1, .spawnRadiusMax = 15, .blend = Blend::Normal, .startAlpha = 1,
             .fadeInMs = 10, .fadeOutMs = 200, .speed = 0.6, .minDirection = 1, .maxDirection = 360, .gravity = 0,
             .sizeFactor = 0.9},
      playLayer, "dustEmitter");
}

void Level1::drainPowerBar() {
  // Runs once a frame during a run, so at 60 frames a second it takes 12 px a second. A step may
  // land just under the floor, 10.1 to 9.9, and the next frame sets it back to 10. Both rectangles
  // get the same treatment, which keeps their widths equal.
  for (auto& bar : {ui.powerupBar, ui.powerupBar1}) bar->width = bar->width > kBarFloor ? bar->width - 0.2 : kBarFloor;
}

// A fist that hits an enemy reports true. A miss is reported only for swiped punches, so a missed
// tap costs nothing.
void Level1::resolvePunch(bool landed) { updatePowerBar(landed); }

void Level1::updatePowerBar(bool landed) {
  auto& bar = ui.powerupBar;
  auto& lower = ui.powerupBar1;
  if (!bar || !lower) return;
  if (landed) {
    // A growth around the step, never the step itself.
    const int sign = eng::random().range(1, 2) == 1 ? -1 : 1;
    const int size = static_cast<int>(eng::random().range(1, 3));
    // With a powerStep of 6 the growth is 3, 4, 5, 7, 8 or 9.
    const int growth = powerStep + sign * size;
    // The width is tested before the growth, so a bar at 174 can pass the mark and still not power
    // up. That takes one more landed punch, and it must come before the drain brings the bar back
    // to 175.
    if (bar->width <= kBarMark) {
      bar->width += growth;
      lower->width += growth;
      bar->fill = lower->fill = kBarFlash;
      // bar and lower are references to members, so the timer captures copies of the handles and
      // keeps both rectangles alive until it fires.
      timers.after(50, [bar = bar, lower = lower] {
        bar->fill = kBarRed;
        lower->fill = kBarDark;
      });
      events().emit("powerBar", {{"width", bar->width}, {"growth", growth}});
    } else {
      bar->width = lower->width = kBarFloor;
      // A step of 12 falls to 9 and then to 6, where it stays, so later bars need more knock-outs
      // to fill.
      powerStep = powerStep > 6 ? powerStep - 3 : 6;
      powerUp();
    }
  } else if (bar->width > kBarFloor) {
    // This can undershoot the floor, 12 to 7 for example; the next drain step lifts the bar back
    // to 10.
    bar->width -= 5;
    lower->width -= 5;
    events().emit("powerBar", {{"width", bar->width}, {"growth", -5}});
  }
}

void Level1::powerUp() {
  // 1-3. The next stage, its skin and its colour.
  if (powerStage < 6) ++powerStage;
  // At stage 6 the stage no longer rises, but the rest of the power-up still runs in full.
  const std::string skin(heroSettings::skin(selectedHero, powerStage));
  setHeroSkin(skin);
  const auto c = heroSettings::powerupColor(selectedHero, powerStage);
  const Color colour{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 1};
  // 4-6.
  burstEmitter->setColors({colour});
  auraEmitter->setColors({colour});
  sfx::play(sfx::kAura);
  // While this is set, onSwipe and onTapZone throw no punches. The two-second timer below clears
  // it.
  poweringUp = true;
  burstEmitter->start();
  auraEmitter->start();
  events().emit("powerUp", {{"stage", powerStage}, {"skin", skin}, {"powerStep", powerStep}});
  // 7. The body changes wait until the contact handling that got here is over.
  auto burst = burstEmitter;
  // Only the burst is stopped here; the aura keeps running after the power-up.
  timers.after(500, [burst] { burst->stop(); });
  timers.after(10, [this] { powerUpShockwave(); });
  auto body = heroBody;
  timers.after(10, [body] {
    if (Body* b = Body::of(*body)) b->setActive(false);
  });
  // 8.
  if (heroFront) heroFront->changeAnimation({.newAnimation = "powerUp", .transitionTime = 0, .loop = false});
  // 9. The field shakes about where it stands and comes back to its resting place (where it
  // stands, unless a knock-out's jolt is under way).
  tweens.to(worldLayer, {.x = worldRest.x, .y = worldRest.y}, {.time = 1000, .easing = shakeEasing});
  // 10. Two seconds later the hero can be reached again and the waves go on.
  timers.after(2000, [this] {
    // Reads the member when the timer fires, so it acts on the body the hero has by then, whereas
    // the 10 ms timer holds the body of the moment it was set.
    if (heroBody)
      if (Body* b = Body::of(*heroBody)) b->setActive(true);
    if (heroFront) heroFront->changeAnimation({.newAnimation = "idle", .transitionTime = 0, .loop = true});
    poweringUp = false;
    spawnEnemy();
  });
}

double Level1::shakeEasing(double t, double duration, double start, double) {
  // m falls from 21 to 1 over the tween, and k is a random whole number from 1 to m rounded down.
  // The offset k - m / 2 thus lies between -9.5 and 10.5 at the start and between -4.5 and 5.5
  // halfway, so the shake dies away.
  const double m = 20 * (duration - t) / duration + 1;
  const auto top = static_cast<int64_t>(std::floor(m));
  // The lower bound of 1 keeps the random range valid if t runs past the duration and m drops
  // below 1.
  const double k = static_cast<double>(eng::random().range(1, std::max<int64_t>(1, top)));
  return start + k - m / 2;
}

// Sends one invisible body from the centre to each of the four targets, 10 px beyond the middle of
// each screen edge. The waves share onFistCollision with the fists but carry no "fist" in myName,
// so they fly on after a hit, and their knock-outs score without filling the power bar.
void Level1::powerUpShockwave() {
  for (const Point& target : shockwaveTargets) {
    auto wave = newRect(40, 40);
    wave->x = W / 2;
    wave->y = H / 2;
    wave->name = "shockwave";
    playLayer->insert(wave);
    physics().addBody(wave, {.type = BodyType::Static, .density = 0, .friction = 0, .bounce = 0});
    wave->onCollision([this](CollisionEvent& e) {
      if (e.target) onFistCollision(*e.target, e);
    });
    wave->alpha = 0;
    // The flight lasts 1000 ms, so the waves are gone well before the hero can be reached again at
    // 2000 ms.
    tweens.to(wave, {.x = target.x, .y = target.y}, {.time = 1000, .onComplete = [wave] { wave->removeSelf(); }});
  }
}

// All three views change together because throwPunch switches between them, and a view left out
// would show the old skin on its side.
void Level1::setHeroSkin(const std::string& skinName) {
  for (auto& view : {heroFront, heroBack, heroSide})
    if (view) view->changeSkin(skinName);
}

}  // namespace level1
