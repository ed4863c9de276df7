#pragma once
// The HTTP API, version 1 (JSON in and out):
//   POST /v1/players                              register: {"name"?} -> 201 {"id", "secret", "name"}
//   PUT  /v1/players/{id}/name           signed   {"name"} -> 200 {"name"}
//   POST /v1/boards/{board}/scores       signed   {"id", "score", "run"} -> 201 (200 for a resend)
//   GET  /v1/boards/{board}/top?n=10[&player=ID]  -> {"entries": [{"rank", "name", "score", "you"}]}
//   GET  /v1/boards/{board}/players/{id}          -> {"rank", "best", "players"}
//   GET  /v1/boards/{board}/players/{id}/around?n=5 -> {"entries": [...]}
//   GET  /v1/health                               -> {"ok", "database", "build", "workers"}
// Signed requests carry X-Brawlorix-Player, X-Brawlorix-Time (Unix seconds), X-Brawlorix-Nonce
// (16 to 64 hexadecimal digits, new for every request) and X-Brawlorix-Signature (see
// online/Sign.h). Errors: {"error": code, "message": text} with 400, 401, 404, 409, 413, 422,
// 429 or 503; an error changes nothing.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace board {

class Db;
class Workers;

struct ApiConfig {
  std::string serverKey;      // derives every player's secret; never logged
  size_t maxBody = 1 << 20;   // bytes
  int clockSkewSeconds = 300;  // a signed request's time may be this far off
  double submitsPerMinute = 30, submitBurst = 10;      // per player
  double registersPerMinute = 30, registerBurst = 10;  // per address
};

// A token bucket per key.
class RateLimiter {
 public:
  RateLimiter(double perMinute, double burst) : rate_(perMinute / 60.0), burst_(burst) {}
  bool allow(const std::string& key);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  double rate_, burst_;
  std::mutex m_;
  std::map<std::string, Bucket> buckets_;
};

// The secret of a player: derived from the server's key and the player's public id, so the
// database holds no secrets.
std::string playerSecret(const std::string& serverKey, const std::string& publicId);
// 1 to 16 characters: letters, digits, space, '_', '-', '.', no space at either end.
bool validName(const std::string& name);

void installRoutes(httplib::Server& server, Db& db, Workers& workers, const ApiConfig& config);

}  // namespace board
