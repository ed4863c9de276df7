#pragma once
// The power meter: the bar at the top of the field (landed punches grow it, swiped misses
// shrink it, it drains by itself), the power-up it leads to (the next stage's skin, a glow
// burst, a lasting aura, a shock wave along the four axes, a shake), and the scene's three
// particle emitters, the third being the dust of a knock-out.
#include <functional>
#include <memory>

#include "engine/Physics.h"
#include "engine/Time.h"
#include "game/scenes/PunchInput.h"
#include "game/scenes/RunState.h"
#include "game/scenes/SceneKit.h"
#include "particles/ParticleEmitter.h"

namespace level1 {

class PowerMeter {
 public:
  struct Signals {
    // A shock-wave sensor's contact (the sensor, the event).
    std::function<void(eng::DisplayObject&, eng::CollisionEvent&)> waveContact;
    // The two seconds of a power-up are over.
    std::function<void()> poweredUp;
  };
  PowerMeter(RunState& run, Layers& layers, const Sheets& sheets, PunchInput& hero, Signals signals);

  // The bar into the play layer, transparent until the run shows it.
  void buildBar();
  // The three emitters, their particles into the play layer.
  void createEffects();
  // The run begins: the bar shows, and then drains every frame.
  void showBar();
  void startDrain();
  // The scene hides: the emitters go and the drain stops.
  void stop();

  // A punch that landed grows the bar (or powers up from a full one); a swiped miss shrinks it.
  void resolvePunch(bool landed);
  void drainPowerBar();
  void powerUp();
  // The dust puff of a knock-out, for 200 ms.
  void dust(double x, double y);
  // The width of the bar (its value), and a set width for both halves.
  double width() const;
  void setWidth(double width);

  static double shakeEasing(double t, double duration, double start, double change);

  struct Ui {
    eng::Ref<eng::Rect> powerupBarBg, powerupBar, powerupBar1;
    eng::Ref<eng::Image> powerupBarFrame, charge;
  } ui;
  std::shared_ptr<particles::ParticleEmitter> burstEmitter, auraEmitter, dustEmitter;

  static constexpr double kFloor = 10;
  static constexpr double kMark = 175;

 private:
  void powerUpShockwave();

  RunState& run_;
  Layers& layers_;
  const Sheets& sheets_;
  PunchInput& hero_;
  Signals signals_;
  eng::Subscription drain_;
};

}  // namespace level1
