#pragma once
// The HTTP API, version 1 (JSON in and out):
//   POST /v1/players                              register: {"name"?} -> 201 {"id", "secret", "name"}
//   PUT  /v1/players/{id}/name           signed   {"name"} -> 200 {"name"}
//   POST /v1/players/{id}/seeds          signed   {} -> 201 {"seed", "expires"}
//   POST /v1/boards/{board}/scores       signed   {"id", "score", "run"} -> 201 (200 for a resend)
//   GET  /v1/boards/{board}/top?n=10[&player=ID]  -> {"entries": [{"rank", "name", "score", "you"}]}
//   GET  /v1/boards/{board}/players/{id}          -> {"rank", "best", "players"}
//   GET  /v1/boards/{board}/players/{id}/around?n=5 -> {"entries": [...]}
//   GET  /v1/health                               -> {"ok", "database", "disk", "workers", "workersAlive", "build"}
//   GET  /v1/daily                                -> {"day", "board", "seed", "ends"}: today's daily (UTC)
//   GET  /v1/runs/{runId}                         -> {"run", "name", "score", "board"}: a stored run to watch
// Entries (and a standing) carry "run", the id of the run that made the score, when one is stored.
//   GET  /v1/submissions/{id}            signed   (with --queue) {"state": "pending"}, or the submission's answer
// Signed requests carry X-Brawlorix-Player, X-Brawlorix-Time (Unix seconds), X-Brawlorix-Nonce
// (16 to 64 hexadecimal digits, new for every request) and X-Brawlorix-Signature (see
// Signature.h). Errors: {"error": code, "message": text} with 400, 401, 404, 409, 413, 422,
// 429 or 503; an error changes nothing (but a refused run's verdict uses its seed up).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Http.h"

namespace board {

class Db;
class Workers;

struct ApiConfig {
  std::string serverKey;      // derives every player's secret; never logged
  size_t maxBody = 1 << 20;   // bytes
  int clockSkewSeconds = 300;  // a signed request's time may be this far off
  double submitsPerMinute = 30, submitBurst = 10;      // per player (seed tickets alike)
  double registersPerMinute = 30, registerBurst = 10;  // per address (an IPv6 /64)
  double registersPerMinuteAll = 600;                  // from everyone together
  long bytesPerDay = 16L << 20;                        // run records a player stores in a day
  std::vector<std::string> watchDisks;                 // folders whose disks health watches
  uint64_t minFreeDisk = 256ull << 20;                 // the headroom health asks of them
  size_t runCacheBytes = 64u << 20;                    // answers of GET /v1/runs kept in memory
  std::function<int64_t()> dailyClock;                 // the daily's now (Unix seconds); the system's when empty
  bool queue = false;          // submissions wait in the database for replay workers on any host (202)
  double maxQueueSeconds = 120;  // health fails when a queued run waits longer for its verdict
  bool sharedLimits = false;   // rate buckets in the database, shared by every copy of the service
  std::string replicaUrl;      // reads from this streaming replica while it is fresh enough
  int replicaMaxLagMs = 1000;
  int threads = 8;             // the replica's connections
};

struct Outcome;
// The answer the synchronous path gives to a submission's outcome (a queued run's verdict is
// answered the same).
http::Response outcomeAnswer(const Outcome& o);

// The API's route table; the handlers keep references to db and workers.
std::vector<http::Route> routes(Db& db, Workers& workers, const ApiConfig& config);

}  // namespace board
