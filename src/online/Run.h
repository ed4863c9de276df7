#pragma once
// The proof that goes with an online score: everything a headless replay needs to play the
// run again and reach the same score. A run starts on the frame the player presses play;
// `input` holds the touches from the next frame on, in the --script format, renumbered so
// that this frame is frame 1. The seed is the one the game scene was seeded with; the pool
// rows say which hero each pooled enemy wears (an enemy wearing the player's own hero never
// walks in, so the rows decide which enemies can be picked).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace online {

inline constexpr int kPoolSize = 20;           // five enemies a side, sides up, right, down, left
inline constexpr size_t kMaxInputBytes = 512 * 1024;
inline constexpr long kMaxRunFrames = 60L * 60 * 30;  // half an hour of play

struct RunRecord {
  std::string build;
  uint64_t seed = 0;
  int screenWidth = 1080, screenHeight = 1920;
  int hero = 1;        // the selected hero, 1 to 56
  bool swipe = true;   // the controls: swipe (true) or tap zones
  std::array<int, kPoolSize> pool{};  // roster rows, side by side (up 1-5, right 1-5, ...)
  bool rewardedVideos = true;         // a rewarded video was on offer at a defeat
  long adFrames = 0;   // 0: a shown video closes by a touch; otherwise by itself after N frames
  std::string input;   // touches, "F touch began|moved|ended|cancelled X Y" lines
  // A run of the daily challenge: its day ("YYYY-MM-DD"). The scene was seeded with the day's
  // seed, the pool is online::dailyPool(seed), and an enemy wearing the player's own hero
  // walks in like any other. Absent (and not written) for an ordinary run.
  std::optional<std::string> daily;
};

// The build this binary is; a server replays runs of its own build only.
const std::string& buildId();

nlohmann::json toJson(const RunRecord& r);
// Checks every field's type and range; nothing on an error, with the reason in `error`.
std::optional<RunRecord> runFromJson(const nlohmann::json& j, std::string* error);

}  // namespace online
