#pragma once
// Storage on PostgreSQL: a small pool of connections, the migrations, and every query of the
// service, each parameterised. Every write is one transaction committed before it returns.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "Records.h"

namespace board {

struct Entry {
  long rank = 0;
  std::string name;
  long score = 0;
  bool you = false;
  std::string run;  // the id of the run that made the score (empty when none is stored)
};

struct Standing {
  long rank = 0;   // 1 + the players with a higher best
  long best = 0;
  long players = 0;  // players on the board
  std::string run;   // the id of the run of the best (empty when none is stored)
};

struct Submitted {
  bool duplicate = false;  // this submission was stored before (a resend)
  long best = 0, rank = 0;
  bool newBest = false;
};

// A verified run to store: the canonical record, its hash, and the seed ticket it used (none
// for a board that takes runs without one).
struct VerifiedRun {
  int board = 0;
  int64_t player = 0;
  std::string clientId;
  long score = 0;
  std::string build;
  uint64_t seed = 0;
  long frames = 0;
  std::string canonical, hash;
  bool ticketed = true;
};

// What storing a verified run came to.
struct StoreResult {
  enum Kind { Stored, Resent, DuplicateRun, UnknownSeed } kind = Stored;
  Submitted submitted;
};

// How registration and renaming end.
enum class NameResult { Done, NameTaken, IdTaken };

// What a health check of the database found, within its time.
struct DbHealth {
  bool reachable = false, writable = false;
  std::string why;
  // With a queue: how long the oldest run of this build still waiting for a verdict has
  // waited (nothing when none waits).
  std::optional<double> oldestPendingSeconds;
};

class Db {
 public:
  // Every connection gets `connectSeconds` to open; every statement `statementMs` to run
  // (and waits for a lock at most `lockMs`; a transaction left idle is ended after
  // `idleInTransactionMs`).
  struct Timeouts {
    int connectSeconds = 3, statementMs = 5000, lockMs = 2000, idleInTransactionMs = 10000;
    // A call whose connection is lost tries once more on a new one (a replica's reads do not:
    // they go to the primary instead, at once).
    bool retryLostConnection = true;
  };
  Db(std::string url, int connections, Timeouts timeouts);
  Db(std::string url, int connections) : Db(std::move(url), connections, Timeouts{}) {}
  ~Db();
  // Apply the migrations not yet applied, in order, under an advisory lock.
  void migrate();
  bool healthy();
  // A write to the database on a connection of its own (not the pool's): what a health check
  // asks. It may wait as long as the connection's timeouts allow; the caller bounds it further.
  // With `queueBuild`, also the age of the oldest run of that build waiting in the queue.
  DbHealth probe(const std::optional<std::string>& queueBuild = std::nullopt);
  // The folder PostgreSQL keeps its data in, when this role may see it (empty otherwise).
  std::string dataDirectory();

  // Registration: a new player with that name (and name key) and public id.
  NameResult createPlayer(const std::string& publicId, const std::string& name, const std::string& nameKey);
  // The internal id of a player, by public id.
  std::optional<int64_t> playerId(const std::string& publicId);
  NameResult rename(int64_t player, const std::string& name, const std::string& nameKey);

  // Seed tickets: a new seed for a player's next run (the oldest beyond `keep` unused ones
  // goes), living `lifeSeconds`; its expiry in Unix seconds. False when the seed was drawn
  // already for this player (draw again).
  std::optional<int64_t> issueSeed(int64_t player, int64_t seed, int lifeSeconds, int keep);
  bool hasSeed(int64_t player, uint64_t seed);
  // A refused run's verdict uses its seed up too.
  void useSeed(int64_t player, uint64_t seed);
  void forgetExpiredSeeds();
  // Whether a run with this canonical hash is stored (under any player).
  bool runStored(const std::string& hash);
  // The bytes of run records a player stored in the last day.
  long storedToday(int64_t player);
  std::optional<int> boardId(const std::string& name);
  // Remember a request's nonce; false when it was seen before (a replayed request).
  bool useNonce(int64_t player, const std::string& nonce);
  void forgetNoncesOlderThan(int seconds);

  // Whether this submission (player, client id) is stored already.
  std::optional<Submitted> findSubmission(int board, int64_t player, const std::string& clientId);
  // Store a verified submission, use its seed ticket up and raise the best score; one
  // transaction.
  StoreResult store(const VerifiedRun& run);
  // The same inside the caller's transaction (a queued run's verdict commits with its score); a
  // refusal (DuplicateRun, UnknownSeed) goes back to a savepoint and leaves the rest of `w`.
  static StoreResult storeIn(pqxx::work& w, const VerifiedRun& run);

  std::vector<Entry> top(int board, int n, std::optional<int64_t> you);
  std::optional<Standing> standing(int board, int64_t player);
  // The same by public id, in one statement: nothing for an unknown player; a Standing with
  // rank 0 for a player without a score on the board.
  std::optional<Standing> standingOf(int board, const std::string& publicId);
  // The player and up to n entries on each side.
  std::vector<Entry> around(int board, int64_t player, int n);

  // The daily: the seed kept for a day ("YYYY-MM-DD"), and the first draw of it (with the
  // day's board); see Daily.h.
  std::optional<int64_t> dailySeed(const std::string& day);
  int64_t drawDailySeed(const std::string& day, int64_t candidate);
  // A stored run by its id (the hash of its canonical record).
  std::optional<StoredRun> storedRun(const std::string& hash);

  struct Lease;
  Lease lease();
  // Close the idle connections: after one is found lost, the others most likely are too.
  void dropIdle();
  // A database that stops answering altogether (a frozen server does not run its statement
  // timeout): a connection leased for longer than this is cut from our side, its call fails
  // and the connection is dropped.
  const Timeouts& timeouts() const { return timeouts_; }
  std::chrono::milliseconds leaseLimit() const { return std::chrono::milliseconds(timeouts_.statementMs * 2 + 1000); }

 private:
  std::unique_ptr<pqxx::connection> connect();
  std::string url_;
  Timeouts timeouts_;
  std::mutex probeM_;
  std::unique_ptr<pqxx::connection> probe_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  std::map<std::string, int> boards_;
  int size_;
  int out_ = 0;
  // Leased connections with the time each must be back by; a watchdog cuts the late ones.
  std::map<pqxx::connection*, std::chrono::steady_clock::time_point> leased_;
  bool stopping_ = false;
  std::condition_variable watchCv_;
  std::thread watchdog_;  // last: it starts once the rest is made
  void watch();
  friend struct Lease;
};

// A connection taken from the pool for one piece of work; a broken one is dropped.
struct Db::Lease {
  Db* db;
  std::unique_ptr<pqxx::connection> c;
  bool broken = false;
  ~Lease();
  pqxx::connection& operator*() { return *c; }
};

}  // namespace board
