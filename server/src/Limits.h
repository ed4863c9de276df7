#pragma once
// Rate limits: a token bucket per key in a table of bounded size. When the table is full, the
// least recently used bucket makes way only if it has filled up again (forgetting it forgives
// nothing); while every bucket is in use a new key is refused, so neither many keys nor a
// reset ever lifts a limit.
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimiter(double perMinute, double burst, size_t maxKeys = 100000)
      : rate_(perMinute / 60.0), burst_(burst), maxKeys_(maxKeys) {}
  // Decides for this limiter instead of its own table: a bucket shared by every copy of the
  // service (key, tokens a second, burst -> allowed).
  using SharedTake = std::function<bool(const std::string& key, double perSecond, double burst)>;
  void share(SharedTake take) { shared_ = std::move(take); }
  bool allow(const std::string& key) { return shared_ ? shared_(key, rate_, burst_) : allow(key, Clock::now()); }
  bool allow(const std::string& key, Clock::time_point now);
  size_t keys() const;

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
    std::list<std::string>::iterator use;
  };
  double refilled(const Bucket& b, Clock::time_point now) const;
  double rate_, burst_;
  size_t maxKeys_;
  mutable std::mutex m_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::list<std::string> byUse_;  // most recently used first
  SharedTake shared_;
};

// The key a registration is counted under: an IPv4 address as it is, an IPv6 address by its
// /64 (what one subscriber is usually given), an IPv4 address mapped into IPv6 as IPv4.
std::string addressKey(const std::string& address);

}  // namespace board
