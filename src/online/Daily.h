#pragma once
// The daily challenge: one seed a UTC day, issued by the board, and the enemies that day's
// runs meet. Every player plays the day on the same seed with the same pooled enemies,
// whatever hero they wear: the pool is drawn from the seed alone, and no enemy is kept out
// of the spawns for wearing the player's hero. A run of the daily carries its day in its
// record ("daily": "YYYY-MM-DD") and goes to the day's board, "daily-YYYY-MM-DD".
#include <array>
#include <cstdint>
#include <string>

#include "online/Run.h"

namespace online {

// The roster rows (1 to 56) the twenty pooled enemies wear in the daily of that seed, by
// poolSlot (up 1-5, right 1-5, down 1-5, left 1-5). The same on every machine and build.
std::array<int, kPoolSize> dailyPool(uint64_t seed);

// A day as the daily names it: "YYYY-MM-DD", a real date (years 2000 to 9999).
bool isDay(const std::string& day);
// The board of a day's runs: "daily-" + day.
std::string dailyBoard(const std::string& day);

}  // namespace online
