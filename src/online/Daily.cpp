#include "online/Daily.h"

#include "game/helpers/heroSettings.h"

namespace online {

namespace {

// SplitMix64: a small generator with a fixed definition, so the pool of a seed never depends
// on the engine's generator or the standard library.
struct SplitMix {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform from 1 to n (no bias: draws in the last, partial stretch are drawn again).
  int upTo(int n) {
    const uint64_t span = static_cast<uint64_t>(n);
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t v;
    do v = next();
    while (v >= limit);
    return static_cast<int>(v % span) + 1;
  }
};

}  // namespace

std::array<int, kPoolSize> dailyPool(uint64_t seed) {
  // Mixed with a constant of its own: the pool of a seed is not the first draws of a game
  // scene seeded with it.
  SplitMix g{seed ^ 0xDA11C0DEB4A7105EULL};
  std::array<int, kPoolSize> pool{};
  for (int& row : pool) row = g.upTo(heroSettings::kHeroCount);
  return pool;
}

bool isDay(const std::string& day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (day[i] < '0' || day[i] > '9') return false;
  const int y = std::stoi(day.substr(0, 4)), m = std::stoi(day.substr(5, 2)), d = std::stoi(day.substr(8, 2));
  if (y < 2000 || m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::string dailyBoard(const std::string& day) { return "daily-" + day; }

}  // namespace online
