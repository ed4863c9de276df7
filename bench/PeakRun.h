#pragma once
// A run of the real game at peak load, headless: press play, then the demo's bot punches
// whichever enemy comes near, so waves keep walking in, knock-outs fill the power bar and the
// hero powers up (aura and bursts of particles). The bot's hand punches at once, or swipes as
// a player does (a touch queued across the swipe pad; a first launch plays with swipes). The
// input depends only on the run, so a run is a function of its seed. Shared by the
// benchmarks and the allocation test.
#include <cstdint>
#include <string>

#include "game/helpers/Dir.h"
#include "game/scenes/Demo.h"

namespace bench {

struct PeakRunOptions {
  uint64_t seed = 7;
  int screenWidth = 1080, screenHeight = 1920;
  std::string resources;  // the game's resource directory
  std::string documents;  // a fresh documents directory
  bool play = true;       // false: stay on the idle title (the hero breathing, the menu shown)
  bool window = false;    // in a window (the accelerated renderer) instead of headless
  bool swipes = false;    // the bot's hand swipes (touches queued as input) instead of punching at once
};

class PeakRun {
 public:
  // Launches the game and presses play. False when the app does not start.
  bool start(const PeakRunOptions& o);
  // One frame of play (the player's touches are queued ahead as it sees enemies come).
  void frame();
  long frameNumber() const { return frame_; }
  // A tap in the next frame (content coordinates), as a player's finger would make it.
  void tap(double x, double y);
  // Whether the player punches what comes near (off: the next enemy ends the run).
  bool punching = true;
  void stop();
  // The figures on the field now: live particles, enemies walking, figures in the tree.
  static int liveParticles();
  static int enemiesOnField();

 private:
  static constexpr long kPlayFrame = 50;  // the press of play begins on this frame
  // A swipe from the hero towards `side`, its touch beginning on the next frame; the frame
  // the hand is free again.
  long swipe(Dir side, long now);
  long frame_ = 0;
  level1::Bot bot_;
  bool started_ = false;
  bool play_ = true;
  bool swipes_ = false;
  long handFreeAt_ = 0;
};

}  // namespace bench
