#pragma once
// The game-services provider: sign-in and the one leaderboard of best scores.
#include <functional>
#include <memory>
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
};

GameServices& service();
void setService(std::unique_ptr<GameServices> s);

}  // namespace gameservices
