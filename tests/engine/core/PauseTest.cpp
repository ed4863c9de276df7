// The world pause: the game's clock stops as a whole while frames, input and the overlay's
// own schedulers go on.
#include "Headless.h"
#include "engine/Shapes.h"
#include "engine/Time.h"

using namespace eng;

struct PauseTest : coretest::Headless {};

TEST_F(PauseTest, TheWorldStopsAsAWholeAndCarriesOnWhereItWas) {
  start();
  Scope scope;
  Scope::Use use(&scope);
  int ticks = 0, overlayTicks = 0, fired = 0, overlayFired = 0;
  frames.subscribe([&](const FrameEvent&) { ++ticks; });
  overlay::frames.subscribe([&](const FrameEvent&) { ++overlayTicks; });
  timers.after(100, [&] { ++fired; });  // due at frame 6
  auto box = Rect::create(0, 0, 10, 10);
  tweens.to(box, {.x = 100}, {.time = 1000});
  auto badge = Rect::create(0, 0, 10, 10);
  step(2);
  double xBefore = box->x;
  eng::clock().pause();
  EXPECT_TRUE(eng::clock().paused());
  double t = eng::clock().time();
  overlay::timers.after(50, [&] { ++overlayFired; });
  overlay::tweens.to(badge, {.alpha = 0}, {.time = 100});
  step(30);
  EXPECT_EQ(eng::clock().frame(), 32);  // frames go on
  EXPECT_EQ(eng::clock().time(), t);    // game time does not
  EXPECT_EQ(ticks, 2);                  // the two frames before the pause
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(box->x, xBefore);
  EXPECT_EQ(overlayFired, 1);
  EXPECT_EQ(badge->alpha, 0);
  EXPECT_EQ(overlayTicks, 32);
  eng::clock().unpause();
  step(4);
  EXPECT_EQ(fired, 1);  // 2 frames before the pause + 4 after: due at 100 ms of game time
  EXPECT_EQ(ticks, 6);
  EXPECT_NEAR(box->x, 6 * 100.0 / 60, 1e-9);
  auto ev = events().ofType("pause");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0]["paused"], true);
  EXPECT_EQ(ev[0]["frame"], 2);
  EXPECT_EQ(ev[1]["paused"], false);
}
