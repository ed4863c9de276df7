#pragma once
// The game's start-up, once per launch, in this order: hide the status bar, bring the saved
// profile into shape, build the enemy pool and then the hero's figures, start the game
// services and the advertising service (without waiting for either), and enter the game
// scene with no transition. (A launch that shows its title first builds most figures after
// it: Options::figuresAfterTitle.)
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "game/helpers/enemyPool.h"
#include "game/helpers/playerSelect.h"
#include "game/services/AdService.h"
#include "game/services/GameServices.h"
#include "game/services/LocalGameServices.h"

namespace startup {

struct Options {
  // The house ads: whether a rewarded video counts as loaded, and (headless) how many frames
  // a shown ad stays up before it closes itself.
  bool rewardedLoaded = true;
  long adFrames = 300;
  // A shown ad closes by the player's touch even headless (a replay of a window's recording).
  bool adsCloseByTouch = false;
  // The ad settings as a recording fixed them (over the settings file and the environment).
  std::optional<bool> interstitials, rewardedVideos;
  // The title first (the browser's page, which brings the side and back views after it): the
  // hero's front view and preview are built before the game scene, the back and side views
  // and the twenty enemies one a frame from the second frame on, once their files are there.
  // The enemies' heroes are drawn at start-up all the same, so every draw of the game stays
  // where it was.
  bool figuresAfterTitle = false;
};

void run(const Options& o = {});

// The online board's provider lives above the game (it carries the run proof, which uses the
// game): a program that links it (the game, the service's tools, the client's tests)
// registers it here before the launch. Given this launch's choices it returns the provider,
// or null when the board is off (no URL, or a replay); without one the board stays local.
struct OnlineChoice {
  std::string board;  // the leaderboard the panel shows
  gameservices::LocalOptions local;
  bool rewardedVideos = true;
  long adFrames = 0;
};
using OnlineProvider = std::function<std::unique_ptr<gameservices::GameServices>(const OnlineChoice&)>;
void setOnlineProvider(OnlineProvider provider);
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
  // Told when the figures made after the title are all there (the live game scene sets it).
  std::function<void()> made;
};
// This launch's, owned by start-up (built by run(), released by shutdown()).
Figures& figures();
// Whether every long-lived figure is built (always, but for a launch that shows its title
// first, until the last of them is made).
bool figuresReady();

}  // namespace startup
