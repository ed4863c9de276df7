#pragma once
// Hit resolution and scoring: what a fist or a shock-wave sensor does to an enemy body it
// touches while the run is live (the enemy flies off on its own side, the field jolts, dust,
// score and hits up by one, the power meter told of a landed punch), and the score text.
#include <array>
#include <memory>

#include "engine/Physics.h"
#include "engine/Shapes.h"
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
  // A swiped fist that hit nothing: the streak of knock-outs starts again.
  void missed();
  // The run is over (or resumes after a continue): the streak starts again.
  void endStreak() { streak_ = 0; }
  int streak() const { return streak_; }
  // The hits this run earned (knock-outs since the scene began).
  long earned() const { return earned_; }

  eng::Ref<eng::Text> scoreText;

 private:
  void knockBack(const eng::Ref<enemyPool::Enemy>& en);
  void jolt(Dir d);
  // What a knock-out looks like beyond the rules: the "+1", the ring and flash at the hit, the
  // arena's shudder, the streak. All decorations, made once, driven by one frame listener.
  void buildEffects();
  void impact(double x, double y, Dir d);
  void stepEffects();

  struct Fade {
    eng::Ref<eng::DisplayObject> object;
    int age = -1;  // frames since it started; -1: idle
    double x = 0, y = 0;
  };
  eng::Ref<eng::Group> fx_;
  std::array<Fade, 4> pops_, rings_, flashes_;
  size_t nextPop_ = 0, nextRing_ = 0;
  Fade streakText_;
  std::unique_ptr<TextRim> scoreRim_, streakRim_;
  std::array<std::unique_ptr<TextRim>, 4> popRims_;
  int shudder_ = -1;  // frames into the arena's shudder; -1: at rest
  Dir shudderDir_ = Dir::Up;
  int streak_ = 0;
  long earned_ = 0;
  eng::Subscription effectsTick_;

  RunState& run_;
  Layers& layers_;
  Waves& waves_;
  PowerMeter& meter_;
};

}  // namespace level1
