#pragma once
// A particle emitter: fixed particle parameters, a position and a colour list that may change
// at any time (they hold for particles emitted afterwards), and start, stop and destroy.
//
// Time comes from the caller: update(nowMs, frameMs) once per display frame. Emissions are
// scheduled on the emitter's own period from the moment it was started (the first one period
// after the start), so several may fall in one frame. Particles move per frame:
//   vy += gravity; scale *= sizeFactor (kept within 0.01..3);
//   position += velocity * emitterScale * frameMs / (1000/60).
// Opacity rises from startAlpha to 1 over fadeInMs, then falls to 0 over fadeOutMs; then the
// particle is gone. All draws come from the game's one random generator.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Geometry.h"

namespace particles {

struct Params {
  std::string texture;          // image file of the particle (white, shaped by its alpha)
  int minSize = 10, maxSize = 10;  // whole-number side length range, before the emitter scale
  double scale = 1;             // emitter scale: multiplies sizes and speeds
  double periodMs = 10;         // time between emissions
  int perEmission = 1;          // particles per emission
  double spawnRadiusMin = 0, spawnRadiusMax = 0;  // spawn point distance from the position
  eng::Blend blend = eng::Blend::Normal;
  double startAlpha = 0, fadeInMs = 500, fadeOutMs = 500;
  double speed = 1;                           // px per 1/60 s, before the scale
  int minDirection = 0, maxDirection = 360;   // whole degrees
  double gravity = 0;                         // added to the vertical velocity each frame
  double sizeFactor = 1;                      // size multiplied by this each frame
  bool operator==(const Params&) const = default;
};

struct Particle {
  double x = 0, y = 0, vx = 0, vy = 0;
  double size = 0;    // side length at scale 1 (already times the emitter scale)
  double scale = 1;   // grows or shrinks by sizeFactor
  double alpha = 0;
  double ageMs = 0;
  eng::Color color;
};

class Emitter {
 public:
  // Room for as many particles as can be alive at once is made here, so emitting never grows
  // the storage during play.
  explicit Emitter(Params p);

  double x = 0, y = 0;
  std::vector<eng::Color> colors;  // empty: untinted white

  const Params& params() const { return params_; }
  // Begin emitting; an emitter that is already emitting begins its schedule anew.
  void start(double nowMs);
  // End the emissions; particles already out live out their lives.
  void stop() { emitting_ = false; }
  // Stop and drop every particle; the emitter stays usable.
  void clear();
  // As it was made with its parameters (no particles, no colours, at the origin, not
  // emitting), its storage kept.
  void reset();
  bool isEmitting() const { return emitting_; }

  // Advance to `nowMs`: emissions due by then, then one frame of movement of `frameMs`.
  void update(double nowMs, double frameMs);
  const std::vector<Particle>& live() const { return particles_; }

 private:
  void emit(double ageMs);  // new particles, `ageMs` old before this frame's step
  Params params_;
  std::vector<Particle> particles_;
  bool emitting_ = false;
  double nextEmissionMs_ = 0;
};

}  // namespace particles
