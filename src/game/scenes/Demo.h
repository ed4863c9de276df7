#pragma once
// The attract mode: after a while without input on the title menu, today's best run of the
// online board is played back (when the board is reachable and has one), else a bot plays a
// demo run, the hero punching the enemies as they come; any input brings the title back.
// A demo run touches neither the saved profile nor the leaderboard. --demo plays demo runs
// one after another from the start, until the first input. A demo run ends after 90 s.
#include <cassert>
#include <functional>
#include <utility>

#include "engine/Time.h"
#include "game/helpers/Dir.h"
#include "game/scenes/Parts.h"
#include "game/scenes/RunState.h"

namespace level1 {


// The demo's bot: an enemy within reach of the hero gets a punch towards its side, each side
// at most every few frames. The demo punches at once; the tools and the benchmarks give it a
// hand of their own (a swipe queued as input, so that the run can be replayed).
class Bot {
 public:
  // Offers `punch(Dir)` every side with an enemy in reach and not punched of late; `punch`
  // answers whether it threw one (a busy hand declines). Only while the run is live.
  template <class Punch>
  void step(const Parts& parts, long now, Punch&& punch) {
    assert(parts.run.gameActive && "the bot plays a live run only");
    for (Dir side : dir::kAll) {
      long& last = lastPunch_[static_cast<size_t>(side)];
      if (now - last < kSideCooldown || !inReach(parts, side)) continue;
      if (punch(side)) last = now;
    }
  }
  // An enemy of that side walks within reach of the hero now.
  static bool inReach(const Parts& parts, Dir side);

  static constexpr double kReach = 72;     // a fist thrown now meets an enemy this close
  static constexpr long kSideCooldown = 10;  // frames between two punches to one side

 private:
  long lastPunch_[4] = {-100, -100, -100, -100};
};

class Demo {
 public:
  // Frames of idleness on the title before a demo (0: never). The window's default is 20 s;
  // headless runs have none unless set (tests) or --demo is given.
  static long idleFrames;
  static bool always;  // --demo

  // `startGame` starts a run as the play button does.
  Demo(const Parts& parts, std::function<void()> startGame) : parts_(parts), startGame_(std::move(startGame)) {}
  // Watches the title for idleness; called at the scene's show.
  void watch();
  bool running() const { return running_; }
  // The attract mode asked the board for today's best run: whether it is still wanted (the
  // title idle since), and the bot's demo when the board has none to give.
  bool wantsAttract() const;
  void fallBack();
  // The bot: punches every enemy that comes within reach, a side at a time.
  void step();

 private:
  void start();
  void stop();

  const Parts parts_;
  std::function<void()> startGame_;
  bool running_ = false;
  long startedAt_ = 0, idleSince_ = 0, seenInput_ = 0;
  bool askedBoard_ = false;
  long askedInput_ = 0;  // today's best run was asked for; the bot waits for the answer
  Bot bot_;
  eng::Subscription watch_;
};

}  // namespace level1
