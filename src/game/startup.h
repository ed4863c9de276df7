#pragma once
// The game's start-up, once per launch, in this order: hide the status bar, bring the saved
// profile into shape, build the enemy pool and then the hero's figures, start the game
// services and the advertising service (without waiting for either), and enter the game
// scene with no transition.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "game/helpers/enemyPool.h"
#include "game/helpers/playerSelect.h"
#include "game/services/AdService.h"

namespace startup {

struct Options {
  // The house ads: whether a rewarded video counts as loaded, and (headless) how many frames
  // a shown ad stays up before it closes itself.
  bool rewardedLoaded = true;
  long adFrames = 300;
};

void run(const Options& o = {});
// Release the long-lived figures and the services (end of the app, or between test runs).
void shutdown();

// The listeners start-up gives the services.
void onAdEvent(const ads::AdEvent& e);
void onGameServicesInit(const nlohmann::json& e);
void onLoginEvent(const nlohmann::json& e);

// What start-up makes once per launch and every game scene is handed: the long-lived figures
// (they outlive every instance of the scene, which only inserts their groups), and where a
// closed rewarded video is reported (the live game scene sets it while it lives).
struct Figures {
  playerSelect::Hero hero;
  enemyPool::Pool enemies;
  std::function<void(const std::string&)> didWatchVideo;
};
// This launch's, owned by start-up (built by run(), released by shutdown()).
Figures& figures();

}  // namespace startup
