#pragma once
// The attract mode: after a while without input on the title menu, a bot plays a demo run,
// the hero punching the enemies as they come, and any input brings the title back at once.
// A demo run touches neither the saved profile nor the leaderboard. --demo plays demo runs
// one after another from the start, until the first input. A demo run ends after 90 s.
#include "engine/Time.h"
#include "game/helpers/Dir.h"

namespace level1 {

class Level1;

class Demo {
 public:
  // Frames of idleness on the title before a demo (0: never). The window's default is 20 s;
  // headless runs have none unless set (tests) or --demo is given.
  static long idleFrames;
  static bool always;  // --demo

  explicit Demo(Level1& scene) : scene_(scene) {}
  // Watches the title for idleness; called at the scene's show.
  void watch();
  bool running() const { return running_; }
  // The bot: punches every enemy that comes within reach, a side at a time.
  void step();

 private:
  void start();
  void stop();

  Level1& scene_;
  bool running_ = false;
  long startedAt_ = 0, idleSince_ = 0, seenInput_ = 0;
  long lastPunch_[4] = {-100, -100, -100, -100};
  eng::Subscription watch_;
};

}  // namespace level1
