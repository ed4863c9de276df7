#pragma once
// Rate buckets in the database (--shared-limits), so that N copies of the service behind a
// proxy give a player the limit once, not N times. One statement a decision: the bucket is
// refilled for the time since it was last touched and a token taken when one is there.
#include <string>

#include "Limits.h"

namespace board {

class Db;

class SharedLimits {
 public:
  explicit SharedLimits(Db& db) : db_(db) {}
  bool take(const std::string& scope, const std::string& key, double perSecond, double burst);
  // The decision of a RateLimiter of that scope.
  RateLimiter::SharedTake scope(std::string name);
  // Buckets that have filled up again hold nothing a new one would not: they go.
  void forgetFull();

 private:
  Db& db_;
};

}  // namespace board
