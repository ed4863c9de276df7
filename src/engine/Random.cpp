/*
 * Implements the generator's steps and keeps the seed state around the shared instance. Each
 * seeding function records the seed as it passes it on, so currentSeed() can report it; a direct
 * call to seed() on the shared generator would bypass that record.
 */
#include "Random.h"

#include <ctime>

namespace eng {

namespace {
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
bool gHasFixedSeed = false;
uint64_t gFixedSeed = 0;
uint64_t gCurrentSeed = 1;
}  // namespace

void Random::seed_(uint64_t s) {
  // The mixing is one-to-one and its four inputs differ, so the words differ and the state is
  // never all zero, from which the generator could not leave.
  for (auto& word : s_) {  // splitmix64
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    word = z ^ (z >> 31);
  }
}

uint64_t Random::next() {
  uint64_t result = rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int64_t Random::range(int64_t lo, int64_t hi) {
  if (hi <= lo) return lo;
  uint64_t span = static_cast<uint64_t>(hi - lo) + 1;  // 0 means the full 64-bit range
  if (span == 0) return static_cast<int64_t>(next());
  // Rejection sampling: draw below the largest multiple of span.
  uint64_t threshold = (0 - span) % span;  // 2^64 mod span: values below it are rejected
  // For range(1, 6) the span is 6 and the threshold 4: draws 0 to 3 are repeated, and the rest
  // divide evenly among the six remainders.
  uint64_t v;
  do v = next();
  while (v < threshold);
  return lo + static_cast<int64_t>(v % span);
}

Random& random() {
  static Random r(1);
  return r;
}

void setFixedSeed(bool has, uint64_t seed) {
  gHasFixedSeed = has;
  gFixedSeed = seed;
  if (has) {
    random().seed(seed);
    gCurrentSeed = seed;
  }
}

void seedFromClock() {
  gCurrentSeed = gHasFixedSeed ? gFixedSeed : static_cast<uint64_t>(std::time(nullptr));
  random().seed(gCurrentSeed);
}

// Takes effect even when a fixed seed is set; that one stays stored for the next seedFromClock().
void seedWith(uint64_t seed) {
  gCurrentSeed = seed;
  random().seed(gCurrentSeed);
}

uint64_t currentSeed() { return gCurrentSeed; }
bool seedIsFixed() { return gHasFixedSeed; }

}  // namespace eng
