/*
 * Takes a run from submission to storage. admit() makes the checks that need no replay and fills a
 * VerifiedRun; submit() then replays the run, adds the frame count and stores it. NoVerdict has
 * two meanings: from admit() it is the go-ahead, from submit() it says the run could not be
 * judged. issueSeed() hands out the tickets whose seeds admit() later looks for on boards that
 * need them.
 */
#include "Submissions.h"

#include "Log.h"
#include "online/RunCheck.h"
#include "Workers.h"
#include "online/Sign.h"

namespace board {

namespace {

class DbStore final : public SubmissionStore {
 public:
  explicit DbStore(Db& db) : db_(db) {}
  std::optional<Submitted> findSubmission(int board, int64_t player, const std::string& clientId) override {
    return db_.findSubmission(board, player, clientId);
  }
  bool runStored(const std::string& hash) override { return db_.runStored(hash); }
  long storedToday(int64_t player) override { return db_.storedToday(player); }
  bool hasSeed(int64_t player, uint64_t seed) override { return db_.hasSeed(player, seed); }
  void useSeed(int64_t player, uint64_t seed) override { db_.useSeed(player, seed); }
  std::optional<int64_t> issueSeed(int64_t player, int64_t seed, int lifeSeconds, int keep) override {
    return db_.issueSeed(player, seed, lifeSeconds, keep);
  }
  StoreResult store(const VerifiedRun& run) override { return db_.store(run); }

 private:
  Db& db_;
};

class WorkerChecker final : public RunChecker {
 public:
  explicit WorkerChecker(Workers& w) : w_(w) {}
  online::Verdict replay(const online::RunRecord& run, long score) override { return w_.replay(run, score); }

 private:
  Workers& w_;
};

}  // namespace

// A replay that ended at another score, or a refusal without a reason, gets the general text.
std::string refusalReason(const online::Verdict& v) {
  return v.kind == online::Verdict::Kind::Refused && !v.reason.empty() ? "the run does not replay: " + v.reason
                                                                       : "the run does not replay to the score it claims";
}

// The adapters keep a reference, so the database and the workers must outlive what these two
// return.
std::unique_ptr<SubmissionStore> storeOn(Db& db) { return std::make_unique<DbStore>(db); }
std::unique_ptr<RunChecker> checkerOn(Workers& workers) { return std::make_unique<WorkerChecker>(workers); }

// Submissions and seed tickets have a limiter each, with equal rates, so using up one leaves the
// other untouched. Both read rules_ rather than the moved-from parameter, which needs rules_ to
// stay declared before them.
Submissions::Submissions(SubmissionStore& store, RunChecker& checker, SubmissionRules rules, DailySeeds* daily)
    : store_(store), checker_(checker), rules_(std::move(rules)), daily_(daily), submits_(rules_.perMinute, rules_.burst),
      seeds_(rules_.perMinute, rules_.burst) {}

Outcome Submissions::admit(int boardNo, const std::string& boardName, int64_t player, const std::string& clientId,
                           long score, const online::RunRecord& run, VerifiedRun* admitted) {
  Outcome out;
  auto end = [&out](Outcome::Kind k) {
    out.kind = k;
    return out;
  };
  // A resend of a stored submission is acknowledged again without another replay.
  if (auto before = store_.findSubmission(boardNo, player, clientId)) {
    out.submitted = *before;
    return end(Outcome::Resent);
  }
  // This comes after the lookup above, so resending a stored submission costs no token; each later
  // outcome costs one.
  if (!submits_.allow(std::to_string(player))) return end(Outcome::TooMany);
  if (run.build != rules_.build) return end(Outcome::UnknownBuild);
  // A daily board takes runs of its own day only; a daily's run (played by the daily's rules)
  // goes nowhere else.
  if (needsTicket(boardName) ? run.daily.has_value() : !daily_ || !daily_->accepts(boardName, run))
    return end(Outcome::NotDaily);
  VerifiedRun v;
  v.board = boardNo;
  v.player = player;
  v.clientId = clientId;
  v.score = score;
  v.build = run.build;
  v.seed = run.seed;
  v.canonical = online::canonicalRun(run);
  // The hash is of the canonical text, so the same run sent with other JSON spacing or key order
  // is still found as a duplicate.
  v.hash = online::runHash(v.canonical);
  v.ticketed = needsTicket(boardName);
  if (store_.runStored(v.hash)) return end(Outcome::DuplicateRun);
  // The new record counts towards the day: with the default 16777216 bytes and 16777000 stored, a
  // record of 216 bytes fits and one of 217 is refused.
  if (store_.storedToday(player) + static_cast<long>(v.canonical.size()) > rules_.bytesPerDay)
    return end(Outcome::OverQuota);
  // This looks at the seed without using it up.
  if (v.ticketed && !store_.hasSeed(player, run.seed)) return end(Outcome::UnknownSeed);
  *admitted = std::move(v);
  return end(Outcome::NoVerdict);
}

Outcome Submissions::submit(int boardNo, const std::string& boardName, int64_t player, const std::string& clientId,
                            long score, const online::RunRecord& run) {
  VerifiedRun v;
  Outcome out = admit(boardNo, boardName, player, clientId, score, run, &v);
  if (out.kind != Outcome::NoVerdict) return out;
  auto end = [&out](Outcome::Kind k) {
    out.kind = k;
    return out;
  };
  out.verdict = checker_.replay(run, score);
  // Failed says nothing about the run, so the seed is not used up here and nothing is stored: the
  // player can send the same run again.
  if (out.verdict.kind == online::Verdict::Kind::Failed) return end(Outcome::NoVerdict);
  if (!out.verdict.confirms(score)) {
    if (v.ticketed) store_.useSeed(player, run.seed);  // a refusal uses the seed up too
    out.reason = refusalReason(out.verdict);
    return end(Outcome::NotVerified);
  }
  v.frames = out.verdict.frames;
  // The replay takes time, and another request may have stored this run or used its seed
  // meanwhile. The store's answer therefore decides the outcome, even where admit() found nothing
  // against the run.
  StoreResult r = store_.store(v);
  out.submitted = r.submitted;
  switch (r.kind) {
    case StoreResult::Stored: return end(Outcome::Stored);
    case StoreResult::Resent: return end(Outcome::Resent);
    case StoreResult::DuplicateRun: return end(Outcome::DuplicateRun);
    case StoreResult::UnknownSeed: return end(Outcome::UnknownSeed);
  }
  return end(Outcome::NoVerdict);
}

std::optional<SeedTicket> Submissions::issueSeed(int64_t player) {
  // The token is taken once a ticket, outside the loop, so drawing again costs the player nothing.
  if (!seeds_.allow(std::to_string(player))) return std::nullopt;
  for (;;) {  // a seed this player holds already is drawn again
    // The remainder lies in 0 to 2147483646, so the seed lies in 1 to 2147483647: never zero, and
    // within a signed 32-bit integer.
    const int64_t seed = 1 + static_cast<int64_t>(std::stoull(online::randomHex(4), nullptr, 16) % 2147483647ull);
    if (auto expires = store_.issueSeed(player, seed, rules_.seedLifeSeconds, rules_.seedsHeld))
      return SeedTicket{seed, *expires};
  }
}

}  // namespace board
