/*
 * Hands out pooled PostgreSQL connections and runs the service's queries on them. A method passes
 * a lambda to withWork, which wraps it in a transaction and commits, or to withRead, which runs
 * its statements one by one; both take a lease per attempt and may run the lambda again. migrate()
 * keeps a single lease throughout and has to come before queries that need the schema. submit()
 * keeps three tables in step within one transaction: submissions, the best score per player and
 * board, and a count of players per score, from which ranks are summed. The mutex m_ guards both
 * the pool and the board cache.
 */
#include "Db.h"

#include <pqxx/pqxx>

#include "Log.h"
#include "Migrations.h"

namespace board {

// Opens no connection; lease() makes them on demand. The count must be at least 1, or the first
// lease would wait forever.
Db::Db(std::string url, int connections) : url_(std::move(url)), size_(connections) {}
// Leases hold a plain pointer to this object, so they must all be gone before it is destroyed.
Db::~Db() = default;

std::unique_ptr<pqxx::connection> Db::connect() { return std::make_unique<pqxx::connection>(url_); }

Db::Lease Db::lease() {
  std::unique_lock<std::mutex> lock(m_);
  // Idle and leased connections together never exceed size_: a new one is made only when none is
  // idle and out_ is below it. With size 4 and four leases out, a fifth caller waits here.
  cv_.wait(lock, [this] { return !idle_.empty() || out_ < size_; });
  ++out_;
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return Lease{this, std::move(c)};
  }
  // Connecting may be slow, so it runs without the mutex; ++out_ has already reserved the place,
  // which keeps other threads from going over the limit.
  lock.unlock();
  try {
    return Lease{this, connect()};
  } catch (...) {
    // No Lease was completed, so no destructor will give the place back. Without this, each failed
    // connection would shrink the pool for good.
    std::lock_guard<std::mutex> relock(m_);
    --out_;
    cv_.notify_one();
    throw;
  }
}

// A broken or closed connection isn't put back, but out_ falls all the same, so a waiting lease()
// can open a replacement.
Db::Lease::~Lease() {
  if (!db) return;
  std::lock_guard<std::mutex> lock(db->m_);
  --db->out_;
  if (c && !broken && c->is_open()) db->idle_.push_back(std::move(c));
  db->cv_.notify_one();
}

namespace {

// Run `fn` with a fresh transaction, again on a lost connection, a deadlock or a
// serialization failure (a few times); the transaction commits when `fn` returns.
template <typename Fn>
auto withWork(Db& db, Fn fn) {
  // `fn` can run up to five times, so it must leave no effects outside the transaction that a
  // second run would spoil. The lease is declared outside the try so that the transaction object
  // is gone before the connection returns to the pool.
  for (int attempt = 1;; ++attempt) {
    auto l = db.lease();
    try {
      pqxx::work w(*l);
      auto out = fn(w);
      w.commit();
      return out;
    } catch (const pqxx::broken_connection&) {
      l.broken = true;
      if (attempt >= 3) throw;
    } catch (const pqxx::transaction_rollback&) {
      // The connection still works after a rollback, so it isn't marked broken and can be reused.
      if (attempt >= 5) throw;
    }
  }
}

// The same for reads of one consistent statement or a few that need no snapshot: no BEGIN
// and COMMIT round trips.
template <typename Fn>
auto withRead(Db& db, Fn fn) {
  for (int attempt = 1;; ++attempt) {
    auto l = db.lease();
    try {
      pqxx::nontransaction w(*l);
      return fn(w);
    } catch (const pqxx::broken_connection&) {
      l.broken = true;
      if (attempt >= 3) throw;
    }
  }
}

long asLong(const pqxx::field& f) { return f.is_null() ? 0 : f.as<long>(); }

}  // namespace

void Db::migrate() {
  auto l = lease();
  pqxx::connection& c = *l;
  {
    pqxx::work w(c);
    w.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version integer PRIMARY KEY, file text NOT NULL, "
           "applied_at timestamptz NOT NULL DEFAULT now())");
    w.commit();
  }
  // This lock belongs to the database session, not to a transaction, so it lasts across the
  // transactions below. That is why the whole run stays on one connection, and why it must be
  // released by hand before that connection goes back to the pool.
  pqxx::nontransaction(c).exec("SELECT pg_advisory_lock(7151)");
  try {
    for (const Migration& m : migrations()) {
      pqxx::work w(c);
      // Checked under the lock: a second server that waited for it finds the rows the first one
      // wrote and skips those versions.
      if (!w.exec_params("SELECT 1 FROM schema_migrations WHERE version = $1", m.version).empty()) continue;
      w.exec(m.sql);
      // In the same transaction as the migration's own SQL, so a failure leaves neither the change
      // nor the record, and the next start tries again.
      w.exec_params("INSERT INTO schema_migrations (version, file) VALUES ($1, $2)", m.version, std::string(m.file));
      w.commit();
      log("info", "migration applied", {{"version", m.version}, {"file", m.file}});
    }
  } catch (...) {
    pqxx::nontransaction(c).exec("SELECT pg_advisory_unlock(7151)");
    throw;
  }
  pqxx::nontransaction(c).exec("SELECT pg_advisory_unlock(7151)");
}

bool Db::healthy() {
  try {
    // Takes a lease like other reads, so it waits while the pool is fully in use and retries a
    // lost connection before reporting false.
    return withRead(*this, [](pqxx::nontransaction& w) { return w.exec("SELECT 1").size() == 1; });
  } catch (const std::exception&) {
    return false;
  }
}

// A public id already taken leaves the stored player unchanged and affects 0 rows, which gives
// false.
bool Db::createPlayer(const std::string& publicId, const std::string& name) {
  return withWork(*this, [&](pqxx::work& w) {
    return w.exec_params("INSERT INTO players (public_id, name) VALUES ($1, $2) ON CONFLICT (public_id) DO NOTHING",
                         publicId, name).affected_rows() == 1;
  });
}

std::optional<int64_t> Db::playerId(const std::string& publicId) {
  return withRead(*this, [&](pqxx::nontransaction& w) -> std::optional<int64_t> {
    auto r = w.exec_params("SELECT id FROM players WHERE public_id = $1", publicId);
    if (r.empty()) return std::nullopt;
    return r[0][0].as<int64_t>();
  });
}

bool Db::rename(int64_t player, const std::string& name) {
  return withWork(*this, [&](pqxx::work& w) {
    return w.exec_params("UPDATE players SET name = $2 WHERE id = $1", player, name).affected_rows() == 1;
  });
}

std::optional<int> Db::boardId(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (auto it = boards_.find(name); it != boards_.end()) return it->second;
  }
  // m_ must be free here, because withRead takes it again in lease(). Two threads may both ask for
  // a new name; they store the same id. Unknown names aren't cached and are looked up again each
  // time.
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

// The insert is check and record in one step: of two simultaneous requests with the same nonce,
// one affects a row and the other gets false. A separate SELECT first would let both through.
bool Db::useNonce(int64_t player, const std::string& nonce) {
  return withWork(*this, [&](pqxx::work& w) {
    return w.exec_params("INSERT INTO request_nonces (player_id, nonce) VALUES ($1, $2) ON CONFLICT DO NOTHING", player,
                         nonce).affected_rows() == 1;
  });
}

void Db::forgetNoncesOlderThan(int seconds) {
  withWork(*this, [&](pqxx::work& w) {
    w.exec_params("DELETE FROM request_nonces WHERE seen_at < now() - make_interval(secs => $1)", seconds);
    // withWork stores the lambda's result before committing, so it can't return void.
    return 0;
  });
}

namespace {

// Sums the counters of strictly higher scores, so equal scores share a rank. With one player at 50
// and two at 40, a score of 40 gets 1 + 1 = 2 and a score of 30 gets 1 + 3 = 4.
long rankOf(pqxx::transaction_base& w, int board, long score) {
  auto r = w.exec_params("SELECT coalesce(sum(players), 0) FROM score_counts WHERE board_id = $1 AND score > $2", board,
                         score);
  return 1 + asLong(r[0][0]);
}

// Must run in the transaction that changes best_scores, or the ranks drift from it. A counter that
// falls to 0 may stay, as it adds nothing to a sum.
void countScore(pqxx::work& w, int board, long score, int delta) {
  w.exec_params(
      "INSERT INTO score_counts (board_id, score, players) VALUES ($1, $2, $3) "
      "ON CONFLICT (board_id, score) DO UPDATE SET players = score_counts.players + $3",
      board, score, delta);
}

}  // namespace

// The lookup goes by player and client id; `board` only selects the best and rank to report. These
// are the current ones, not those at the time of the first sending.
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

Submitted Db::submit(int board, int64_t player, const std::string& clientId, long score, const std::string& build,
                     uint64_t seed, long frames, const nlohmann::json& run) {
  return withWork(*this, [&](pqxx::work& w) {
    Submitted s;
    // The seed travels as text and is cast to numeric, since a uint64_t can exceed PostgreSQL's
    // signed bigint. No returned row means the client id was already stored.
    auto ins = w.exec_params(
        "INSERT INTO submissions (board_id, player_id, client_id, score, build, seed, replay_frames, run) "
        "VALUES ($1, $2, $3, $4, $5, $6::numeric, $7, $8::jsonb) ON CONFLICT (player_id, client_id) DO NOTHING "
        "RETURNING id",
        board, player, clientId, score, build, std::to_string(seed), frames, run.dump());
    // The row lock makes submissions of one player on one board queue up. Otherwise two could read
    // the same old best and both take it off the counters.
    auto best = w.exec_params("SELECT score FROM best_scores WHERE board_id = $1 AND player_id = $2 FOR UPDATE", board,
                              player);
    if (ins.empty()) {  // stored before: a resend
      s.duplicate = true;
      s.best = best.empty() ? 0 : best[0][0].as<long>();
      s.rank = rankOf(w, board, s.best);
      return s;
    }
    const int64_t submission = ins[0][0].as<int64_t>();
    if (best.empty()) {
      auto put = w.exec_params(
          "INSERT INTO best_scores (board_id, player_id, score, submission_id) VALUES ($1, $2, $3, $4) "
          "ON CONFLICT DO NOTHING",
          board, player, score, submission);
      if (put.affected_rows() == 1) {
        countScore(w, board, score, 1);
        s.newBest = true;
        s.best = score;
      } else {  // a submission of the same player got there first: go again under its lock
        // withWork catches this as a rollback and runs the lambda again; the submission inserted
        // above is undone with it, and the new attempt finds the best score row.
        throw pqxx::serialization_failure("concurrent first score");
      }
    } else {
      long old = best[0][0].as<long>();
      s.best = old;
      // An equal score changes nothing, so the player keeps the earlier submission id, which
      // decides the order among ties. Going from 40 to 55 moves one player from counter 40 to
      // counter 55.
      if (score > old) {
        w.exec_params(
            "UPDATE best_scores SET score = $3, submission_id = $4, achieved_at = now() "
            "WHERE board_id = $1 AND player_id = $2",
            board, player, score, submission);
        // Counters in score order, so two transactions never wait on each other in a ring.
        countScore(w, board, old, -1);
        countScore(w, board, score, 1);
        s.newBest = true;
        s.best = score;
      }
    }
    // Read after the counters changed, within the same transaction, so the rank already reflects
    // this submission.
    s.rank = rankOf(w, board, s.best);
    return s;
  });
}

std::vector<Entry> Db::top(int board, int n, std::optional<int64_t> you) {
  return withRead(*this, [&](pqxx::nontransaction& w) {
    auto r = w.exec_params(
        "SELECT b.score, p.name, b.player_id FROM best_scores b JOIN players p ON p.id = b.player_id "
        "WHERE b.board_id = $1 ORDER BY b.score DESC, b.submission_id LIMIT $2",
        board, n);
    std::vector<Entry> out;
    // Starting at -1 lets a first score of 0 still get rank 1. Scores 90, 80, 80, 70 give ranks 1,
    // 2, 2, 4, as rankOf would.
    long rank = 0, prevScore = -1;
    for (size_t i = 0; i < r.size(); ++i) {
      long score = r[i][0].as<long>();
      if (score != prevScore) rank = static_cast<long>(i) + 1;  // ties share a rank
      prevScore = score;
      out.push_back({rank, r[i][1].as<std::string>(), score, you && r[i][2].as<int64_t>() == *you});
    }
    return out;
  });
}

std::optional<Standing> Db::standing(int board, int64_t player) {
  return withRead(*this, [&](pqxx::nontransaction& w) -> std::optional<Standing> {
    auto b = w.exec_params("SELECT score FROM best_scores WHERE board_id = $1 AND player_id = $2", board, player);
    if (b.empty()) return std::nullopt;
    Standing s;
    s.best = b[0][0].as<long>();
    s.rank = rankOf(w, board, s.best);
    auto n = w.exec_params("SELECT coalesce(sum(players), 0) FROM score_counts WHERE board_id = $1", board);
    s.players = asLong(n[0][0]);
    return s;
  });
}

std::vector<Entry> Db::around(int board, int64_t player, int n) {
  return withWork(*this, [&](pqxx::work& w) {
    std::vector<Entry> out;
    auto me = w.exec_params(
        "SELECT b.score, b.submission_id, p.name FROM best_scores b JOIN players p ON p.id = b.player_id "
        "WHERE b.board_id = $1 AND b.player_id = $2",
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
    auto below = w.exec_params(
        "(SELECT score, submission_id, player_id FROM best_scores WHERE board_id = $1 AND score = $2 "
        "AND submission_id > $3 ORDER BY submission_id LIMIT $4) UNION ALL "
        "(SELECT score, submission_id, player_id FROM best_scores WHERE board_id = $1 AND score < $2 "
        "ORDER BY score DESC, submission_id LIMIT $4)",
        board, score, sub, n);
    // Ranks come from the counters rather than from the position in the result, since these rows
    // are only a slice of the board.
    auto entry = [&](long s, int64_t pid, bool you) {
      auto name = w.exec_params("SELECT name FROM players WHERE id = $1", pid);
      return Entry{rankOf(w, board, s), name.empty() ? "" : name[0][0].as<std::string>(), s, you};
    };
    std::vector<Entry> up;
    // Each half of the query can return n rows, so up to 2n arrive and the loop stops at n.
    for (size_t i = 0; i < above.size() && static_cast<int>(up.size()) < n; ++i)
      up.push_back(entry(above[i][0].as<long>(), above[i][2].as<int64_t>(), false));
    // Nearest first becomes best first: with n = 2, a tie and then an 80 above a player at 70 come
    // out as 80, the tie, the player.
    out.assign(up.rbegin(), up.rend());
    out.push_back(Entry{rankOf(w, board, score), me[0][2].as<std::string>(), score, true});
    for (size_t i = 0; i < below.size() && static_cast<int>(i) < n; ++i)
      out.push_back(entry(below[i][0].as<long>(), below[i][2].as<int64_t>(), false));
    return out;
  });
}

}  // namespace board
