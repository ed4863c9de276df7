#pragma once
// The replay checks run in worker processes: the engine is one per process, so each worker
// is this executable started again in worker mode (`--replay-worker`), talking over a socket
// pair. A worker replays run after run, starting the game afresh in place after each. A
// request thread borrows an idle worker for one replay. A worker is replaced by a new process
// after a refused run, after a run that left it in a state other than its warm one, after
// kRunsPerWorker runs, and when it dies or outlives kWallSeconds; a refusal from a worker that
// had replayed other runs before is checked again by a new one, so every refusal is the
// verdict of a process that replayed nothing else.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <atomic>

#include "online/Run.h"
#include "online/Verdict.h"

namespace board {

class Workers {
 public:
  // `exe` is this executable; the workers replay with the game's content in `resources`, at
  // the scheduling niceness `nice` (0 to 19): replays are batch work, and with a positive
  // niceness the request threads and the database's backends on the same cores go first.
  Workers(std::string exe, std::string resources, int count, int nice = kDefaultNice);
  ~Workers();
  // Replay a run that claims `score`.
  online::Verdict replay(const online::RunRecord& run, long score);
  // The replays a worker makes before it makes way for a new process.
  static constexpr long kRunsPerWorker = 1000;
  // A replay's CPU limit inside the worker, and the time the server waits for an answer.
  static constexpr int kCpuSeconds = 10, kWallSeconds = 60;
  static constexpr int kDefaultNice = 10;
  int count() const { return static_cast<int>(slots_.size()); }
  // Worker processes running now (a dead one counts until it is collected and replaced).
  int alive() const { return live_.load(); }

 private:
  struct Slot {
    int pid = -1;
    int fd = -1;
    long runs = 0;  // replays this process has made
  };
  bool spawn(Slot& s);
  // Stop the worker (SIGKILL unless it has exited) and collect it; its wait status.
  int kill(Slot& s, bool exited = false);
  online::Verdict ask(Slot& s, const std::string& request);
  std::atomic<int> live_{0};
  std::string exe_, resources_;
  int nice_;
  std::vector<Slot> slots_;
  std::vector<int> idle_;
  std::mutex m_;
  std::condition_variable cv_;
};

// Remove the scratch folders of workers that are gone (killed with their server, or from
// outside), whoever's workers they were.
void sweepScratchFolders();

// The worker's side: serve replay requests on `fd` until it closes.
int workerMain(int fd, const std::string& resources);


// One length-prefixed message on a stream socket.
bool sendFrame(int fd, const std::string& text);
bool readFrame(int fd, std::string& text);

}  // namespace board
