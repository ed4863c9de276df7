#pragma once
// The submission queue in PostgreSQL (a service started with --queue). The service checks a
// submission as far as it can without a replay (signature, rates, build, duplicate run, quota,
// seed ticket), stores it as pending and answers 202 at once. Replay workers on any host
// (`brawlorix-board --queue-worker`) claim pending runs with FOR UPDATE SKIP LOCKED under a
// lease, replay them, and write the verdict together with the stored score in one
// transaction, under the lease: a worker whose lease ran out and was taken over writes
// nothing, so every run gets exactly one verdict however many workers there are. A worker that
// dies leaves its lease to expire; the run then goes to another.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "Db.h"
#include "online/Verdict.h"

namespace board {

struct Outcome;

class Queue {
 public:
  explicit Queue(Db& db) : db_(db) {}

  // The service's side.
  // The entry of this submission (player, client id) when it was queued before.
  std::optional<int64_t> queued(int64_t player, const std::string& clientId);
  // Store a checked run (`run.frames` unknown yet) as pending: its entry's id (a submission
  // queued already keeps its entry).
  int64_t enqueue(const VerifiedRun& run);
  struct Status {
    bool pending = true;
    int status = 0;    // the final answer, once decided
    std::string body;
  };
  // An entry as its player sees it; nothing for an unknown id or another player's entry.
  std::optional<Status> status(int64_t id, int64_t player);
  // Decided entries older than this go (the game fetches its verdict long before).
  void forgetDecidedOlderThan(int seconds);

  // The workers' side.
  struct Job {
    int64_t id = 0;
    std::string token;
    int attempts = 0;  // claims so far, this one included
    VerifiedRun run;
  };
  // The oldest pending run of `build` nobody holds a live lease on, leased for `leaseSeconds`.
  std::optional<Job> claim(const std::string& build, int leaseSeconds, const std::string& worker);
  enum class Written { Decided, LeaseLost };
  // The verdict of a replay, and with it what the synchronous path would have done (the score
  // stored, or the seed used up by a refusal), in one transaction; the answer the submission
  // gets is what that path would have answered. LeaseLost: another worker holds it now, or it
  // was decided meanwhile; nothing was written.
  Written decide(const Job& job, const online::Verdict& verdict, const std::string& worker);
  // No verdict (the worker was lost): the run goes back to the queue after `delayMs`.
  void release(const Job& job, int delayMs);

 private:
  Db& db_;
};

// A replay worker host: two claimers for each of its `workers` replay processes of `exe`, on the
// database at `url`, until SIGTERM or SIGINT. Its verdicts are for runs of this build only.
struct QueueWorkerConfig {
  std::string url, exe, resources;
  int workers = 1;
  int leaseSeconds = 90;
  int replayNice = 10;  // the replay processes' niceness above the host's own
  Db::Timeouts timeouts;
};
int queueWorkerMain(const QueueWorkerConfig& config);

}  // namespace board
