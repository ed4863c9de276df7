#pragma once
// The game-services provider: sign-in and the one leaderboard of best scores.
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace gameservices {

// The day's daily challenge as the board gives it: the day (UTC, "YYYY-MM-DD"), its board,
// its seed and the heroes the twenty pooled enemies wear that day (side by side).
struct DailyChallenge {
  std::string day, board;
  uint64_t seed = 0;
  std::array<int, 20> pool{};
};
// The answer to a daily's request, on the frame thread: the day, or nothing and why not.
using DailyAnswer = std::function<void(const std::optional<DailyChallenge>&, const std::string& why)>;
// A score the board ranked: the board, the player's rank on it and best there.
using RankListener = std::function<void(const std::string& board, long rank, long best)>;
// What the game says when the daily cannot be had without the board.
inline constexpr const char* kDailyNeedsBoard = "The daily needs the online board";

// An event from the provider, as JSON: {"name": "init"|"login", "isError": bool, ...}.
using Listener = std::function<void(const nlohmann::json&)>;

class GameServices {
 public:
  virtual ~GameServices() = default;
  virtual void init(Listener listener) = 0;
  virtual void login(bool userInitiated, Listener listener) = 0;
  virtual void showLeaderboards() = 0;
  virtual void submitScore(const std::string& leaderboard, long score) = 0;
  // A run starts (play was pressed): a provider that proves scores starts recording here.
  virtual void runStarted() {}
  // A run starts: the seed it is to be played on (an online board's seed ticket), taken
  // once; nothing when the run is seeded as usual.
  virtual std::optional<uint64_t> takeRunSeed() { return std::nullopt; }
  // The day's daily challenge, asked of the board; without one, the answer says why at once.
  virtual void requestDaily(DailyAnswer done) { done(std::nullopt, kDailyNeedsBoard); }
  // The attract mode: play today's best run of the board instead of the bot's demo. True when
  // it is being fetched (`orElse` runs on the frame thread if none comes); false at once when
  // there is no board.
  virtual bool playAttract(std::function<void()> orElse) { return false; }
  // Told of every rank the board gives a submitted score (null: no longer).
  virtual void onRanked(RankListener) {}
};

GameServices& service();
void setService(std::unique_ptr<GameServices> s);

}  // namespace gameservices
