#pragma once
// The game's one random generator: xoshiro256** seeded through splitmix64, with unbiased
// whole-number draws over inclusive ranges. Pure integer arithmetic, so a seed gives the
// same sequence on every platform and compiler.
#include <cstdint>

namespace eng {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { seed_(seed); }
  void seed(uint64_t s) { seed_(s); }
  uint64_t next();
  // A whole number drawn uniformly from lo to hi, both included (lo <= hi).
  int64_t range(int64_t lo, int64_t hi);
  // A real number in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  void seed_(uint64_t s);
  uint64_t s_[4]{};
};

// The generator every system draws from.
Random& random();
// A seed given on the command line replaces every seeding the game does from the clock.
void setFixedSeed(bool has, uint64_t seed);
// Seed from the clock in whole seconds, or from the fixed seed when one is set.
void seedFromClock();
// Seed with this seed (a seed the game was given for its run), which becomes the current one.
void seedWith(uint64_t seed);
// The seed last given to the generator (fixed or from the clock), and whether it was fixed.
uint64_t currentSeed();
bool seedIsFixed();

}  // namespace eng
