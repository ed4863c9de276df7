#pragma once
// The game-services provider: sign-in and the one leaderboard of best scores.
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace gameservices {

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
  // A game scene is created: the seed its run is to be played on (an online board's seed
  // ticket), taken once; nothing when the run is seeded as usual.
  virtual std::optional<uint64_t> takeRunSeed() { return std::nullopt; }
};

GameServices& service();
void setService(std::unique_ptr<GameServices> s);

}  // namespace gameservices
