/*
 * Turns punch results into a bar width and, once the bar is full, into a timed power-up.
 * buildBar() and createEffects() have to run before the rest; from then on resolvePunch() and the
 * per-frame drain change the same two widths, which stay equal because two rectangles draw one
 * bar. A landed punch on a bar past kMark leads to powerUp(), which changes the shared RunState
 * and the hero at once and leaves the rest to timers at 10, 500 and 2000 ms. While poweringUp is
 * set, PunchInput's controls throw no punches.
 */
#include "game/scenes/PowerMeter.h"

#include <cmath>

#include "engine/EventLog.h"
#include "engine/Random.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/sfx.h"

namespace level1 {

using namespace eng;

namespace {
const Color kBarRed = Color::rgb255(214, 69, 65);
const Color kBarDark = Color::rgb255(150, 40, 27);
const Color kBarFlash = Color::rgb255(249, 191, 59);
constexpr int kLastStage = 6;
// A landed punch adds the step plus or minus 1 to 3, so even at this step the growth is 3 to 9 and
// a hit cannot shrink the bar.
constexpr int kLeastStep = 6;
}  // namespace

PowerMeter::PowerMeter(RunState& run, Layers& layers, const Sheets& sheets, PunchInput& hero, Signals signals)
    : run_(run), layers_(layers), sheets_(sheets), hero_(hero), signals_(std::move(signals)) {}

void PowerMeter::buildBar() {
  const double W = layers_.W;
  ui.powerupBarBg = newRect(180, 15);
  ui.powerupBarBg->x = W / 2 - 15;
  ui.powerupBarBg->y = 40;
  ui.powerupBarBg->fill = Color{0, 0, 0, 1};
  ui.powerupBarBg->name = "ui.powerupBarBg";

  // The bar grows to the right from a fixed left edge; its darker lower half follows it.
  ui.powerupBar = newRect(kFloor, 10);
  ui.powerupBar->anchorX = 0;
  // The background is 180 wide around W/2 - 15, so its left edge is W/2 - 105 and the bar starts
  // 2.5 px inside it. At kMark (175) the bar ends at W/2 + 72.5, again 2.5 px short of the
  // background's right edge.
  ui.powerupBar->x = W / 2 - 102.5;
  ui.powerupBar->y = 40;
  ui.powerupBar->fill = kBarRed;
  ui.powerupBar->name = "ui.powerupBar";
  ui.powerupBar1 = newRect(kFloor, 5);
  ui.powerupBar1->anchorX = 0;
  // Hung from y = 40, the middle of the 10 px bar, the 5 px strip covers exactly its lower half.
  ui.powerupBar1->anchorY = 0;
  ui.powerupBar1->x = W / 2 - 102.5;
  ui.powerupBar1->y = 40;
  ui.powerupBar1->fill = kBarDark;
  ui.powerupBar1->name = "ui.powerupBar1";

  ui.powerupBarFrame = sheets_.face("powerupBarFrame", "powerupbar", ui.powerupBarBg->x, ui.powerupBarBg->y);
  ui.charge = sheets_.face("charge", "charge", W / 2 + 90, 40);
  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{
           ui.powerupBarBg, ui.powerupBar, ui.powerupBar1, ui.powerupBarFrame, ui.charge}) {
    o->alpha = 0;
    layers_.play->insert(o);
  }
}

void PowerMeter::createEffects() {
  using particles::Params;
  // The same three every instance: made once, and the emitters let go by the last instance are
  // made again from them in place.
  static const Params kBurst{.texture = "images/particles/glow.png", .minSize = 80, .maxSize = 120, .scale = 1,
                             .periodMs = 10, .perEmission = 1, .blend = Blend::Additive, .startAlpha = 0,
                             .fadeInMs = 1500, .fadeOutMs = 800, .speed = 2, .minDirection = 0, .maxDirection = 360,
                             .gravity = 0, .sizeFactor = 1};
  // powerUp() starts the aura and in this class only stop() ends it, so it glows on between
  // power-ups.
  static const Params kAura{.texture = "images/particles/glow.png", .minSize = 50, .maxSize = 150, .scale = 0.5,
                            .periodMs = 30, .perEmission = 3, .blend = Blend::Additive, .startAlpha = 0,
                            .fadeInMs = 500, .fadeOutMs = 500, .speed = 1, .minDirection = 0, .maxDirection = 360,
                            .gravity = -0.05, .sizeFactor = 1};
  static const Params kDust{.texture = "images/particles/smoke.png", .minSize = 10, .maxSize = 15, .scale = 1,
                            .periodMs = 10, .perEmission = 6, .spawnRadiusMin = 1, .spawnRadiusMax = 15,
                            .blend = Blend::Normal, .startAlpha = 1, .fadeInMs = 10, .fadeOutMs = 200, .speed = 0.6,
                            .minDirection = 1, .maxDirection = 360, .gravity = 0, .sizeFactor = 0.9};
  burstEmitter = particles::ParticleEmitter::create(kBurst, layers_.play, "burstEmitter");
  auraEmitter = particles::ParticleEmitter::create(kAura, layers_.play, "auraEmitter");
  // No position yet: dust() sets one for each puff.
  dustEmitter = particles::ParticleEmitter::create(kDust, layers_.play, "dustEmitter");
  // Around the hero.
  auraEmitter->setPosition(layers_.W / 2, layers_.H / 2 + 5);
  burstEmitter->setPosition(layers_.W / 2, layers_.H / 2 + 10);
}

// At 0.2 px a frame a bar at kMark takes 825 frames to reach kFloor. The callback captures this,
// so stop() has to cancel it when the scene hides.
void PowerMeter::startDrain() {
  drain_ = frames.subscribe([this](const FrameEvent&) { drainPowerBar(); });
}

void PowerMeter::showBar() {
  for (DisplayObject* o : std::initializer_list<DisplayObject*>{ui.powerupBarFrame.get(), ui.powerupBarBg.get(),
                                                                 ui.powerupBar.get(), ui.powerupBar1.get(),
                                                                 ui.charge.get()})
    o->alpha = 1;
}

// Emitters that were never created are skipped, so this may run before createEffects().
void PowerMeter::stop() {
  for (auto* e : {&burstEmitter, &auraEmitter, &dustEmitter}) {
    if (!*e) continue;
    (*e)->stop();
    (*e)->destroy();
  }
  drain_.cancel();
}

double PowerMeter::width() const { return ui.powerupBar ? ui.powerupBar->width : 0; }

// Sets both halves without clamping to kFloor or kMark; buildBar() must have run.
void PowerMeter::setWidth(double width) { ui.powerupBar->width = ui.powerupBar1->width = width; }

// The test comes before the subtraction, so a width of 10.1 becomes 9.9 and is put back to 10 on
// the next frame. This also lifts a bar that a miss has pushed below the floor.
void PowerMeter::drainPowerBar() {
  for (auto& bar : {ui.powerupBar, ui.powerupBar1}) bar->width = bar->width > kFloor ? bar->width - 0.2 : kFloor;
}

void PowerMeter::resolvePunch(bool landed) {
  auto& bar = ui.powerupBar;
  auto& lower = ui.powerupBar1;
  if (!bar || !lower) return;
  if (landed) {
    // A growth around the step, never the step itself.
    const int sign = eng::random().range(1, 2) == 1 ? -1 : 1;
    const int size = static_cast<int>(eng::random().range(1, 3));
    const int growth = run_.powerStep + sign * size;
    // The width is tested before it grows: a bar at 170 with growth 16 goes to 186 and does not
    // power up yet. The next landed punch does, unless the drain has brought the bar back to 175
    // by then.
    if (bar->width <= kMark) {
      bar->width += growth;
      lower->width += growth;
      bar->fill = lower->fill = kBarFlash;
      // The timer holds its own references to the two rectangles, so it does not depend on this
      // object.
      timers.after(50, [bar = bar, lower = lower] {
        bar->fill = kBarRed;
        lower->fill = kBarDark;
      });
      events().emit("powerBar", {{"width", bar->width}, {"growth", growth}});
    } else {
      bar->width = lower->width = kFloor;
      // The step falls 15, 12, 9, 6 and stays there, so each later stage takes more hits. It is
      // lowered before powerUp() so that the event there reports the new step.
      run_.powerStep = run_.powerStep > kLeastStep ? run_.powerStep - 3 : kLeastStep;
      powerUp();
    }
  } else if (bar->width > kFloor) {
    // A miss may undershoot the floor: 12 becomes 7, the event reports 7, and the next drain frame
    // restores 10.
    bar->width -= 5;
    lower->width -= 5;
    events().emit("powerBar", {{"width", bar->width}, {"growth", -5}});
  }
}

// At the last stage a full bar still runs the whole sequence, with the same skin and colour again.
void PowerMeter::powerUp() {
  // The next stage, its skin and its colour.
  if (run_.powerStage < kLastStage) ++run_.powerStage;
  static std::string skin;  // the name's storage kept from power-up to power-up
  skin.assign(heroSettings::skin(run_.selectedHero, run_.powerStage));
  hero_.setHeroSkin(skin);
  const auto c = heroSettings::powerupColor(run_.selectedHero, run_.powerStage);
  const Color colour{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 1};
  // The burst and the aura in the stage's colour, with its sound.
  burstEmitter->setColors({colour});
  auraEmitter->setColors({colour});
  sfx::play(sfx::kAura);
  // Blocks punches from the controls until the 2000 ms timer below clears it.
  run_.poweringUp = true;
  burstEmitter->start();
  auraEmitter->start();
  events().emit("powerUp", {{"stage", run_.powerStage}, {"skin", skin}, {"powerStep", run_.powerStep}});
  // The body changes wait until the contact handling that got here is over.
  auto burst = burstEmitter;
  timers.after(500, [burst] { burst->stop(); });
  timers.after(10, [this] { powerUpShockwave(); });
  // The body is captured now, so the timer switches off this one even if the hero is given another
  // in the meantime; one without physics by then is passed over.
  auto body = hero_.heroBody();
  timers.after(10, [body] {
    if (Body* b = Body::of(*body)) b->setActive(false);
  });
  // The hero's power-up animation, once.
  hero_.heroAnimation("powerUp", false);
  // The field shakes about where it stands and comes back to its resting place (where it
  // stands, unless a knock-out's jolt is under way).
  tweens.to(layers_.world, {.x = layers_.worldRest.x, .y = layers_.worldRest.y},
            {.time = 1000, .easing = shakeEasing});
  // Two seconds later the hero can be reached again and the waves go on.
  timers.after(2000, [this] {
    // The hero is reachable and punches are allowed again before poweredUp() is called, so its
    // handler finds the run in its normal state.
    hero_.setHeroActive(true);
    hero_.heroAnimation("idle", true);
    run_.poweringUp = false;
    signals_.poweredUp();
  });
}

// The swing m shrinks from 21 to 1. At the start k is 1 to 21 and the offset -9.5 to 10.5; halfway
// m is 11 and the offset -4.5 to 5.5. The offset is added to the start value, and the change
// argument is ignored.
double PowerMeter::shakeEasing(double t, double duration, double start, double) {
  const double m = 20 * (duration - t) / duration + 1;
  const auto top = static_cast<int64_t>(std::floor(m));
  // The lower bound of 1 keeps the random range valid should m fall below 1.
  const double k = static_cast<double>(eng::random().range(1, std::max<int64_t>(1, top)));
  return start + k - m / 2;
}

void PowerMeter::powerUpShockwave() {
  const double W = layers_.W, H = layers_.H;
  // Up, down, left, right: 10 px beyond each edge on an axis through the hero.
  const Point targets[] = {{W / 2, -10}, {W / 2, H + 10}, {-10, H / 2}, {W + 10, H / 2}};
  // All four waves take 1000 ms whatever the distance, so on a field that is not square the two
  // axes move at different speeds.
  for (const Point& target : targets) {
    auto wave = newRect(40, 40);
    wave->x = W / 2;
    wave->y = H / 2;
    wave->name = "shockwave";
    layers_.play->insert(wave);
    physics().addBody(wave, {.type = BodyType::Static, .density = 0, .friction = 0, .bounce = 0});
    wave->onCollision([this](CollisionEvent& e) {
      if (e.target) signals_.waveContact(*e.target, e);
    });
    wave->alpha = 0;
    // Each wave removes itself at its target, which ends its contacts too.
    tweens.to(wave, {.x = target.x, .y = target.y}, {.time = 1000, .onComplete = [wave] { wave->removeSelf(); }});
  }
}

// One emitter serves every knock-out: it is moved to the spot and restarted. Does nothing before
// createEffects().
void PowerMeter::dust(double x, double y) {
  if (!dustEmitter) return;
  dustEmitter->setPosition(x, y);
  dustEmitter->start();
  auto puff = dustEmitter;
  timers.after(200, [puff] { puff->stop(); });
}

}  // namespace level1
