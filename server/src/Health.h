#pragma once
// The service's health, told truthfully within a time limit: the database takes a write,
// the disks it writes to have room, the replay workers are alive. The database's check runs
// beside the caller (a frozen database holds it, not the caller): past the limit the answer
// is "not healthy" at once, and one check at a time is ever under way.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Db.h"

namespace board {

struct HealthReport {
  bool database = false;  // reachable and took a write, within the limit
  bool disk = false;      // every watched folder's file system has the headroom
  bool workers = false;   // every replay worker is alive
  int workerCount = 0, workersAlive = 0;
  // With a queue: no run has waited longer than the bound for its verdict (worker hosts gone
  // or far behind show here, on the copies the world talks to).
  bool queue = true;
  std::optional<double> oldestPendingSeconds;
  std::vector<std::string> problems;
  bool ok() const { return database && disk && workers && queue; }
};

class Health {
 public:
  struct Probes {
    std::function<DbHealth()> database;
    std::function<int()> workersAlive;
    int workerCount = 0;
    // The longest a queued run may wait for its verdict (0: no queue to watch).
    double maxPendingSeconds = 0;
  };
  // `watched`: folders whose file systems must keep `minFreeBytes` free (the database's data
  // folder when it can be seen, the replay workers' scratch folder, any the operator names).
  Health(Probes probes, std::vector<std::string> watched, uint64_t minFreeBytes,
         std::chrono::milliseconds limit = std::chrono::milliseconds(1500));
  HealthReport check();

 private:
  Probes probes_;
  std::vector<std::string> watched_;
  uint64_t minFree_;
  std::chrono::milliseconds limit_;
  std::mutex m_;
  std::condition_variable cv_;
  bool running_ = false;
  uint64_t started_ = 0, finished_ = 0;
  DbHealth last_;
};

// Free bytes for an unprivileged writer on the file system of `path`; nothing if unknown.
std::optional<uint64_t> freeBytes(const std::string& path);

}  // namespace board
