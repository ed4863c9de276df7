#include "game/startup.h"

#include <filesystem>

#include "engine/App.h"
#include "engine/Display.h"
#include "engine/Image.h"
#include "engine/EventLog.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "game/Profile.h"
#include "game/config.h"
#include "game/helpers/enemyPool.h"
#include "game/helpers/playerSelect.h"
#include "game/services/HouseAds.h"
#include "game/services/LocalGameServices.h"

namespace startup {

namespace {
OnlineProvider& onlineProvider() {
  static OnlineProvider p;
  return p;
}
}  // namespace

void setOnlineProvider(OnlineProvider provider) { onlineProvider() = std::move(provider); }

namespace {

// The figures made after the title: the back and side views of the hero, then the enemies.
eng::Subscription& laterFigures() {
  static eng::Subscription s;
  return s;
}

// The files the back and side views are made of, all there (a page brings them after the
// title, all at once; a picture counts in either density).
bool viewFilesHere() {
  auto here = [](const std::string& relative) {
    std::error_code ec;
    auto at = [&](const std::string& r) { return std::filesystem::is_regular_file(eng::paths().resource(r), ec); };
    return at(relative) || at(eng::variantName(relative, "@2x"));
  };
  for (const char* view : {"back", "side"}) {
    if (!here(playerSelect::skeletonFile(view))) return false;
    for (const auto& sheet : playerSelect::viewSheets(view))
      if (!here(sheet.imageSheetName) || !here(sheet.sheetDataFile + ".json")) return false;
  }
  return true;
}

void makeFiguresAfterTitle() {
  laterFigures() = eng::frames.subscribe(
      [](const eng::FrameEvent& f) {
        // The first frame shows the title as soon as it can; the files may still be on their way.
        if (f.frame < 2 || !viewFilesHere()) return;
        // One step a frame, so the title goes on moving meanwhile.
        Figures& figures = startup::figures();
        if (!figures.hero.back) {
          figures.hero.createViews();
          return;
        }
        if (figures.enemies.buildNext()) return;
        laterFigures().cancel();
        if (figures.made) figures.made();
      },
      eng::Scope::app());
}

}  // namespace

bool figuresReady() { return figures().enemies.numberOfEnemies > 0 && figures().hero.back; }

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
  // A reply with no isError field counts as success; an error ends the chain here, with no login.
  if (e.value("isError", false)) return;
  gameservices::service().login(true, onLoginEvent);
}

void run(const Options& o) {
  // The status bar: a phone hides it for the life of the app; the desktop has none.
  // The saved profile: first-run defaults and migrations.
  profile::prepareProfile();
  // The long-lived figures.
  if (o.figuresAfterTitle) {
    figures().enemies.drawHeroes();
    figures().hero.createFront();
    makeFiguresAfterTitle();
  } else {
    figures().enemies.create();
    figures().hero.create();
  }
  // Game services; sign-in follows from the listener.
  const auto& s = config::settings();
  const bool rewardedVideos = o.rewardedVideos.value_or(s.rewardedVideos) && o.rewardedLoaded;
  const bool interstitials = o.interstitials.value_or(s.interstitials);
  const bool adsCloseThemselves = eng::isHeadless() && !o.adsCloseByTouch;
  const gameservices::LocalOptions local{.failInit = s.gameServicesFail, .headless = eng::isHeadless()};
  std::unique_ptr<gameservices::GameServices> online;
  if (onlineProvider())
    online = onlineProvider()({.board = s.leaderboardId, .local = local, .rewardedVideos = rewardedVideos,
                               .adFrames = adsCloseThemselves ? o.adFrames : 0});
  gameservices::setService(online ? std::move(online) : std::make_unique<gameservices::LocalGameServices>(local));
  gameservices::service().init(onGameServicesInit);
  // Advertising.
  ads::setService(std::make_unique<ads::HouseAds>(ads::HouseAdsOptions{
      .rewardedVideos = rewardedVideos,
      .interstitials = interstitials,
      .headless = adsCloseThemselves,
      .autoCloseFrames = o.adFrames}));
  ads::service().init(onAdEvent, {.appKey = s.adsAppKey, .locationTracking = false, .interstitial = true,
                                  .rewardedVideo = true, .testMode = false});
  // The game scene, when the game's scenes are defined.
  if (eng::scenes().isDefined("level1")) eng::scenes().gotoScene("level1");
}

void shutdown() {
  laterFigures().cancel();
  figures().didWatchVideo = nullptr;
  figures().made = nullptr;
  ads::setService(nullptr);
  gameservices::setService(nullptr);
  figures().hero.release();
  figures().enemies.release();
}

}  // namespace startup
