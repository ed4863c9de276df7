#pragma once
// The daily challenge as the game scene plays it. The board gives the day and its seed, and
// the online provider the twenty heroes the pooled enemies wear that day; the title arms it
// and the next game scene plays it: seeded with the day's seed, the enemies in the day's
// skins, and no enemy kept out of the spawns for wearing the player's own hero. A replay of a
// daily's record arms it the same way (without starting the run: a replay presses play).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace level1 {

struct DailyPlay {
  std::string day;    // "YYYY-MM-DD" (UTC)
  std::string board;  // "daily-YYYY-MM-DD"
  uint64_t seed = 0;
  std::array<int, 20> pool{};  // the heroes the pooled enemies wear, side by side (up 1-5, ...)
  bool autoStart = true;       // the run starts as the scene shows (the title's Daily)
};

// The next game scene plays this daily (nothing: an ordinary run).
void armDaily(std::optional<DailyPlay> daily);
// Taken by a game scene as it is made: the armed daily, disarmed.
std::optional<DailyPlay> takeDaily();
// The daily of the game scene that plays one now, or null.
const DailyPlay* dailyInPlay();
void setDailyInPlay(const DailyPlay* daily);

}  // namespace level1
