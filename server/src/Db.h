#pragma once
// Storage on PostgreSQL: a small pool of connections, the migrations, and every query of the
// service, each parameterised. Every write is one transaction committed before it returns.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

namespace board {

struct Entry {
  long rank = 0;
  std::string name;
  long score = 0;
  bool you = false;
};

struct Standing {
  long rank = 0;   // 1 + the players with a higher best
  long best = 0;
  long players = 0;  // players on the board
};

struct Submitted {
  bool duplicate = false;  // this submission was stored before (a resend)
  long best = 0, rank = 0;
  bool newBest = false;
};

class Db {
 public:
  Db(std::string url, int connections);
  ~Db();
  // Apply the migrations not yet applied, in order, under an advisory lock.
  void migrate();
  bool healthy();

  // Registration: a new player with that name and public id; returns false if the id exists.
  bool createPlayer(const std::string& publicId, const std::string& name);
  // The internal id of a player, by public id.
  std::optional<int64_t> playerId(const std::string& publicId);
  bool rename(int64_t player, const std::string& name);
  std::optional<int> boardId(const std::string& name);
  // Remember a request's nonce; false when it was seen before (a replayed request).
  bool useNonce(int64_t player, const std::string& nonce);
  void forgetNoncesOlderThan(int seconds);

  // Whether this submission (player, client id) is stored already.
  std::optional<Submitted> findSubmission(int board, int64_t player, const std::string& clientId);
  // Store a verified submission and raise the best score; one transaction.
  Submitted submit(int board, int64_t player, const std::string& clientId, long score, const std::string& build,
                   uint64_t seed, long frames, const nlohmann::json& run);

  std::vector<Entry> top(int board, int n, std::optional<int64_t> you);
  std::optional<Standing> standing(int board, int64_t player);
  // The player and up to n entries on each side.
  std::vector<Entry> around(int board, int64_t player, int n);

  struct Lease;
  Lease lease();

 private:
  std::unique_ptr<pqxx::connection> connect();
  std::string url_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  std::map<std::string, int> boards_;
  int size_;
  int out_ = 0;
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
