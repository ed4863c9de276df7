/*
 * Keeps players, seed tickets, runs and scores in PostgreSQL, through a bounded pool of
 * connections watched by one thread. A query method hands a lambda to withRead or withWork;
 * lease() gives out a connection, the Lease's destructor takes it back, and watch() cuts one held
 * too long. m_ guards the pool, the lease deadlines, the stop flag and the cache of board ids. A
 * player's best score lives in best_scores and the number of players at each score in
 * score_counts; ranks are summed from the counters, so both tables must change in the same
 * transaction. migrate() and probe() open connections outside the pool.
 */
#include "Db.h"

#include <sys/socket.h>

#include <pqxx/pqxx>

#include "DbWork.h"
#include "Log.h"
#include "Migrations.h"

namespace board {

// Nothing is connected here: `connections` is only the pool's upper limit, and lease() opens each
// one when it is first needed.
Db::Db(std::string url, int connections, Timeouts timeouts)
    : url_(std::move(url)), timeouts_(timeouts), size_(connections), watchdog_([this] { watch(); }) {}

Db::~Db() {
  {
    // watch() holds m_ from its test of stopping_ until it waits, so a flag set under the lock
    // cannot slip between the two and leave the notification unheard.
    std::lock_guard<std::mutex> lock(m_);
    stopping_ = true;
  }
  watchCv_.notify_all();
  // The thread uses m_ and leased_, so it must end before the members go. Leases must be gone by
  // then too: their destructor locks the pool's mutex.
  watchdog_.join();
}

// Looks at the deadlines about every 250 ms, so a late lease is cut up to that much after its
// time. m_ stays held during the pass: a Lease must take it to leave leased_, so no connection is
// freed while its socket is being read here.
void Db::watch() {
  std::unique_lock<std::mutex> lock(m_);
  while (!stopping_) {
    watchCv_.wait_for(lock, std::chrono::milliseconds(250));
    const auto now = std::chrono::steady_clock::now();
    for (auto& [c, due] : leased_) {
      if (now < due) continue;
      // The call under way fails at once (the socket stays open until its lease closes it).
      if (int fd = c->sock(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
      // Moved a day ahead so the next passes do not cut and log the same lease again; the entry
      // itself goes when the lease ends.
      due = now + std::chrono::hours(24);
      log("error", "a database call outlived its time; its connection is cut", {{"limitMs", leaseLimit().count()}});
    }
  }
}

namespace {

// The connection string with the timeouts added: a connect timeout, and the session's
// statement, lock and idle-transaction timeouts as its options (set as the session starts,
// with no statement of their own). A URL takes them as parameters, the key=value form as more
// pairs; a connect timeout the operator gave stays.
std::string withTimeouts(const std::string& url, const Db::Timeouts& t) {
  const bool isUrl = url.rfind("postgres://", 0) == 0 || url.rfind("postgresql://", 0) == 0;
  const std::string space = isUrl ? "%20" : " ", eq = isUrl ? "%3D" : "=";
  std::string options = "-c" + space + "statement_timeout" + eq + std::to_string(t.statementMs) + space + "-c" + space +
                        "lock_timeout" + eq + std::to_string(t.lockMs) + space + "-c" + space +
                        "idle_in_transaction_session_timeout" + eq + std::to_string(t.idleInTransactionMs);
  std::string out = url;
  // Looks for "?" in `out` rather than `url`, so the second parameter sees the one the first call
  // added and is joined with "&".
  auto add = [&](const std::string& key, const std::string& value) {
    if (isUrl)
      out += (out.find('?') == std::string::npos ? "?" : "&") + key + "=" + value;
    else
      out += " " + key + "='" + value + "'";
  };
  if (url.find("connect_timeout") == std::string::npos) add("connect_timeout", std::to_string(t.connectSeconds));
  // Options given by the operator are kept whole, and then none of the three session timeouts is
  // added.
  if (url.find("options") == std::string::npos) add("options", options);
  return out;
}

}  // namespace

// Throws when the connection cannot be opened. It leaves out_ alone: lease() does the counting,
// and the connections of migrate() and probe() are not counted.
std::unique_ptr<pqxx::connection> Db::connect() {
  return std::make_unique<pqxx::connection>(withTimeouts(url_, timeouts_));
}

// Idle connections are used before new ones are opened, so idle and leased together never exceed
// size_. With a size of 4 and four leases out, a fifth caller blocks here, with no time limit of
// its own, until one comes back.
Db::Lease Db::lease() {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [this] { return !idle_.empty() || out_ < size_; });
  // The place is claimed before the lock is let go for connecting; otherwise several callers could
  // see the same free place and open too many.
  ++out_;
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    // The deadline covers the whole lease, not one statement: 2 * 5000 + 1000 = 11000 ms with the
    // default timeouts.
    leased_[c.get()] = std::chrono::steady_clock::now() + leaseLimit();
    return Lease{this, std::move(c)};
  }
  // Connecting can take seconds. Under the lock it would hold up every other lease, every return
  // and the watchdog.
  lock.unlock();
  try {
    auto c = connect();
    std::lock_guard<std::mutex> relock(m_);
    leased_[c.get()] = std::chrono::steady_clock::now() + leaseLimit();
    return Lease{this, std::move(c)};
  } catch (...) {
    // No Lease exists yet whose destructor would give the place back, so it is done by hand and
    // one waiter is woken to try in its turn.
    std::lock_guard<std::mutex> relock(m_);
    --out_;
    cv_.notify_one();
    throw;
  }
}

// The connections are moved out under the lock and closed when `gone` goes at the end, after the
// lock is released. Leased connections are not touched.
void Db::dropIdle() {
  std::vector<std::unique_ptr<pqxx::connection>> gone;
  {
    std::lock_guard<std::mutex> lock(m_);
    gone.swap(idle_);
  }
  cv_.notify_all();
}

// Gives the place back whether or not the connection is kept. One that is not put in idle_ is
// closed when the member `c` is destroyed, after the lock is released.
Db::Lease::~Lease() {
  if (!db) return;
  std::lock_guard<std::mutex> lock(db->m_);
  --db->out_;
  // Must come before the move, which empties `c`, and before the connection is freed, or watch()
  // would follow a dangling pointer.
  if (c) db->leased_.erase(c.get());
  if (c && !broken && c->is_open()) db->idle_.push_back(std::move(c));
  db->cv_.notify_one();
}

namespace {

long asLong(const pqxx::field& f) { return f.is_null() ? 0 : f.as<long>(); }
// The best scores are read with LEFT JOIN or a subquery on submissions, so a best without a stored
// run arrives as NULL and becomes an empty id.
std::string runId(const pqxx::field& f) { return f.is_null() ? std::string() : f.as<std::string>(); }

}  // namespace

// Each migration commits by itself: when one fails, those before it stay, and the next start goes
// on from the failed one.
void Db::migrate() {
  // A connection of its own, without the timeouts: a migration may take its time, and a
  // service starting beside another waits for the other's migrations.
  auto own = connect();
  pqxx::connection& c = *own;
  pqxx::nontransaction(c).exec("SET statement_timeout = 0; SET lock_timeout = 0");
  // Everything under the lock, the bookkeeping table's creation included: two services starting
  // together on an empty database would otherwise race on it, and one would fail.
  pqxx::nontransaction(c).exec("SELECT pg_advisory_lock(7151)");
  // The advisory lock belongs to the session, not to a transaction, so it outlasts each commit
  // below and has to be released on both ways out.
  try {
    {
      pqxx::work w(c);
      w.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version integer PRIMARY KEY, file text NOT NULL, "
             "applied_at timestamptz NOT NULL DEFAULT now())");
      w.commit();
    }
    for (const Migration& m : migrations()) {
      pqxx::work w(c);
      // Leaving by `continue` drops the transaction uncommitted; it has only read. The lock keeps
      // another service from applying the version after this test.
      if (!w.exec_params("SELECT 1 FROM schema_migrations WHERE version = $1", m.version).empty()) continue;
      // The script and its bookkeeping row commit together, so a failure leaves neither. A script
      // therefore cannot hold statements PostgreSQL refuses inside a transaction, such as CREATE
      // INDEX CONCURRENTLY.
      w.exec(m.sql);
      w.exec_params("INSERT INTO schema_migrations (version, file) VALUES ($1, $2)", m.version, std::string(m.file));
      w.commit();
      log("info", "migration applied", {{"version", m.version}, {"file", m.file}});
    }
  } catch (...) {
    // A failing unlock, on a lost connection for instance, must not replace the first error; the
    // end of the session releases the lock anyway.
    try {
      pqxx::nontransaction(c).exec("SELECT pg_advisory_unlock(7151)");
    } catch (...) {
    }
    throw;
  }
  pqxx::nontransaction(c).exec("SELECT pg_advisory_unlock(7151)");
}

// Goes through the pool, so unlike probe() it also waits when every connection is leased.
bool Db::healthy() {
  try {
    return withRead(*this, [](pqxx::nontransaction& w) { return w.exec("SELECT 1").size() == 1; });
  } catch (const std::exception&) {
    return false;
  }
}

// Calls take turns on probe_, which stays open from one call to the next. Errors are not thrown
// but told in `why`, with the flags reached so far.
DbHealth Db::probe(const std::optional<std::string>& queueBuild) {
  std::lock_guard<std::mutex> lock(probeM_);
  DbHealth h;
  try {
    if (!probe_ || !probe_->is_open()) probe_ = connect();
    h.reachable = true;
    pqxx::work w(*probe_);
    w.exec("INSERT INTO service_health (id, checked_at) VALUES (1, now()) "
           "ON CONFLICT (id) DO UPDATE SET checked_at = now()");
    if (queueBuild) {  // by the waiting runs' index: the oldest entry of the build
      auto r = w.exec_params("SELECT extract(epoch FROM now() - queued_at)::float8 FROM queued_submissions "
                             "WHERE build = $1 AND answer_status IS NULL ORDER BY id LIMIT 1",
                             *queueBuild);
      // now() is the moment the transaction began, so a run queued just after it would give a
      // negative age; that counts as 0.
      if (!r.empty()) h.oldestPendingSeconds = std::max(0.0, r[0][0].as<double>());
    }
    w.commit();
    // Set only after the commit: a database that answers but refuses writes stays reachable and
    // not writable.
    h.writable = true;
  } catch (const pqxx::broken_connection& e) {
    // Only a lost connection is thrown away, for the next probe to open another. After other
    // errors the transaction is rolled back and the connection kept. This handler must stand
    // before the general one, which would catch it too.
    probe_.reset();
    h.why = e.what();
  } catch (const std::exception& e) {
    h.why = e.what();
  }
  return h;
}

std::string Db::dataDirectory() {
  try {
    return withRead(*this, [](pqxx::nontransaction& w) {
      // pg_settings leaves the row out for a role that may not see it, where SHOW would raise an
      // error.
      auto r = w.exec("SELECT setting FROM pg_settings WHERE name = 'data_directory'");
      return r.empty() || r[0][0].is_null() ? std::string() : r[0][0].as<std::string>();
    });
  } catch (const std::exception&) {
    return {};
  }
}

namespace {

// Which unique index a refused insert ran into.
bool violates(const pqxx::unique_violation& e, const char* constraint) {
  // PostgreSQL's message quotes the name of the constraint, so a migration that renames an index
  // must change the text given here as well.
  return std::string(e.what()).find(constraint) != std::string::npos;
}

}  // namespace

// The two clashes arrive differently: a taken public id is absorbed by ON CONFLICT and shows as no
// row inserted, while a taken name key is outside that clause and raises unique_violation.
NameResult Db::createPlayer(const std::string& publicId, const std::string& name, const std::string& nameKey) {
  try {
    return withWork(*this, [&](pqxx::work& w) {
      auto r = w.exec_params(
          "INSERT INTO players (public_id, name, name_key) VALUES ($1, $2, $3) ON CONFLICT (public_id) DO NOTHING",
          publicId, name, nameKey);
      return r.affected_rows() == 1 ? NameResult::Done : NameResult::IdTaken;
    });
  } catch (const pqxx::unique_violation& e) {
    if (violates(e, "players_by_name_key")) return NameResult::NameTaken;
    throw;
  }
}

std::optional<int64_t> Db::playerId(const std::string& publicId) {
  return withRead(*this, [&](pqxx::nontransaction& w) -> std::optional<int64_t> {
    auto r = w.exec_params("SELECT id FROM players WHERE public_id = $1", publicId);
    if (r.empty()) return std::nullopt;
    return r[0][0].as<int64_t>();
  });
}

// A player may keep the same name key, since a row does not clash with itself. `player` must
// exist: an unknown id changes no row and still gives Done.
NameResult Db::rename(int64_t player, const std::string& name, const std::string& nameKey) {
  try {
    return withWork(*this, [&](pqxx::work& w) {
      w.exec_params("UPDATE players SET name = $2, name_key = $3 WHERE id = $1", player, name, nameKey);
      return NameResult::Done;
    });
  } catch (const pqxx::unique_violation& e) {
    if (violates(e, "players_by_name_key")) return NameResult::NameTaken;
    throw;
  }
}

// The insert and the trimming are one transaction. With `keep` 3 and five tickets held, OFFSET 3
// passes over the three newest and the two oldest are deleted.
std::optional<int64_t> Db::issueSeed(int64_t player, int64_t seed, int lifeSeconds, int keep) {
  return withWork(*this, [&](pqxx::work& w) -> std::optional<int64_t> {
    auto r = w.exec_params(
        "INSERT INTO seed_tickets (player_id, seed, expires_at) VALUES ($1, $2, now() + make_interval(secs => $3)) "
        "ON CONFLICT DO NOTHING RETURNING extract(epoch FROM expires_at)::bigint",
        player, seed, lifeSeconds);
    if (r.empty()) return std::nullopt;
    // A player holds a few unused tickets: the oldest beyond them go.
    w.exec_params(
        "DELETE FROM seed_tickets WHERE player_id = $1 AND seed IN (SELECT seed FROM seed_tickets WHERE player_id = $1 "
        "ORDER BY issued_at DESC, seed OFFSET $2)",
        player, keep);
    return r[0][0].as<int64_t>();
  });
}

bool Db::hasSeed(int64_t player, uint64_t seed) {
  // Decided on the unsigned value, before the cast: a huge seed could turn negative as int64_t.
  // Seeds outside 1 to 2147483647 get their answer without a query.
  if (seed < 1 || seed > 2147483647) return false;
  return withRead(*this, [&](pqxx::nontransaction& w) {
    return !w.exec_params("SELECT 1 FROM seed_tickets WHERE player_id = $1 AND seed = $2 AND expires_at > now()",
                          player, static_cast<int64_t>(seed)).empty();
  });
}

// Deleting a ticket that is already gone is no error, so a repeated call does no harm.
void Db::useSeed(int64_t player, uint64_t seed) {
  if (seed < 1 || seed > 2147483647) return;
  withWork(*this, [&](pqxx::work& w) {
    w.exec_params("DELETE FROM seed_tickets WHERE player_id = $1 AND seed = $2", player, static_cast<int64_t>(seed));
    return 0;
  });
}

void Db::forgetExpiredSeeds() {
  withWork(*this, [&](pqxx::work& w) {
    w.exec("DELETE FROM seed_tickets WHERE expires_at < now()");
    return 0;
  });
}

// An early answer only: two submissions of one run can both be told false here, and the unique
// index decides between them when storeRows inserts.
bool Db::runStored(const std::string& hash) {
  return withRead(*this, [&](pqxx::nontransaction& w) {
    return !w.exec_params("SELECT 1 FROM submissions WHERE run_hash = $1", hash).empty();
  });
}

// A sliding 24 hours, not a calendar day, measured on the record's text form rather than its size
// on disk. A player with no runs gives 0.
long Db::storedToday(int64_t player) {
  return withRead(*this, [&](pqxx::nontransaction& w) {
    auto r = w.exec_params(
        "SELECT coalesce(sum(octet_length(run::text)), 0) FROM submissions "
        "WHERE player_id = $1 AND created_at > now() - interval '1 day'",
        player);
    return asLong(r[0][0]);
  });
}

// Only found names are cached, so a board made later, such as a new day's, is seen by the next
// call. m_ is released during the query because leasing a connection locks it too, and it is not
// recursive.
std::optional<int> Db::boardId(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (auto it = boards_.find(name); it != boards_.end()) return it->second;
  }
  auto id = withRead(*this, [&](pqxx::nontransaction& w) -> std::optional<int> {
    auto r = w.exec_params("SELECT id FROM boards WHERE name = $1", name);
    if (r.empty()) return std::nullopt;
    return r[0][0].as<int>();
  });
  // Boards are made by migrations and never removed: a known one is remembered.
  if (id) {
    std::lock_guard<std::mutex> lock(m_);
    boards_[name] = *id;
  }
  return id;
}

// The insert is both the test and the record, so of two equal requests arriving together only one
// sees a row inserted.
bool Db::useNonce(int64_t player, const std::string& nonce) {
  return withWork(*this, [&](pqxx::work& w) {
    return w.exec_params("INSERT INTO request_nonces (player_id, nonce) VALUES ($1, $2) ON CONFLICT DO NOTHING", player,
                         nonce).affected_rows() == 1;
  });
}

// A deleted nonce would be accepted again by useNonce, so `seconds` must cover the whole time in
// which a repeat is to be refused.
void Db::forgetNoncesOlderThan(int seconds) {
  withWork(*this, [&](pqxx::work& w) {
    w.exec_params("DELETE FROM request_nonces WHERE seen_at < now() - make_interval(secs => $1)", seconds);
    return 0;
  });
}

namespace {

// One more than the players with a strictly higher best, so ties share a rank. With one player at
// 900, two at 700 and one at 500, a score of 700 ranks 1 + 1 = 2 and 500 ranks 1 + 3 = 4.
long rankOf(pqxx::transaction_base& w, int board, long score) {
  auto r = w.exec_params("SELECT coalesce(sum(players), 0) FROM score_counts WHERE board_id = $1 AND score > $2", board,
                         score);
  return 1 + asLong(r[0][0]);
}

// One more or one fewer player at a best score. PostgreSQL checks the row an INSERT proposes
// against the table's CHECKs before ON CONFLICT applies, so only an increment inserts (its
// proposed row holds 1 player); a decrement updates the row its player is counted in.
void countScore(pqxx::transaction_base& w, int board, long score, int delta) {
  if (delta > 0) {
    w.exec_params(
        "INSERT INTO score_counts (board_id, score, players) VALUES ($1, $2, $3) "
        "ON CONFLICT (board_id, score) DO UPDATE SET players = score_counts.players + $3",
        board, score, delta);
    return;
  }
  auto r = w.exec_params("UPDATE score_counts SET players = players + $3 WHERE board_id = $1 AND score = $2", board,
                         score, delta);
  // No row means the counters and best_scores disagree; throwing keeps the change from being
  // committed. A counter that falls to 0 keeps its row, which adds nothing to the sums.
  if (r.affected_rows() != 1) throw std::runtime_error("score counter missing for a stored best score");
}

}  // namespace

// The match is on player and client id alone; `board` only chooses where the best and the rank are
// read. Without a best there, the score counts as 0.
std::optional<Submitted> Db::findSubmission(int board, int64_t player, const std::string& clientId) {
  return withWork(*this, [&](pqxx::work& w) -> std::optional<Submitted> {
    auto r = w.exec_params("SELECT 1 FROM submissions WHERE player_id = $1 AND client_id = $2", player, clientId);
    if (r.empty()) return std::nullopt;
    Submitted s;
    s.duplicate = true;
    auto b = w.exec_params("SELECT score FROM best_scores WHERE board_id = $1 AND player_id = $2", board, player);
    s.best = b.empty() ? 0 : b[0][0].as<long>();
    s.rank = rankOf(w, board, s.best);
    return s;
  });
}

namespace {
// Thrown rather than returned so that it leaves the transaction's scope and undoes the submission
// already inserted. It does not derive from std::exception, so handlers for that type let it pass.
struct TicketGone {};

// The rows of a verified run: the submission, its ticket used up, the best score and the
// counters. Throws TicketGone, or unique_violation for a run stored already.
StoreResult storeRows(pqxx::transaction_base& w, const VerifiedRun& v) {
  StoreResult out;
  Submitted& s = out.submitted;
  // Comes first because it tells a resend from a new run: a known client id returns no row. A
  // clash on the run's hash is not covered by the clause and throws. The seed travels as text to
  // numeric because a uint64_t may not fit a bigint.
  auto ins = w.exec_params(
      "INSERT INTO submissions (board_id, player_id, client_id, score, build, seed, replay_frames, run, run_hash) "
      "VALUES ($1, $2, $3, $4, $5, $6::numeric, $7, $8::jsonb, $9) ON CONFLICT (player_id, client_id) DO NOTHING "
      "RETURNING id",
      v.board, v.player, v.clientId, v.score, v.build, std::to_string(v.seed), v.frames, v.canonical, v.hash);
  // The row stays locked until the transaction ends, so two runs of one player cannot both compare
  // with the same old best. A first score has no row to lock, which is why its insert below is
  // checked.
  auto best = w.exec_params("SELECT score FROM best_scores WHERE board_id = $1 AND player_id = $2 FOR UPDATE",
                            v.board, v.player);
  // Returns before the ticket is looked at: the first sending used it up, and a resend must not be
  // refused for that.
  if (ins.empty()) {  // stored before: a resend
    out.kind = StoreResult::Resent;
    s.duplicate = true;
    s.best = best.empty() ? 0 : best[0][0].as<long>();
    s.rank = rankOf(w, v.board, s.best);
    return out;
  }
  if (v.ticketed) {
    // The delete also serves as the test: a rival transaction waits on the row, then finds it
    // gone. Expiry is not looked at here; hasSeed does that.
    auto used = w.exec_params("DELETE FROM seed_tickets WHERE player_id = $1 AND seed = $2", v.player,
                              static_cast<int64_t>(v.seed));
    if (used.affected_rows() != 1) throw TicketGone{};  // another submission used it meanwhile
  }
  const int64_t submission = ins[0][0].as<int64_t>();
  if (best.empty()) {
    auto put = w.exec_params(
        "INSERT INTO best_scores (board_id, player_id, score, submission_id) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT DO NOTHING",
        v.board, v.player, v.score, submission);
    if (put.affected_rows() != 1)  // a submission of the same player got there first: go again under its lock
      throw pqxx::serialization_failure("concurrent first score");
    // Counted only once the insert is known to have succeeded, so each player is in the counters
    // once per board.
    countScore(w, v.board, v.score, 1);
    s.newBest = true;
    s.best = v.score;
  } else {
    const long old = best[0][0].as<long>();
    s.best = old;
    // Going from 700 to 900 takes one player off the count at 700 and adds one at 900. An equal or
    // lower score is stored as a submission but leaves best and counters alone, so on a tie the
    // earlier run keeps its place.
    if (v.score > old) {
      w.exec_params(
          "UPDATE best_scores SET score = $3, submission_id = $4, achieved_at = now() "
          "WHERE board_id = $1 AND player_id = $2",
          v.board, v.player, v.score, submission);
      // Counters in score order, so two transactions never wait on each other in a ring.
      countScore(w, v.board, old, -1);
      countScore(w, v.board, v.score, 1);
      s.newBest = true;
      s.best = v.score;
    }
  }
  s.rank = rankOf(w, v.board, s.best);
  return out;
}

}  // namespace

namespace {
// A store's rows, their refusals told apart: a seed ticket gone (rolled back with it) or a run
// stored already under another entry.
template <typename Fn>
StoreResult refusalsTold(Fn storeRowsIn) {
  // Used for refusals only: its `submitted` keeps the defaults, with no best or rank filled in.
  StoreResult out;
  try {
    return storeRowsIn();
  } catch (const TicketGone&) {
    out.kind = StoreResult::UnknownSeed;
  } catch (const pqxx::unique_violation& e) {
    // A clash on another unique index is not a refusal this function knows, so it goes on to the
    // caller.
    if (!violates(e, "submissions_by_run")) throw;
    out.kind = StoreResult::DuplicateRun;
  }
  return out;
}
}  // namespace

StoreResult Db::store(const VerifiedRun& v) {
  // refusalsTold must stay outside withWork: caught inside the lambda, a refusal would become a
  // normal return and the half-done rows could be committed.
  return refusalsTold([&] { return withWork(*this, [&](pqxx::work& w) { return storeRows(w, v); }); });
}

StoreResult Db::storeIn(pqxx::work& w, const VerifiedRun& v) {
  return refusalsTold([&] {  // back to the savepoint on a refusal
    // In PostgreSQL a failed statement spoils the whole transaction until a rollback; the
    // savepoint limits that to these rows. Without its commit, `sub` rolls back as it is
    // destroyed, before the refusal is caught.
    pqxx::subtransaction sub(w, "store");
    StoreResult out = storeRows(sub, v);
    sub.commit();
    return out;
  });
}

std::vector<Entry> Db::top(int board, int n, std::optional<int64_t> you) {
  return withRead(*this, [&](pqxx::nontransaction& w) {
    auto r = w.exec_params(
        "SELECT b.score, p.name, b.player_id, s.run_hash FROM best_scores b JOIN players p ON p.id = b.player_id "
        "LEFT JOIN submissions s ON s.id = b.submission_id "
        "WHERE b.board_id = $1 ORDER BY b.score DESC, b.submission_id LIMIT $2",
        board, n);
    std::vector<Entry> out;
    // The list starts at the top, so the index is the number of entries ahead: 900, 700, 700, 500
    // get ranks 1, 2, 2, 4, as rankOf would give. Equal scores are listed with the earlier
    // submission first.
    long rank = 0, prevScore = -1;
    for (size_t i = 0; i < r.size(); ++i) {
      long score = r[i][0].as<long>();
      if (score != prevScore) rank = static_cast<long>(i) + 1;  // ties share a rank
      prevScore = score;
      out.push_back({rank, r[i][1].as<std::string>(), score, you && r[i][2].as<int64_t>() == *you, runId(r[i][3])});
    }
    return out;
  });
}

std::optional<Standing> Db::standing(int board, int64_t player) {
  return withRead(*this, [&](pqxx::nontransaction& w) -> std::optional<Standing> {
    auto b = w.exec_params(
        "SELECT b.score, s.run_hash FROM best_scores b LEFT JOIN submissions s ON s.id = b.submission_id "
        "WHERE b.board_id = $1 AND b.player_id = $2",
        board, player);
    if (b.empty()) return std::nullopt;
    Standing s;
    s.best = b[0][0].as<long>();
    s.run = runId(b[0][1]);
    s.rank = rankOf(w, board, s.best);
    auto n = w.exec_params("SELECT coalesce(sum(players), 0) FROM score_counts WHERE board_id = $1", board);
    s.players = asLong(n[0][0]);
    return s;
  });
}

// Best, rank and player count come from one statement and so from one snapshot; the rank follows
// the same rule as rankOf.
std::optional<Standing> Db::standingOf(int board, const std::string& publicId) {
  return withRead(*this, [&](pqxx::nontransaction& w) -> std::optional<Standing> {
    auto r = w.exec_params(
        "SELECT b.score, "
        "(SELECT coalesce(sum(players), 0) FROM score_counts WHERE board_id = $1 AND score > b.score), "
        "(SELECT coalesce(sum(players), 0) FROM score_counts WHERE board_id = $1), "
        "(SELECT run_hash FROM submissions WHERE id = b.submission_id) "
        "FROM players p LEFT JOIN best_scores b ON b.board_id = $1 AND b.player_id = p.id WHERE p.public_id = $2",
        board, publicId);
    if (r.empty()) return std::nullopt;
    Standing s;
    // The LEFT JOIN keeps a known player without a score as a row with NULLs. The Standing
    // returned then has its defaults, `players` at 0 included.
    if (r[0][0].is_null()) return s;
    s.best = r[0][0].as<long>();
    s.rank = 1 + asLong(r[0][1]);
    s.players = asLong(r[0][2]);
    s.run = runId(r[0][3]);
    return s;
  });
}

// Uses the order of top(): higher score first, then earlier submission. Take 900 (run 1), 700 (run
// 2), 700 (run 5, the player), 700 (run 7) and 500 (run 3), with n = 2: above come runs 2 and 1,
// below 7 and 3, and the ranks read 1, 2, 2, 2, 5. A player without a score gets an empty list.
std::vector<Entry> Db::around(int board, int64_t player, int n) {
  return withWork(*this, [&](pqxx::work& w) {
    std::vector<Entry> out;
    auto me = w.exec_params(
        "SELECT b.score, b.submission_id, p.name, s.run_hash FROM best_scores b JOIN players p ON p.id = b.player_id "
        "LEFT JOIN submissions s ON s.id = b.submission_id WHERE b.board_id = $1 AND b.player_id = $2",
        board, player);
    if (me.empty()) return out;
    const long score = me[0][0].as<long>();
    const int64_t sub = me[0][1].as<int64_t>();
    // Above: the same score with an earlier submission, then higher scores; nearest first.
    auto above = w.exec_params(
        "(SELECT score, submission_id, player_id FROM best_scores WHERE board_id = $1 AND score = $2 "
        "AND submission_id < $3 ORDER BY submission_id DESC LIMIT $4) UNION ALL "
        "(SELECT score, submission_id, player_id FROM best_scores WHERE board_id = $1 AND score > $2 "
        "ORDER BY score, submission_id DESC LIMIT $4)",
        board, score, sub, n);
    // Each half has its own limit of n, as either alone may have to fill the side; up to 2n rows
    // can come back, and the loops below stop at n.
    auto below = w.exec_params(
        "(SELECT score, submission_id, player_id FROM best_scores WHERE board_id = $1 AND score = $2 "
        "AND submission_id > $3 ORDER BY submission_id LIMIT $4) UNION ALL "
        "(SELECT score, submission_id, player_id FROM best_scores WHERE board_id = $1 AND score < $2 "
        "ORDER BY score DESC, submission_id LIMIT $4)",
        board, score, sub, n);
    // Makes two more queries for each neighbour, one for name and run and one for the rank, so the
    // cost grows with n.
    auto entry = [&](long s, int64_t pid, int64_t submission, bool you) {
      auto r = w.exec_params(
          "SELECT (SELECT name FROM players WHERE id = $1), (SELECT run_hash FROM submissions WHERE id = $2)", pid,
          submission);
      return Entry{rankOf(w, board, s), r[0][0].is_null() ? "" : r[0][0].as<std::string>(), s, you, runId(r[0][1])};
    };
    std::vector<Entry> up;
    for (size_t i = 0; i < above.size() && static_cast<int>(up.size()) < n; ++i)
      up.push_back(entry(above[i][0].as<long>(), above[i][2].as<int64_t>(), above[i][1].as<int64_t>(), false));
    // `up` was filled from the nearest outwards; reversed, it puts the highest entry first and the
    // player's own right after.
    out.assign(up.rbegin(), up.rend());
    out.push_back(Entry{rankOf(w, board, score), me[0][2].as<std::string>(), score, true, runId(me[0][3])});
    for (size_t i = 0; i < below.size() && static_cast<int>(i) < n; ++i)
      out.push_back(entry(below[i][0].as<long>(), below[i][2].as<int64_t>(), below[i][1].as<int64_t>(), false));
    return out;
  });
}

std::optional<int64_t> Db::dailySeed(const std::string& day) {
  return withRead(*this, [&](pqxx::nontransaction& w) -> std::optional<int64_t> {
    auto r = w.exec_params("SELECT seed FROM daily_seeds WHERE day = $1::date", day);
    if (r.empty()) return std::nullopt;
    return r[0][0].as<int64_t>();
  });
}

int64_t Db::drawDailySeed(const std::string& day, int64_t candidate) {
  return withWork(*this, [&](pqxx::work& w) {
    // Two copies drawing at once: one insert wins, the other waits for it and reads its seed.
    w.exec_params("INSERT INTO daily_seeds (day, seed) VALUES ($1::date, $2) ON CONFLICT (day) DO NOTHING", day,
                  candidate);
    // Seed and board commit together, so a day whose seed was drawn here also has its board.
    w.exec_params("INSERT INTO boards (name) VALUES ($1) ON CONFLICT (name) DO NOTHING", "daily-" + day);
    // Reads back whichever seed was kept, not `candidate`. Under PostgreSQL's default isolation
    // this statement sees a row committed while the insert waited, so there is a row to take
    // without an emptiness test.
    return w.exec_params("SELECT seed FROM daily_seeds WHERE day = $1::date", day)[0][0].as<int64_t>();
  });
}

// The record was stored as jsonb, which does not keep spacing or key order, so the text returned
// can differ from the canonical text that was hashed.
std::optional<StoredRun> Db::storedRun(const std::string& hash) {
  return withRead(*this, [&](pqxx::nontransaction& w) -> std::optional<StoredRun> {
    auto r = w.exec_params(
        "SELECT s.run::text, s.score, p.name, b.name FROM submissions s JOIN players p ON p.id = s.player_id "
        "JOIN boards b ON b.id = s.board_id WHERE s.run_hash = $1",
        hash);
    if (r.empty()) return std::nullopt;
    return StoredRun{r[0][0].as<std::string>(), r[0][1].as<long>(), r[0][2].as<std::string>(), r[0][3].as<std::string>()};
  });
}

}  // namespace board
