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

// A run of the board watched in the game: the record's seed, pool and input, played as the
// service's replay plays it (the title settles, play is pressed, the input follows), with the
// player's name and the score the board has for it. `restore` puts the game back as it was
// when the watched scene goes (the profile out of memory, the game's own ads).
struct WatchPlay {
  std::string name;
  long boardScore = 0;
  uint64_t seed = 0;
  std::array<int, 20> pool{};
  std::string input;
  std::function<void()> restore;
  bool attract = false;  // the title's attract mode: any input, or the end, brings the title back
};

// The next game scene plays this daily (nothing: an ordinary run).
void armDaily(std::optional<DailyPlay> daily);
// Taken by a game scene as it is made: the armed daily, disarmed.
std::optional<DailyPlay> takeDaily();
// The daily of the game scene that plays one now, or null.
const DailyPlay* dailyInPlay();
void setDailyInPlay(const DailyPlay* daily);
// The next game scene is a watched run; taken by it as it is made.
void armWatch(std::optional<WatchPlay> watch);
std::optional<WatchPlay> takeWatch();

}  // namespace level1
