/*
 * Decides a rate limit with one SQL upsert a call, so callers racing for the same bucket are put
 * in order by the row's lock. scope() wraps take() as the callback a RateLimiter asks, and
 * forgetFull() deletes the rows whose full_at has passed.
 */
#include "SharedLimits.h"

#include <pqxx/pqxx>

#include "Db.h"

namespace board {

bool SharedLimits::take(const std::string& scope, const std::string& key, double perSecond, double burst) {
  // A broken connection gets one more try on a new lease, after the idle ones are dropped; a
  // second break is thrown to the caller.
  for (int attempt = 1;; ++attempt) {
    auto l = db_.lease();
    try {
      pqxx::nontransaction w(*l);
      // $3 tokens a second, $4 the burst; the tokens a bucket holds now are
      // least(burst, tokens + seconds since `at` * rate).
      auto r = w.exec_params(
          "INSERT INTO rate_buckets AS b (scope, key, tokens, at, full_at) "
          "VALUES ($1, $2, $4::float8 - 1, now(), now() + make_interval(secs => 1 / $3::float8)) "
          "ON CONFLICT (scope, key) DO UPDATE SET "
          "tokens = least($4::float8, b.tokens + extract(epoch FROM now() - b.at)::float8 * $3::float8) - 1, at = now(), "
          "full_at = now() + make_interval(secs => ($4::float8 - least($4::float8, b.tokens + "
          "extract(epoch FROM now() - b.at)::float8 * $3::float8) + 1) / $3::float8) "
          "WHERE least($4::float8, b.tokens + extract(epoch FROM now() - b.at)::float8 * $3::float8) >= 1 "
          "RETURNING 1",
          scope, key, perSecond, burst);
      // A row comes back when a token was taken. At 0.5 tokens a second with 0.2 left, a call
      // after 1 s finds 0.7 and changes nothing, so `at` stays and refilling goes on; after 2 s it
      // finds 1.2 and leaves 0.2.
      return !r.empty();
    } catch (const pqxx::broken_connection&) {
      l.broken = true;
      db_.dropIdle();
      if (attempt >= 2) throw;
    }
  }
}

RateLimiter::SharedTake SharedLimits::scope(std::string name) {
  // The callback holds `this`, so this object must outlive the limiter using it.
  return [this, name = std::move(name)](const std::string& key, double perSecond, double burst) {
    return take(name, key, perSecond, burst);
  };
}

void SharedLimits::forgetFull() {
  auto l = db_.lease();
  pqxx::nontransaction(*l).exec("DELETE FROM rate_buckets WHERE full_at < now()");
}

}  // namespace board
