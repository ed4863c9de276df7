#include "online/Proof.h"

#include <cassert>
#include <memory>

#include "engine/Display.h"
#include "engine/Files.h"
#include "engine/Scene.h"
#include "engine/InputLog.h"
#include "engine/Random.h"
#include "game/Profile.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/enemyPool.h"
#include "game/scenes/DailyPlay.h"
#include "online/Daily.h"
#include "game/services/HouseAds.h"
#include "game/services/LocalGameServices.h"
#include "game/startup.h"

namespace online {

std::array<int, kPoolSize> poolRows() {
  std::array<int, kPoolSize> rows{};
  for (Dir side : dir::kAll)
    for (int place = 1; place <= startup::figures().enemies.numberOfEnemies; ++place)
      if (auto e = startup::figures().enemies.enemyAt(side, place)) rows[poolSlot(side, place)] = e->randHero;
  return rows;
}

void setPoolRows(const std::array<int, kPoolSize>& rows) {
  for (Dir side : dir::kAll)
    for (int place = 1; place <= startup::figures().enemies.numberOfEnemies; ++place)
      if (auto e = startup::figures().enemies.enemyAt(side, place)) {
        assert(heroSettings::isHero(rows[poolSlot(side, place)]));
        e->randHero = rows[poolSlot(side, place)];
      }
}

void RunCapture::start(bool rewardedVideos, long adFrames) {
  // The press of play was handed to the game in this frame: the run's input starts with the
  // next one (kept here: the game marks the log for its own uses too).
  from_ = eng::inputLog().frame + 1;
  eng::inputLog().mark(from_);
  RunRecord r;
  r.build = buildId();
  r.seed = eng::currentSeed();
  r.screenWidth = eng::display().screenWidth;
  r.screenHeight = eng::display().screenHeight;
  r.hero = profile::selectedHero();
  r.swipe = profile::swipeControls();
  r.pool = poolRows();
  r.rewardedVideos = rewardedVideos;
  r.adFrames = adFrames;
  if (const level1::DailyPlay* d = level1::dailyInPlay()) r.daily = d->day;
  run_ = std::move(r);
  started_ = true;
}

RunRecord RunCapture::record() const {
  assert(started_ && "a run's record is taken after its start");
  RunRecord r = run_;
  r.input = eng::inputLog().text(from_, false);
  return r;
}

void applyRun(const RunRecord& run) {
  // The run's own profile: the hero and the controls it was played with.
  profile::saveSelectedHero(run.hero);
  profile::setSwipeControls(run.swipe);
  // The pool as the player's launch drew it.
  setPoolRows(run.pool);
  // A daily's: its scene plays the day, on the day's enemies (drawn from the seed alone),
  // with the player's own hero among them; the replay presses play itself.
  if (run.daily)
    level1::armDaily(level1::DailyPlay{.day = *run.daily, .board = dailyBoard(*run.daily), .seed = run.seed,
                                       .pool = dailyPool(run.seed), .autoStart = false});
  else
    level1::armDaily(std::nullopt);
  // The services as they behaved for the player.
  ads::setService(std::make_unique<ads::HouseAds>(ads::HouseAdsOptions{
      .rewardedVideos = run.rewardedVideos, .interstitials = true, .headless = run.adFrames > 0,
      .autoCloseFrames = run.adFrames > 0 ? run.adFrames : 300}));
  ads::service().init(startup::onAdEvent, {.appKey = std::string(48, 'a'), .rewardedVideo = true});
  gameservices::setService(std::make_unique<gameservices::LocalGameServices>(gameservices::LocalOptions{.headless = true}));
  eng::setFixedSeed(true, run.seed);
}

void watchRun(const RunRecord& run, const std::string& name, long boardScore, bool attract) {
  // The player's files stay as they are: the watched run's profile is a first launch's, in
  // memory, as the service's replay has it.
  eng::files::keepDocumentsInMemory(true);
  profile::saveSelectedHero(run.hero);
  profile::setSwipeControls(run.swipe);
  // The ads as they behaved for the recorded player; the game's own come back after.
  auto own = std::make_shared<std::unique_ptr<ads::AdService>>(ads::exchangeService(std::make_unique<ads::HouseAds>(
      ads::HouseAdsOptions{.rewardedVideos = run.rewardedVideos, .interstitials = true, .headless = run.adFrames > 0,
                           .autoCloseFrames = run.adFrames > 0 ? run.adFrames : 300})));
  ads::service().init(startup::onAdEvent, {.appKey = std::string(48, 'a'), .rewardedVideo = true});
  if (run.daily)
    level1::armDaily(level1::DailyPlay{.day = *run.daily, .board = dailyBoard(*run.daily), .seed = run.seed,
                                       .pool = dailyPool(run.seed), .autoStart = false});
  else
    level1::armDaily(std::nullopt);
  // The pool's rows are worn by the watched scene (the skins with them) and put back by the
  // next one.
  level1::armWatch(level1::WatchPlay{
      .name = name, .boardScore = boardScore, .seed = run.seed, .pool = run.pool, .input = run.input,
      .restore = [own] {
        eng::files::keepDocumentsInMemory(false);
        if (*own) ads::exchangeService(std::move(*own));  // the game's own ads; the watched run's go
        level1::armDaily(std::nullopt);
      },
      .attract = attract});
  eng::scenes().gotoScene("levelLoad", {.effect = "fade", .time = 200, .params = {{"var", "level1"}}});
}

}  // namespace online
