#include "Queue.h"

#include <signal.h>
#include <unistd.h>

#include <pqxx/pqxx>
#include <thread>
#include <vector>

#include "Api.h"
#include "DbWork.h"
#include "Log.h"
#include "Submissions.h"
#include "Workers.h"
#include "online/Run.h"
#include "online/Sign.h"

namespace board {

namespace {

// The queue's writes are guarded by the lease they check, so a commit whose outcome was lost
// with its connection is safe to try again: a few times, whatever the service's timeouts say.
template <typename Fn>
auto inWork(Db& db, Fn fn) {
  return withWork(db, std::move(fn), 3);
}
template <typename Fn>
auto inRead(Db& db, Fn fn) {
  return withRead(db, std::move(fn), 2);
}


}  // namespace

std::optional<int64_t> Queue::queued(int64_t player, const std::string& clientId) {
  return inRead(db_, [&](pqxx::nontransaction& w) -> std::optional<int64_t> {
    auto r = w.exec_params("SELECT id FROM queued_submissions WHERE player_id = $1 AND client_id = $2", player, clientId);
    if (r.empty()) return std::nullopt;
    return r[0][0].as<int64_t>();
  });
}

int64_t Queue::enqueue(const VerifiedRun& v) {
  return inWork(db_, [&](pqxx::work& w) {
    // A resend racing its first send finds the entry the first one made.
    auto r = w.exec_params(
        "INSERT INTO queued_submissions (board_id, player_id, client_id, score, build, ticketed, run, run_hash) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (player_id, client_id) DO NOTHING RETURNING id",
        v.board, v.player, v.clientId, v.score, v.build, v.ticketed, v.canonical, v.hash);
    if (!r.empty()) return r[0][0].as<int64_t>();
    return w.exec_params("SELECT id FROM queued_submissions WHERE player_id = $1 AND client_id = $2", v.player,
                         v.clientId)[0][0].as<int64_t>();
  });
}

std::optional<Queue::Status> Queue::status(int64_t id, int64_t player) {
  return inRead(db_, [&](pqxx::nontransaction& w) -> std::optional<Status> {
    auto r = w.exec_params("SELECT answer_status, answer FROM queued_submissions WHERE id = $1 AND player_id = $2", id,
                           player);
    if (r.empty()) return std::nullopt;
    Status s;
    if (r[0][0].is_null()) return s;
    s.pending = false;
    s.status = r[0][0].as<int>();
    s.body = r[0][1].as<std::string>();
    return s;
  });
}

void Queue::forgetDecidedOlderThan(int seconds) {
  inWork(db_, [&](pqxx::work& w) {
    w.exec_params("DELETE FROM queued_submissions WHERE answer_status IS NOT NULL "
                  "AND decided_at < now() - make_interval(secs => $1)",
                  seconds);
    return 0;
  });
}

std::optional<Queue::Job> Queue::claim(const std::string& build, int leaseSeconds, const std::string& worker) {
  const std::string token = online::randomHex(16);
  return inRead(db_, [&](pqxx::nontransaction& w) -> std::optional<Job> {
    // One statement: the row is locked while it is leased, and a row another claim holds is
    // skipped, not waited for.
    auto r = w.exec_params(
        "UPDATE queued_submissions SET lease_token = $2, lease_until = now() + make_interval(secs => $3), "
        "attempts = attempts + 1, leased_by = $4 "
        "WHERE id = (SELECT id FROM queued_submissions WHERE answer_status IS NULL AND build = $1 "
        "AND (lease_until IS NULL OR lease_until < now()) ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) "
        "RETURNING id, attempts, board_id, player_id, client_id, score, build, ticketed, run, run_hash",
        build, token, leaseSeconds, worker);
    if (r.empty()) return std::nullopt;
    Job j;
    j.id = r[0][0].as<int64_t>();
    j.token = token;
    j.attempts = r[0][1].as<int>();
    VerifiedRun& v = j.run;
    v.board = r[0][2].as<int>();
    v.player = r[0][3].as<int64_t>();
    v.clientId = r[0][4].as<std::string>();
    v.score = r[0][5].as<long>();
    v.build = r[0][6].as<std::string>();
    v.ticketed = r[0][7].as<bool>();
    v.canonical = r[0][8].as<std::string>();
    v.hash = r[0][9].as<std::string>();
    return j;
  });
}

Queue::Written Queue::decide(const Job& job, const online::Verdict& verdict, const std::string& worker) {
  return inWork(db_, [&](pqxx::work& w) {
    // Under the lease, or nothing: a worker whose lease ran out and was taken over (or whose
    // run was decided meanwhile) writes no second verdict.
    auto mine = w.exec_params(
        "SELECT 1 FROM queued_submissions WHERE id = $1 AND lease_token = $2 AND answer_status IS NULL FOR UPDATE",
        job.id, job.token);
    if (mine.empty()) return Written::LeaseLost;
    VerifiedRun v = job.run;
    Outcome o;
    o.verdict = verdict;
    if (!verdict.confirms(v.score)) {
      // A refusal uses the seed up, as the synchronous path does.
      std::string why;
      auto run = online::runFromJson(nlohmann::json::parse(v.canonical, nullptr, false), &why);
      if (v.ticketed && run)
        w.exec_params("DELETE FROM seed_tickets WHERE player_id = $1 AND seed = $2", v.player,
                      static_cast<int64_t>(run->seed));
      o.kind = Outcome::NotVerified;
      o.reason = refusalReason(verdict);
    } else {
      v.frames = verdict.frames;
      if (auto run = online::runFromJson(nlohmann::json::parse(v.canonical, nullptr, false), nullptr)) v.seed = run->seed;
      const StoreResult r = Db::storeIn(w, v);
      o.submitted = r.submitted;
      switch (r.kind) {
        case StoreResult::Stored: o.kind = Outcome::Stored; break;
        case StoreResult::Resent: o.kind = Outcome::Resent; break;
        case StoreResult::DuplicateRun: o.kind = Outcome::DuplicateRun; break;
        case StoreResult::UnknownSeed: o.kind = Outcome::UnknownSeed; break;
      }
    }
    const http::Response a = outcomeAnswer(o);
    w.exec_params(
        "UPDATE queued_submissions SET answer_status = $2, answer = $3, verdicts = verdicts + 1, decided_at = now(), "
        "decided_by = $4, lease_token = NULL, lease_until = NULL WHERE id = $1",
        job.id, a.status, a.body, worker);
    return Written::Decided;
  });
}

void Queue::release(const Job& job, int delayMs) {
  inWork(db_, [&](pqxx::work& w) {
    w.exec_params(
        "UPDATE queued_submissions SET lease_token = NULL, lease_until = now() + make_interval(secs => $3 / 1000.0) "
        "WHERE id = $1 AND lease_token = $2 AND answer_status IS NULL",
        job.id, job.token, delayMs);
    return 0;
  });
}

namespace {

std::atomic<bool> stopWorkers{false};

std::string hostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return std::string(host) + ":" + std::to_string(getpid());
}

}  // namespace

int queueWorkerMain(const QueueWorkerConfig& cfg) {
  // SIGTERM and SIGINT: each claimer finishes the run it holds, then the host ends.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  Db db(cfg.url, 2 * cfg.workers + 1, cfg.timeouts);
  try {
    db.migrate();
  } catch (const std::exception& e) {
    log("error", "cannot prepare the database", {{"what", e.what()}});
    return 1;
  }
  Workers pool(cfg.exe, cfg.resources, cfg.workers, cfg.replayNice);
  Queue queue(db);
  const std::string me = hostName(), build = online::buildId();
  std::atomic<long> decided{0};
  std::vector<std::thread> claimers;
  // Two claimers a replay process: while one replays, the other writes its verdict and claims
  // the next run, so the replay processes do not wait for the database.
  for (int i = 0; i < 2 * cfg.workers; ++i)
    claimers.emplace_back([&] {
      int idleMs = 10;
      while (!stopWorkers) {
        std::optional<Queue::Job> job;
        try {
          job = queue.claim(build, cfg.leaseSeconds, me);
        } catch (const std::exception& e) {
          log("error", "cannot claim a run", {{"what", e.what()}});
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          continue;
        }
        if (!job) {  // nothing waiting: look again soon, a little later each time
          std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
          idleMs = std::min(100, idleMs * 2);
          continue;
        }
        idleMs = 10;
        std::string why;
        auto run = online::runFromJson(nlohmann::json::parse(job->run.canonical, nullptr, false), &why);
        online::Verdict v = run ? pool.replay(*run, job->run.score) : online::Verdict::refused(why);
        try {
          if (v.kind == online::Verdict::Kind::Failed && job->attempts < 5) {
            queue.release(*job, 1000);  // no verdict: the run is not at fault; again later
            continue;
          }
          if (queue.decide(*job, v, me) == Queue::Written::Decided)
            ++decided;
          else
            log("info", "a run's lease ran out before its verdict; another worker decides it", {{"entry", job->id}});
        } catch (const std::exception& e) {
          // The lease runs out and the run goes to the next claim.
          log("error", "cannot write a verdict", {{"entry", job->id}, {"what", e.what()}});
        }
      }
    });
  std::thread stopper([stopSignals] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    log("info", "stopping", {{"signal", sig}});
    stopWorkers = true;
  });
  stopper.detach();
  log("info", "replay worker host up", {{"host", me}, {"workers", cfg.workers}, {"leaseSeconds", cfg.leaseSeconds},
                                         {"build", build}});
  for (auto& t : claimers) t.join();
  log("info", "stopped", {{"decided", decided.load()}});
  return 0;
}

}  // namespace board
