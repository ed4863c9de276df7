// The two outside services as start-up starts them: their calls, events and the key.
#include <gtest/gtest.h>

#include "Launch.h"
#include "game/config.h"
#include "game/services/AdService.h"
#include "game/services/GameServices.h"
#include "game/startup.h"

namespace {

// Takes "call" and falls back to "phase"; an event with neither still adds an empty string, so the
// list keeps one entry per event, in the order logged.
std::vector<std::string> calls(const char* type) {
  std::vector<std::string> out;
  for (auto& e : eng::events().ofType(type)) out.push_back(e.value("call", e.value("phase", "")));
  return out;
}

}  // namespace

TEST(Ads, InitialisesLateThenServesARewardedVideoThatClosesByItself) {
  Launch l(freshDocuments("ads"), 1080, 1920, {.rewardedLoaded = true, .adFrames = 40});
  ASSERT_TRUE(l.ok);
  // Asked before any frame has run, so the answer is false although the launch was told that
  // rewarded videos are loaded.
  EXPECT_FALSE(ads::service().isLoaded("rewardedVideo"));  // not initialised yet
  l.frames(40);
  auto init = eng::events().ofType("adEvent");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0]["phase"], "init");
  EXPECT_TRUE(ads::service().isLoaded("rewardedVideo"));

  std::vector<std::string> answers;
  startup::figures().didWatchVideo = [&](const std::string& a) { answers.push_back(a); };
  ads::service().show("rewardedVideo");
  // An ad is set to last 40 frames: after 39 no answer may have come, and 2 more take it past its
  // end.
  l.frames(39);
  EXPECT_TRUE(answers.empty());
  l.frames(2);
  EXPECT_EQ(answers, std::vector<std::string>{"yes"});
  auto ev = eng::events().ofType("adEvent");
  EXPECT_EQ(ev.back()["phase"], "closed");
  EXPECT_EQ(ev.back()["adType"], "rewardedVideo");

  // An interstitial closing is no video watched.
  ads::service().show("interstitial");
  // 45 frames outlast the 40 of the interstitial, so it has closed by now and a wrong second
  // answer would show.
  l.frames(45);
  EXPECT_EQ(answers.size(), 1u);
  ads::service().hide();
  // "init" stands ahead of the first isLoaded, so the call goes out during the launch, while its
  // adEvent arrives only in the frames that follow.
  EXPECT_EQ(calls("ads"), (std::vector<std::string>{"init", "isLoaded", "isLoaded", "show", "show", "hide"}));
}

TEST(Ads, UnloadedRewardedVideosAreNeverReported) {
  Launch l(freshDocuments("adsoff"), 1080, 1920, {.rewardedLoaded = false});
  l.frames(60);
  EXPECT_FALSE(ads::service().isLoaded("rewardedVideo"));
  // The last "ads" event is the isLoaded call just made, so nothing else may call the service in
  // between.
  auto e = eng::events().ofType("ads").back();
  EXPECT_EQ(e["call"], "isLoaded");
  EXPECT_EQ(e["loaded"], false);
}

TEST(Ads, TheApplicationKeyAppearsInNoLogOrEvent) {
  Launch l(freshDocuments("key"));
  l.frames(60);
  ads::service().isLoaded("rewardedVideo");
  const std::string key = config::settings().adsAppKey;
  // A key that fails this check would make the search below prove nothing, so the test stops here.
  ASSERT_TRUE(config::isValidAdsKey(key));
  // Searching the dumped text covers nested fields as well as the top level.
  for (auto& e : eng::events().all()) EXPECT_EQ(e.dump().find(key), std::string::npos) << e.dump();
}

TEST(GameServices, InitialisationSignsInAndLogsTheLoginEvent) {
  Launch l(freshDocuments("gs"));
  l.frames(60);
  EXPECT_EQ(calls("gameServices"), (std::vector<std::string>{"init", "login"}));
  bool logged = false;
  for (auto& c : eng::events().ofType("console")) {
    std::string t = c["text"];
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    if (t.rfind("Login event:\t{\n", 0) == 0) logged = true;
  }
  EXPECT_TRUE(logged);
}

TEST(GameServices, AFailedInitialisationStartsNoSignInButCallsStillGoThrough) {
  // The variable must be set before the settings are reloaded, and both come before the launch
  // that reads them.
  setenv("BRAWLORIX_GAME_SERVICES_FAIL", "1", 1);
  config::reloadSettings();
  {
    // The inner block ends this launch before the settings are restored. Its checks are all
    // EXPECT, because a failing ASSERT would return early and leave the variable set for later
    // tests.
    Launch l(freshDocuments("gsfail"));
    l.frames(60);
    gameservices::service().showLeaderboards();
    gameservices::service().submitScore(config::settings().leaderboardId, 12);
    EXPECT_EQ(calls("gameServices"), (std::vector<std::string>{"init", "showLeaderboards", "submit"}));
    auto submit = eng::events().ofType("gameServices").back();
    EXPECT_EQ(submit["score"], 12);
    EXPECT_EQ(submit["leaderboard"], config::settings().leaderboardId);
  }
  unsetenv("BRAWLORIX_GAME_SERVICES_FAIL");
  config::reloadSettings();
}

TEST(GameServices, TheLocalLeaderboardKeepsTheBestTenScores) {
  Launch l(freshDocuments("board"));
  // Twelve scores go in out of order; the lowest two, 2 and 1, drop out, which leaves 99 first and
  // 3 tenth.
  for (long s : {5, 50, 7, 12, 3, 99, 1, 2, 8, 40, 30, 6}) gameservices::service().submitScore("b", s);
  auto board = l.json("leaderboard.json");
  ASSERT_EQ(board.size(), 10u);
  EXPECT_EQ(board[0]["score"], 99);
  EXPECT_EQ(board[9]["score"], 3);
  EXPECT_EQ(board[0]["date"].get<std::string>().size(), 10u);
}
