#pragma once
// Replays a run headless with the game's own code and reports the score it reaches.
//
// A replay enters a fresh game scene seeded with the run's seed, on the run's screen, with the
// run's hero, controls and enemy pool, lets the title menu settle, presses play, and feeds the
// run's touches frame by frame from the frame after the press until the score screen shows.
// The engine is one per process, so the work is split: warm() builds everything a launch
// builds once (textures, figures) for one screen size; replayHere() plays one run in the
// current process; Replayer plays run after run in one warm process, taking it back to the
// warm state after each and telling when it cannot (the server then replaces the process).
#include <memory>
#include <string>

#include "online/Run.h"
#include "online/Verdict.h"

namespace replay {

struct Result {
  bool ok = false;      // the run reached the score screen
  long score = 0;       // the score it showed
  long frames = 0;      // frames from the press of play to the score screen
  std::string error;    // why not, when !ok
  double cpuMs = 0;     // CPU time of the replay (this thread's)
  unsigned long long eventHash = 0;  // FNV-1a over the run's events, from the press on (hashEvents)
};

// The worker's verdict on a replay: replayed (score, frames, event hash) or refused (why).
online::Verdict verdictOf(const Result& r);

// The frames a replay lets the title menu settle before it presses play.
inline constexpr long kMenuFrames = 60;
// A run ends on its own within this many frames after its last touch (an idle hero is
// reached in seconds; a continue offer and its video add a few more).
inline constexpr long kIdleFramesAfterInput = 60L * 120;

// Start the engine headless for that screen and build the launch's long-lived figures.
// `documents` is the engine's documents folder; the profile of every replay is kept in memory
// (eng::files::keepDocumentsInMemory), so nothing is written there.
bool warm(int screenWidth, int screenHeight, const std::string& resources, const std::string& documents);
// Play one run in this process (after warm() for its screen).
Result replayHere(const online::RunRecord& run);

// A scratch folder for a replaying process's documents (which stays empty): in /dev/shm where
// there is one.
std::string scratchFolder(const std::string& tag, long pid = 0);  // pid 0: this process

// A warm process that replays runs one after another in place. After each run it goes
// through the start-up again (the engine from nothing, the profile, the long-lived figures,
// the services, the throw-away game scene; the pictures' sizes, the fonts and the skeleton
// files stay loaded), so every run starts from the state the first one started from. It
// compares that state (the display tree, the figures with their animations and bones, the
// clock and what is scheduled on it, the physics world) with the first one's after the first
// runs and then now and again: pristine() is false when they differ, and then this process
// must replay nothing more (a worker exits and is started again). A run on another screen
// size warms the process for that size first.
class Replayer {
 public:
  Replayer(std::string resources, std::string documents) : resources_(std::move(resources)), documents_(std::move(documents)) {}
  // Get warm for a screen size (replay() does it when a run's screen differs).
  bool prepare(int screenWidth, int screenHeight);
  // Replay `run` here. With `cpuMs` > 0, a run that takes more CPU than that (milliseconds)
  // kills this process (SIGXCPU): its parent sees the signal and starts another.
  Result replay(const online::RunRecord& run, long cpuMs = 0);
  // Whether the next replay starts from the same state as the first one after warm().
  bool pristine() const { return pristine_; }
  // What differs from that state, when not pristine.
  const std::string& spoiled() const { return spoiled_; }
  // Also hash the run's event log (Result::eventHash); off by default (it costs a little).
  bool hashEvents = false;
  long runs() const { return runs_; }
  // The state is compared with the warm one after each of the first kCheckFirst runs, then
  // after every kCheckEvery-th.
  static constexpr long kCheckFirst = 4, kCheckEvery = 25;
  // The CPU time of the last reset after a run, in milliseconds.
  double lastResetMs() const { return lastResetMs_; }

 private:
  void reset();
  std::string resources_, documents_;
  int warmW_ = 0, warmH_ = 0;
  bool pristine_ = true;
  std::string spoiled_;
  long runs_ = 0;
  double lastResetMs_ = 0;
  struct Warm;
  std::shared_ptr<Warm> warm_;
};

}  // namespace replay
