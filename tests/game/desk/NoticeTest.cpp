// A share on the desktop copies the text to the clipboard and says so on screen.
#include <gtest/gtest.h>

#include "GameLaunch.h"
#include "engine/EventLog.h"
#include "engine/System.h"

TEST(Share, ADesktopShareShowsCopied) {
  auto docs = gametest::freshDocuments("copied");
  ASSERT_TRUE(gametest::launch({.documents = docs, .start = {.rewardedLoaded = false, .adFrames = 10}}));
  auto* scene = gametest::currentScene();
  ASSERT_TRUE(scene);
  const double W = scene->layers().W, H = scene->layers().H;
  // Play, and let the first enemy end the run: the interstitial goes, the score screen and its
  // buttons listen.
  eng::app().queueTouch(20, eng::TouchPhase::Began, W / 2 - 70, H - 160);
  eng::app().queueTouch(21, eng::TouchPhase::Ended, W / 2 - 70, H - 160);
  gametest::frames(400);
  ASSERT_FALSE(eng::events().ofType("scoreScreen").empty());
  eng::setWindowed(true);  // the desktop's share: the clipboard
  long f = eng::clock().frame() + 1;
  eng::app().queueTouch(f, eng::TouchPhase::Began, W / 2 + 35, H - 110);
  eng::app().queueTouch(f + 1, eng::TouchPhase::Ended, W / 2 + 35, H - 110);
  gametest::frames(5);
  eng::setWindowed(false);
  auto notices = eng::events().ofType("notice");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["text"], "Copied");
  auto tree = eng::app().dumpTree().dump();
  EXPECT_NE(tree.find("\"text\":\"Copied\""), std::string::npos);
  // It goes again after a moment.
  gametest::frames(120);
  EXPECT_EQ(eng::app().dumpTree().dump().find("\"text\":\"Copied\""), std::string::npos);
  gametest::shutdown();
  std::filesystem::remove_all(docs);
}
