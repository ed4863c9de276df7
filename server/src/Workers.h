#pragma once
// The replay checks run in worker processes: the engine is one per process, so each worker
// is this executable started again in worker mode (`--replay-worker`), talking over a socket
// pair. A request thread borrows an idle worker for one replay; a worker that dies is started
// again for the next one.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace board {

class Workers {
 public:
  // `exe` is this executable; the workers replay with the game's content in `resources`.
  Workers(std::string exe, std::string resources, int count);
  ~Workers();
  // Replay a run (its JSON); returns {"ok", "score", "frames", "error", "cpuMs"}.
  nlohmann::json replay(const nlohmann::json& run);
  int count() const { return static_cast<int>(slots_.size()); }

 private:
  struct Slot {
    int pid = -1;
    int fd = -1;
  };
  bool spawn(Slot& s);
  void kill(Slot& s);
  std::string exe_, resources_;
  std::vector<Slot> slots_;
  std::vector<int> idle_;
  std::mutex m_;
  std::condition_variable cv_;
};

// The worker's side: serve replay requests on `fd` until it closes.
int workerMain(int fd, const std::string& resources);

// One length-prefixed message on a stream socket.
bool sendFrame(int fd, const std::string& text);
bool readFrame(int fd, std::string& text);

}  // namespace board
