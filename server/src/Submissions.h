#pragma once
// The submit flow of the service, apart from HTTP: a signed player's run and claimed score in,
// a typed outcome out. Its storage and its replays come through two small faces, so the flow
// runs in a unit test without a database or workers.
#include <cstdint>
#include <optional>
#include <string>

#include "Daily.h"
#include "Db.h"
#include "Limits.h"
#include "online/Run.h"
#include "online/Verdict.h"

namespace board {

class Workers;

// What the flow needs from storage (the service's is the database).
class SubmissionStore {
 public:
  virtual ~SubmissionStore() = default;
  virtual std::optional<Submitted> findSubmission(int board, int64_t player, const std::string& clientId) = 0;
  virtual bool runStored(const std::string& hash) = 0;
  virtual long storedToday(int64_t player) = 0;
  virtual bool hasSeed(int64_t player, uint64_t seed) = 0;
  virtual void useSeed(int64_t player, uint64_t seed) = 0;
  virtual std::optional<int64_t> issueSeed(int64_t player, int64_t seed, int lifeSeconds, int keep) = 0;
  virtual StoreResult store(const VerifiedRun& run) = 0;
};

// What the flow needs to check a run (the service's are the replay workers).
class RunChecker {
 public:
  virtual ~RunChecker() = default;
  virtual online::Verdict replay(const online::RunRecord& run, long score) = 0;
};

// The faces over the service's own database and workers.
std::unique_ptr<SubmissionStore> storeOn(Db& db);
std::unique_ptr<RunChecker> checkerOn(Workers& workers);

struct SubmissionRules {
  std::string build;                    // the build whose runs this service replays
  double perMinute = 30, burst = 10;    // submissions (and seed tickets) per player
  long bytesPerDay = 16L << 20;         // run records a player may store in a day
  int seedLifeSeconds = 24 * 3600;
  int seedsHeld = 5;                    // unused tickets a player holds; a new one drops the oldest
};

// How a submission ends.
struct Outcome {
  enum Kind {
    Stored,        // replayed, verified and stored (newly)
    Resent,        // this submission (player, client id) was stored before
    TooMany,       // the player's rate is used up
    OverQuota,     // the player stored as much as a day allows
    UnknownBuild,  // a run of another build
    DuplicateRun,  // this run is stored already (under any player)
    UnknownSeed,   // the run's seed was not issued to this player, or is used or expired
    NotDaily,      // a daily board and a run that is not of its day, seed and pool (or a daily's run elsewhere)
    NotVerified,   // the replay does not reach the claimed score (or cannot be replayed)
    NoVerdict      // no worker could replay it now: the run is not at fault
  } kind = NoVerdict;
  Submitted submitted;  // for Stored and Resent
  std::string reason;   // for NotVerified: why, never the score a replay reached
  online::Verdict verdict;  // the replay's, when there was one
};

// Why a run that does not confirm its score is refused (never the score a replay reached).
std::string refusalReason(const online::Verdict& v);

// A seed ticket, or nothing when the player's rate is used up.
struct SeedTicket {
  int64_t seed = 0, expires = 0;
};

class Submissions {
 public:
  // `daily` rules the daily boards (without it, they take no run).
  Submissions(SubmissionStore& store, RunChecker& checker, SubmissionRules rules, DailySeeds* daily = nullptr);
  // A verified score from `player` (already authenticated) on board `boardNo` named
  // `boardName`; `run` is the checked record (see RunCheck.h).
  Outcome submit(int boardNo, const std::string& boardName, int64_t player, const std::string& clientId, long score,
                 const online::RunRecord& run);
  // The checks before the replay, for a queue that replays later: NoVerdict with `*admitted`
  // filled when the run is to be replayed (its frames still unknown), else the outcome.
  Outcome admit(int boardNo, const std::string& boardName, int64_t player, const std::string& clientId, long score,
                const online::RunRecord& run, VerifiedRun* admitted);
  std::optional<SeedTicket> issueSeed(int64_t player);
  // Rate buckets shared with the other copies of the service (see RateLimiter::share).
  template <typename Make>
  void shareLimits(Make make) {
    submits_.share(make("submits"));
    seeds_.share(make("seeds"));
  }
  // Boards whose runs need a seed ticket: all but the daily ones (their seed is the day's).
  static bool needsTicket(const std::string& boardName) { return !isDailyBoard(boardName); }

 private:
  SubmissionStore& store_;
  RunChecker& checker_;
  SubmissionRules rules_;
  DailySeeds* daily_;
  RateLimiter submits_, seeds_;
};

}  // namespace board
