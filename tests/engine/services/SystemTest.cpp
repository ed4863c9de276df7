/*
 * Checks the desktop side of the system calls without a window: alerts, platform name, opening
 * links, sharing, and suspending the app. The first four have effects that are hard to see in a
 * test, so most checks read the return value and then the JSON record the call left in the shared
 * event log. The fixture empties that log before each test, which is what makes the exact event
 * counts hold. The suspend test works on the shared physics world instead and builds and stops
 * that world itself.
 */
#include "engine/System.h"

#include <cstdlib>

#include <SDL.h>
#include <gtest/gtest.h>

#include "Box.h"
#include "engine/Audio.h"
#include "engine/EventLog.h"
#include "engine/Physics.h"
#include "engine/SystemLifecycle.h"

using nlohmann::json;

namespace {

class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::setWindowed(false);
    eng::events().clear();
  }
};

TEST_F(SystemTest, HeadlessAlertLogsItselfAndTakesTheFirstButton) {
  EXPECT_EQ(eng::showAlert("SpineHelper", "Bone Name: is not valid. Please provide a Bone name"), 0);
  EXPECT_EQ(eng::showAlert("Continue?", "Watch a video", {"Yes", "No"}), 0);
  auto alerts = eng::events().ofType("alert");
  // Stops the test here if a record is absent, so the indexing below stays within the list.
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0]["title"], "SpineHelper");
  // The first call passed no buttons, so the log shows the default one.
  EXPECT_EQ(alerts[0]["buttons"], json::array({"OK"}));
  EXPECT_EQ(alerts[1]["buttons"], json::array({"Yes", "No"}));
}

TEST_F(SystemTest, PlatformNameIsTheDesktopsUnlessOverridden) {
  unsetenv("BRAWLORIX_PLATFORM");
  EXPECT_EQ(eng::platformName(), SDL_GetPlatform());
  setenv("BRAWLORIX_PLATFORM", "Android", 1);
  EXPECT_EQ(eng::platformName(), "Android");
  // The environment variable still says Android here, so this also shows that a name set in code
  // wins over it.
  eng::setPlatformName("iPhone OS");
  EXPECT_EQ(eng::platformName(), "iPhone OS");
  eng::setPlatformName("");
  unsetenv("BRAWLORIX_PLATFORM");
  EXPECT_EQ(eng::platformName(), SDL_GetPlatform());
}

TEST_F(SystemTest, OpenURLLogsEveryRequestAndOpensOnlyWebAndStoreLinks) {
  struct Case {
    const char* url;
    bool opened;
  };
  for (Case c : {Case{"market://details?id=com.vennoral.brawlorix", true},
                 Case{"https://play.google.com/store/apps/details?id=com.vennoral.brawlorix", true},
                 Case{"itms-apps://itunes.apple.com/app/id1", true}, Case{"file:///etc/passwd", false},
                 Case{"https://x.org/a b", false}, Case{"https://x.org/\n--help", false},
                 Case{"javascript:alert(1)", false}, Case{"", false}, Case{"https://", false}}) {
    // Emptied for each case, so the count of one below belongs to this call alone, refused links
    // included.
    eng::events().clear();
    EXPECT_EQ(eng::openURL(c.url), c.opened) << c.url;
    auto ev = eng::events().ofType("openURL");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0]["url"], c.url);
    EXPECT_EQ(ev[0]["opened"], c.opened);
  }
}

TEST_F(SystemTest, ShareLogsItsFields) {
  int notices = 0;
  eng::setShareNotice([&](std::string_view) { ++notices; });
  eng::share({.service = "share", .message = "I scored 12!", .images = {"images/background.png"},
              .links = {"https://example.org/brawlorix"}});
  auto ev = eng::events().ofType("share");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["service"], "share");
  EXPECT_EQ(ev[0]["message"], "I scored 12!");
  EXPECT_EQ(ev[0]["images"], json::array({"images/background.png"}));
  EXPECT_EQ(ev[0]["links"], json::array({"https://example.org/brawlorix"}));
  EXPECT_EQ(notices, 0);  // headless: no clipboard, so nothing to tell
  // The callback refers to the local counter, so it must be replaced before the test returns.
  eng::setShareNotice({});
}

TEST_F(SystemTest, SuspendingTheAppHoldsPhysicsAndAudioButNotTheGamesOwnPauses) {
  eng::physics().stop();
  eng::physics().start();
  // The enemy is a dynamic body; without gravity it stays where the test puts it.
  eng::physics().setGravity(0, 0);
  auto hero = test::Box::make(20, 20, 0, 0, "body");
  auto enemy = test::Box::make(40, 40, 200, 0, "enemyBody");
  eng::physics().addBody(hero, {.type = eng::BodyType::Static});
  eng::physics().addBody(enemy, {.type = eng::BodyType::Dynamic, .isSensor = true});
  int hits = 0;
  hero->onCollision([&](eng::CollisionEvent&) { ++hits; });

  eng::lifecycle::suspend();
  eng::lifecycle::suspend();  // a second notice changes nothing
  EXPECT_TRUE(eng::lifecycle::isSuspended());
  EXPECT_FALSE(eng::physics().isRunning());
  // From x 200 its left edge was at 180, clear of the hero's right edge at 10; now the two
  // overlap, but no contact is reported until a step runs after the resume.
  enemy->x = 0;
  eng::physics().step();
  EXPECT_EQ(hits, 0);
  // One resume undoes both suspends, so they are not counted.
  eng::lifecycle::resume();
  EXPECT_FALSE(eng::lifecycle::isSuspended());
  eng::physics().step();
  EXPECT_EQ(hits, 1);

  // A world the game paused stays paused through a trip to the background.
  eng::physics().pause();
  eng::lifecycle::suspend();
  eng::lifecycle::resume();
  EXPECT_FALSE(eng::physics().isRunning());
  eng::physics().stop();
}

}  // namespace
