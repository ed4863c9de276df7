// Punch input: the swipe angles and their boundaries, the tap zones and their gaps, the
// flash, the hero views, and what a missed fist reports.
#include <cmath>
#include <numbers>
#include <optional>

#include "Play.h"

namespace playtest {
namespace {

// The swipe pad's angle: 0 down, 90 right, 180 up, 270 left.
double angleOf(double dx, double dy) {
  // atan2 takes dx first, so the angle is measured from straight down and grows toward the right:
  // (60, 0) gives 90, and (-60, 0) gives -90, which the next line turns into 270.
  double a = std::atan2(dx, dy) * 180 / std::numbers::pi;
  // Zero is lifted as well, so the result lies in (0, 360] and straight down comes out as 360.
  return a <= 0 ? a + 360 : a;
}

TEST_F(Play, SwipeAnglesPickTheDirectionAndBoundariesThrowNothing) {
  startRun();
  auto& s = scene();
  struct Case {
    double dx, dy;
    std::optional<std::string> dir;
  };
  // A move of 10 px throws nothing and one of 10.5 does. The row (-10, 3) is 10.44 px long and
  // still throws nothing, so the least distance holds for each axis, not for the length. The last
  // four rows are 20 px long, so only their angle can stop them.
  const Case cases[] = {
      {0, -60, "up"},
      {0, 60, "down"},
      {60, 0, "right"},
      {-60, 0, "left"},
      {-50, -50, "up"},  // 225, the up-left diagonal
      {60 * std::sin(250 * std::numbers::pi / 180), 60 * std::cos(250 * std::numbers::pi / 180), "left"},
      {10, 0, std::nullopt},
      {0, -10, std::nullopt},
      {-10, 3, std::nullopt},
      {10.5, 0, "right"},
      {0, -10.5, "up"},
      {-10.5, 0, "left"},
      // Exactly on the boundaries 45, 135, 245 and 315.
      {14.14213562373015, 14.142135623730152, std::nullopt},
      {14.142135623730152, -14.14213562373015, std::nullopt},
      {-18.126155740733, -8.452365234813984, std::nullopt},
      {-14.142135623731754, 14.142135623731747, std::nullopt},
  };
  // The indices 12 to 15 are the last four rows of the table; a row added before them shifts
  // these. Equality is exact on purpose: an angle off by one rounding step would fall to one side
  // and no longer test the boundary.
  EXPECT_EQ(angleOf(cases[12].dx, cases[12].dy), 45.0);
  EXPECT_EQ(angleOf(cases[13].dx, cases[13].dy), 135.0);
  EXPECT_EQ(angleOf(cases[14].dx, cases[14].dy), 245.0);
  EXPECT_EQ(angleOf(cases[15].dx, cases[15].dy), 315.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
    // The log is emptied for each row, so the counts below see this row's punch alone.
    eng::events().clear();
    // Straight into the handler, so the numbers reach it exactly.
    eng::TouchEvent began{.phase = TouchPhase::Began, .x = 0, .y = 0, .target = s.punches().ui.swipe.get()};
    // Beginning at (0, 0) makes the end point equal to the move itself, with no rounding from a
    // subtraction.
    s.punches().ui.swipe->touchListener()(began);
    eng::TouchEvent ended{.phase = TouchPhase::Ended, .x = c.dx, .y = c.dy, .target = s.punches().ui.swipe.get()};
    s.punches().ui.swipe->touchListener()(ended);
    auto punches = ofType("punch");
    if (c.dir) {
      ASSERT_EQ(punches.size(), 1u);
      EXPECT_EQ(punches[0]["dir"], *c.dir);
      EXPECT_EQ(punches[0]["via"], "swipe");
    } else {
      EXPECT_TRUE(punches.empty());
    }
  }
}

TEST_F(Play, RealSwipesOnThePadPunchAndShowTheFlashAndTheView) {
  startRun();
  auto& s = scene();
  // The swipe starts 100 px below the centre and ends 20 px below it, yet counts as up: its
  // movement decides, not its place.
  swipe(W / 2, H / 2 + 100, 0, -80);
  auto punches = ofType("punch");
  ASSERT_EQ(punches.size(), 1u);
  EXPECT_EQ(punches[0]["dir"], "up");
  // The back view, the flash above the hero turned 70 degrees, the woosh.
  EXPECT_EQ(s.punches().heroBack->alpha, 1);
  EXPECT_EQ(s.punches().heroFront->alpha, 0);
  EXPECT_DOUBLE_EQ(s.punches().punchSprite->x, W / 2);
  EXPECT_DOUBLE_EQ(s.punches().punchSprite->y, H / 2 - 40);
  EXPECT_DOUBLE_EQ(s.punches().punchSprite->rotation, 70);
  EXPECT_EQ(s.punches().punchSprite->alpha, 1);
  bool woosh = false;
  for (auto& snd : ofType("sound")) woosh = woosh || snd["file"].get<std::string>().find("woosh") != std::string::npos;
  EXPECT_TRUE(woosh);
  // The flash goes after 150 ms, the view after 200 ms.
  frames(framesFor(150) + 1);
  EXPECT_EQ(s.punches().punchSprite->alpha, 0);
  EXPECT_EQ(s.punches().heroBack->alpha, 1);
  frames(framesFor(50) + 1);
  EXPECT_EQ(s.punches().heroBack->alpha, 0);
  EXPECT_EQ(s.punches().heroFront->alpha, 1);
  // Right mirrors the side view and the flash.
  swipe(W / 2, H / 2, 80, 0);
  EXPECT_TRUE(s.punches().heroSide->flipX);
  EXPECT_EQ(s.punches().heroSide->alpha, 1);
  EXPECT_DOUBLE_EQ(s.punches().punchSprite->xScale, -1);
  EXPECT_DOUBLE_EQ(s.punches().punchSprite->x, W / 2 + 40);
  EXPECT_DOUBLE_EQ(s.punches().punchSprite->y, H / 2 + 5);
}

class AMissedSwipeShrinksTheBarAndAMissedTapDoesNot : public Play, public ::testing::WithParamInterface<int> {};

TEST_P(AMissedSwipeShrinksTheBarAndAMissedTapDoesNot, EachCase) {
  const int swipeOn = GetParam();
  presetControls(swipeOn);
  startRun();
  auto& s = scene();
  s.meter().setWidth(100);
  if (swipeOn)
    swipe(W / 2, H / 2, 0, 80);
  else
    tap(W / 2, H / 2 + 150);
  ASSERT_EQ(ofType("punch").size(), 1u);
  // Read after the input, because the frames that the input itself took have already drained the
  // bar below 100.
  const double before = s.meter().ui.powerupBar->width;
  frames(framesFor(200) + 1);  // the fist's flight ends
  const int drained = framesFor(200) + 1;
  // The drain takes 0.2 px a frame. Over 13 frames that is 2.6, so a bar at 100 should end near
  // 97.4 after a tap and 92.4 after a swipe. The tolerance of 0.45 forgives about two frames of
  // drain but not a wrong or absent 5 px penalty.
  const double expected = before - 0.2 * drained - (swipeOn ? 5 : 0);
  EXPECT_NEAR(s.meter().ui.powerupBar->width, expected, 0.45);
  EXPECT_NEAR(s.meter().ui.powerupBar1->width, s.meter().ui.powerupBar->width, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Play, AMissedSwipeShrinksTheBarAndAMissedTapDoesNot, ::testing::Values(1, 0));

TEST_F(Play, TapZonesPunchTheirWayAndTheGapsThrowNothing) {
  preset["controls.json"] = "{\"swipe\": 0}";
  startRun();
  auto& s = scene();
  struct Case {
    double x, y;
    const char* dir;  // null: nothing
  };
  const Case cases[] = {
      {W / 2, H / 2 - 150, "up"},
      {W / 2, H / 2 + 150, "down"},
      {W / 2 + 150, H / 2, "right"},
      {W / 2 - 150, H / 2, "left"},
      {W / 2, H / 2, nullptr},
      {W / 2 + 40, H / 2 - 10, nullptr},
      {10, 10, nullptr},
      {W - 10, H - 10, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    eng::events().clear();
    // The punch comes as the finger goes down.
    touch(TouchPhase::Began, c.x, c.y);
    auto punches = ofType("punch");
    if (c.dir) {
      ASSERT_EQ(punches.size(), 1u);
      EXPECT_EQ(punches[0]["dir"], c.dir);
      EXPECT_EQ(punches[0]["via"], "tap");
      ASSERT_TRUE(s.punches().tapFist());
      EXPECT_EQ(s.punches().tapFist()->myName, "fist");
    } else {
      EXPECT_TRUE(punches.empty());
    }
    // The finger is lifted before the next row, so each row begins a touch of its own.
    touch(TouchPhase::Ended, c.x, c.y);
  }
  // A swipe does nothing with the tap controls.
  eng::events().clear();
  // It starts in a corner that the table above shows to be a gap, so the touch going down cannot
  // throw a tap punch by itself.
  swipe(10, 10, 0, 100);
  EXPECT_TRUE(ofType("punch").empty());
}

TEST_F(Play, NoPunchWhilePoweringUpOrAfterTheRun) {
  startRun();
  auto& s = scene();
  s.run().poweringUp = true;
  swipe(W / 2, H / 2, 0, 80);
  EXPECT_TRUE(ofType("punch").empty());
  // Cleared before the run is ended, so each of the two flags is shown to block a punch without
  // the other.
  s.run().poweringUp = false;
  s.run().gameActive = false;
  swipe(W / 2, H / 2, 0, 80);
  EXPECT_TRUE(ofType("punch").empty());
}

// The limit is 50 px of flight, 5 for half the fist and 20 for half the body: 75. At 74 they
// overlap by 1 px, at 76 they miss by 1 px.
class AFistReachesFiftyPixelsOutAtTheEndOfItsFlight : public Play, public ::testing::WithParamInterface<int> {};

TEST_P(AFistReachesFiftyPixelsOutAtTheEndOfItsFlight, EachCase) {
  // A 10 x 10 fist 50 px out overlaps a 40 x 40 enemy body whose centre is under 75 px away.
  auto [distance, knocked] =
      std::vector<std::pair<double, bool>>{{74, true}, {76, false}}[static_cast<size_t>(GetParam())];

  SCOPED_TRACE(distance);
  startRun();
  shieldHero();
  // No scheduled spawn may bring in a second enemy, which could add a knock-out to the count.
  eng::timers.cancelAll();
  auto e = spawnOne();
  ASSERT_TRUE(e);
  frames(2);
  e->approach.cancel();  // it stands where it is put
  double ux = e->dir == Dir::Right ? 1 : e->dir == Dir::Left ? -1 : 0;
  double uy = e->dir == Dir::Down ? 1 : e->dir == Dir::Up ? -1 : 0;
  e->body->x = W / 2 + ux * distance;
  e->body->y = H / 2 + uy * distance;
  e->x = e->body->x;
  // The figure's y is 22 px below its body's centre, the same offset that reach() takes off.
  e->y = e->body->y + 22;
  frames(1);
  auto [dx, dy] = swipeToward(e->dir);
  swipe(W / 2, H / 2, dx, dy);
  ASSERT_EQ(ofType("punch").size(), 1u);
  frames(framesFor(200) + 2);
  EXPECT_EQ(ofType("knockout").size(), knocked ? 1u : 0u);
}

// The parameter is an index into the test's two rows; a further row needs a higher end here, and
// an end above the row count would read past the vector.
INSTANTIATE_TEST_SUITE_P(Play, AFistReachesFiftyPixelsOutAtTheEndOfItsFlight, ::testing::Range(0, 2));

}  // namespace
}  // namespace playtest
