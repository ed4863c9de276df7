#pragma once
// Reads from a streaming replica (--replica-url), within a bound on staleness. A monitor writes
// this process's clock into a heartbeat row on the primary every 100 ms and reads it back from
// the replica: the difference is how far the replica is behind (the heartbeat's period
// included; one clock, this process's, so no skew between hosts). The replica serves reads
// while its last answer is under a second old and its lag within --replica-max-lag-ms;
// otherwise, or when a read on it fails, reads go to the primary. A replica that stops
// answering is cut by its connections' short timeouts: new reads are on the primary within a
// second of it going, a read under way there within 1.4 s.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Db.h"

namespace board {

class ReadReplica {
 public:
  ReadReplica(Db& primary, std::string replicaUrl, int connections, int maxLagMs);
  ~ReadReplica();
  // The replica when it may serve a read now, else nothing.
  Db* usable();
  // `fn(db)` on the replica when it may serve, else (or when that fails) on the primary.
  template <typename Fn>
  auto read(Fn fn) -> decltype(fn(std::declval<Db&>())) {
    if (Db* r = usable()) {
      try {
        return fn(*r);
      } catch (const std::exception&) {
        down();
      }
    }
    return fn(primary_);
  }
  // How far behind the replica was at its last answer, in ms (-1 before one).
  long lagMs() const { return lagMs_.load(); }

 private:
  void monitor();
  void down() { lastAnswerMs_ = 0; }
  Db& primary_;
  Db replica_;
  const int maxLagMs_;
  const std::string writer_;
  std::atomic<long> lagMs_{-1};
  std::atomic<long long> lastAnswerMs_{0};
  std::mutex m_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread monitor_;  // last: it starts once the rest is made
};

}  // namespace board
