#include "Health.h"

#include <sys/statvfs.h>

#include <memory>
#include <optional>
#include <thread>

namespace board {

std::optional<uint64_t> freeBytes(const std::string& path) {
  struct statvfs s {};
  if (statvfs(path.c_str(), &s) != 0) return std::nullopt;
  return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}

Health::Health(Probes probes, std::vector<std::string> watched, uint64_t minFreeBytes, std::chrono::milliseconds limit)
    : probes_(std::move(probes)), watched_(std::move(watched)), minFree_(minFreeBytes), limit_(limit) {}

HealthReport Health::check() {
  HealthReport r;
  {
    std::unique_lock<std::mutex> lock(m_);
    if (!running_) {
      running_ = true;
      ++started_;
      // The check outlives this call when the database does not answer; it reports to this
      // object, which lives as long as the service.
      std::thread([this] {
        DbHealth h;
        try {
          h = probes_.database();
        } catch (const std::exception& e) {
          h.why = e.what();
        }
        std::lock_guard<std::mutex> done(m_);
        last_ = h;
        running_ = false;
        ++finished_;
        cv_.notify_all();
      }).detach();
    }
    const uint64_t wanted = started_;
    if (cv_.wait_for(lock, limit_, [&] { return finished_ >= wanted; })) {
      r.database = last_.reachable && last_.writable;
      if (!r.database) r.problems.push_back("database: " + (last_.why.empty() ? std::string("no write") : last_.why));
      r.oldestPendingSeconds = last_.oldestPendingSeconds;
      if (probes_.maxPendingSeconds > 0 && r.oldestPendingSeconds && *r.oldestPendingSeconds > probes_.maxPendingSeconds) {
        r.queue = false;
        r.problems.push_back("queue: a run has waited " + std::to_string(static_cast<long>(*r.oldestPendingSeconds)) +
                             " s for its verdict");
      }
    } else {
      r.problems.push_back("database: no answer within " + std::to_string(limit_.count()) + " ms");
    }
  }
  r.disk = true;
  for (const auto& path : watched_) {
    auto free = freeBytes(path);
    if (free && *free >= minFree_) continue;
    r.disk = false;
    r.problems.push_back("disk: " + (free ? std::to_string(*free / (1 << 20)) + " MiB free" : std::string("unknown")) +
                         " for " + path);
  }
  r.workerCount = probes_.workerCount;
  r.workersAlive = probes_.workersAlive ? probes_.workersAlive() : 0;
  // (one being replaced is not yet alive again; a service whose replays run on other hosts,
  // with a count of none, has none to wait for)
  r.workers = r.workersAlive > 0 || probes_.workerCount == 0;
  if (!r.workers) r.problems.push_back("workers: " + std::to_string(r.workersAlive) + " of " + std::to_string(r.workerCount) + " alive");
  return r;
}

}  // namespace board
