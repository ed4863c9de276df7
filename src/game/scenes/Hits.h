#pragma once
// Hit resolution and scoring: what a fist or a shock-wave sensor does to an enemy body it
// touches while the run is live (the enemy flies off on its own side, the field jolts, dust,
// score and hits up by one, the power meter told of a landed punch), and the score text.
#include "engine/Physics.h"
#include "game/scenes/PowerMeter.h"
#include "game/scenes/RunState.h"
#include "game/scenes/SceneKit.h"
#include "game/scenes/Waves.h"

namespace level1 {

class Hits {
 public:
  Hits(RunState& run, Layers& layers, Waves& waves, PowerMeter& meter);

  // The score text into the world layer, transparent until the run shows it.
  void createScoreText();
  // Sets the score (never below 0) and shows it; pulses the text while the run is live.
  void setScore(long value);
  // The contact of a fist or a shock-wave sensor (`sensor`) with another body.
  void onContact(eng::DisplayObject& sensor, eng::CollisionEvent& e);

  eng::Ref<eng::Text> scoreText;

 private:
  void knockBack(const eng::Ref<enemyPool::Enemy>& en);
  void jolt(Dir d);

  RunState& run_;
  Layers& layers_;
  Waves& waves_;
  PowerMeter& meter_;
};

}  // namespace level1
