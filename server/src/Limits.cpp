/*
 * Refills token buckets by elapsed time and spends one token per admitted call, all under one
 * mutex. Each bucket keeps an iterator into byUse_, so moving a key to the front needs no search.
 * addressKey reduces address text to the key that callers on one network share.
 */
#include "Limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace board {

// At 60 a minute and a burst of 10, 4 tokens become 7 after 3 seconds; a time before b.at adds
// nothing.
double RateLimiter::refilled(const Bucket& b, Clock::time_point now) const {
  const double dt = std::chrono::duration<double>(now - b.at).count();
  return std::min(burst_, b.tokens + std::max(0.0, dt) * rate_);
}

bool RateLimiter::allow(const std::string& key, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    if (buckets_.size() >= maxKeys_) {
      auto& oldest = buckets_.at(byUse_.back());
      if (refilled(oldest, now) < burst_) return false;  // every bucket still counts
      // The map entry goes first: its key is read from the list node pop_back destroys.
      buckets_.erase(byUse_.back());
      byUse_.pop_back();
    }
    byUse_.push_front(key);
    it = buckets_.emplace(key, Bucket{burst_, now, byUse_.begin()}).first;
  } else {
    byUse_.splice(byUse_.begin(), byUse_, it->second.use);
  }
  Bucket& b = it->second;
  b.tokens = refilled(b, now);
  b.at = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

size_t RateLimiter::keys() const {
  std::lock_guard<std::mutex> lock(m_);
  return buckets_.size();
}

std::string addressKey(const std::string& address) {
  std::string a = address;
  if (a.size() > 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
  if (auto pct = a.find('%'); pct != std::string::npos) a.resize(pct);  // a zone id
  unsigned char v6[16];
  in_addr v4{};
  if (inet_pton(AF_INET, a.c_str(), &v4) == 1) return a;
  if (inet_pton(AF_INET6, a.c_str(), v6) != 1) return a;
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char text[INET6_ADDRSTRLEN];
  // Tested before the /64 cut, which would put every mapped IPv4 address under one key.
  if (std::memcmp(v6, kMapped, 12) == 0) {
    std::memcpy(&v4, v6 + 12, 4);
    return inet_ntop(AF_INET, &v4, text, sizeof text);
  }
  std::memset(v6 + 8, 0, 8);
  return std::string(inet_ntop(AF_INET6, v6, text, sizeof text)) + "/64";
}

}  // namespace board
