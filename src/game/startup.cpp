#include "game/startup.h"

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Scene.h"
#include "game/Profile.h"
#include "game/config.h"
#include "game/helpers/enemyPool.h"
#include "game/helpers/playerSelect.h"
#include "game/services/HouseAds.h"
#include "game/services/LocalGameServices.h"
#ifndef __EMSCRIPTEN__
#include "game/services/OnlineGameServices.h"
#endif

namespace startup {

Figures& figures() {
  static Figures f;
  return f;
}

void onAdEvent(const ads::AdEvent& e) {
  if (e.phase == "init") {
    eng::console(std::string("ads initialised, isError: ") + (e.isError ? "true" : "false"));
  } else if (e.phase == "closed" && e.type == "rewardedVideo") {
    if (auto& watched = figures().didWatchVideo) watched("yes");
  }
}

void onLoginEvent(const nlohmann::json& e) { eng::console("Login event:\t" + e.dump(4)); }

void onGameServicesInit(const nlohmann::json& e) {
  if (e.value("isError", false)) return;
  gameservices::service().login(true, onLoginEvent);
}

void run(const Options& o) {
  // 1. The status bar: a phone hides it for the life of the app; the desktop has none.
  // 2. The saved profile: first-run defaults and migrations.
  profile::prepareProfile();
  // 3. and 4. The long-lived figures.
  figures().enemies.create();
  figures().hero.create();
  // 5. Game services; sign-in follows from the listener.
  const auto& s = config::settings();
  const gameservices::LocalOptions local{.failInit = s.gameServicesFail, .headless = eng::isHeadless()};
#ifndef __EMSCRIPTEN__
  if (std::string url = gameservices::leaderboardUrl(); !url.empty())
    gameservices::setService(std::make_unique<gameservices::OnlineGameServices>(gameservices::OnlineOptions{
        .url = url, .board = s.leaderboardId, .local = local, .rewardedVideos = s.rewardedVideos && o.rewardedLoaded,
        .adFrames = eng::isHeadless() ? o.adFrames : 0}));
  else
#endif
    gameservices::setService(std::make_unique<gameservices::LocalGameServices>(local));
  gameservices::service().init(onGameServicesInit);
  // 6. Advertising.
  ads::setService(std::make_unique<ads::HouseAds>(ads::HouseAdsOptions{
      .rewardedVideos = s.rewardedVideos && o.rewardedLoaded,
      .interstitials = s.interstitials,
      .headless = eng::isHeadless(),
      .autoCloseFrames = o.adFrames}));
  ads::service().init(onAdEvent, {.appKey = s.adsAppKey, .locationTracking = false, .interstitial = true,
                                  .rewardedVideo = true, .testMode = false});
  // 7. The game scene, when the game's scenes are defined.
  if (eng::scenes().isDefined("level1")) eng::scenes().gotoScene("level1");
}

void shutdown() {
  figures().didWatchVideo = nullptr;
  ads::setService(nullptr);
  gameservices::setService(nullptr);
  figures().hero.release();
  figures().enemies.release();
}

}  // namespace startup
