/*
 * Runs tweens, timers, frame listeners, scopes and the clock frame by frame and checks values,
 * counts and firing order. Apart from the easing curves, a test calls start() first and then
 * step(n), which advances n frames of kFrameMs (1000 / 60 ms), so expected values follow from the
 * frame count: step(3) is 50 ms. Callbacks report into locals captured by reference, which the
 * test reads between steps. After a cancel, enough frames follow for the work to have fired, so an
 * unchanged value shows that the cancel held.
 */
#include <string>
#include <vector>

#include "Headless.h"
#include "engine/Shapes.h"
#include "engine/Time.h"

using namespace eng;
using coretest::Headless;

using TimeTest = Headless;

TEST_F(TimeTest, TweenEndsExactlyOnItsTargetsAndRunsLinearByDefault) {
  start();
  auto r = Rect::create(10, 20, 5, 5);
  bool done = false;
  tweens.to(r, {.x = 110, .alpha = 0.3, .rotation = 33.3}, {.time = 100, .onComplete = [&] { done = true; }});
  step(3);  // 50 ms of 100: halfway, linear
  // Half of the change is applied: 10 + 100 * 0.5 = 60, and alpha goes from 1 towards 0.3, so 1 -
  // 0.7 * 0.5 = 0.65.
  EXPECT_NEAR(r->x, 60, 1e-9);
  EXPECT_NEAR(r->alpha, 0.65, 1e-9);
  EXPECT_EQ(r->y, 20);  // untouched
  step(2);             // 83.3 ms
  EXPECT_FALSE(done);
  step(1);  // 100 ms
  EXPECT_TRUE(done);
  // Compared exactly, not with a tolerance: start plus change can round to a neighbour of 0.3 or
  // 33.3, so the last frame has to store the target itself.
  EXPECT_EQ(r->x, 110);
  EXPECT_EQ(r->alpha, 0.3);
  EXPECT_EQ(r->rotation, 33.3);
  EXPECT_EQ(tweens.count(), 0u);
}

TEST_F(TimeTest, CustomEasingReceivesElapsedDurationStartAndChange) {
  start();
  auto r = Rect::create(40, 50, 5, 5);
  struct Call { double t, d, b, c; };
  std::vector<Call> calls;
  // A shake: the same target as the start, an offset that dies down.
  auto shake = [&](double t, double d, double b, double c) {
    calls.push_back({t, d, b, c});
    return b + (t < d ? 10 : 0);
  };
  tweens.to(r, {.x = r->x, .y = r->y}, {.time = 1000, .easing = shake});
  step(1);
  ASSERT_EQ(calls.size(), 2u);  // once for x, once for y
  EXPECT_NEAR(calls[0].t, kFrameMs, 1e-9);
  EXPECT_EQ(calls[0].d, 1000);
  EXPECT_EQ(calls[0].b, 40);
  EXPECT_EQ(calls[0].c, 0);
  EXPECT_EQ(calls[1].b, 50);
  // The easing's result is stored as it is, 40 + 10, although the change is 0.
  EXPECT_EQ(r->x, 50);
  // With the first step this makes 61 frames, about 1017 ms, which is past the duration of 1000.
  step(60);
  EXPECT_EQ(r->x, 40);  // ends on the target, not on the easing's last value
  EXPECT_EQ(r->y, 50);
}

TEST_F(TimeTest, NamedEasingsStartAndEndOnTheirEndpoints) {
  for (const char* n : {"linear", "inQuad", "outQuad", "inOutQuad", "inCubic", "outCubic", "inOutCubic", "inSine",
                        "outSine", "inOutSine", "inExpo", "outExpo", "inOutExpo", "inBack", "outBack", "outElastic",
                        "outBounce"}) {
    Easing e = easing::named(n);
    // The start has the looser tolerance because an exponential curve such as 2^(10(t/d - 1)) is
    // still 1/1024 at t = 0, about 0.01 for a change of 10.
    EXPECT_NEAR(e(0, 300, 5, 10), 5, 0.02) << n;
    EXPECT_NEAR(e(300, 300, 5, 10), 15, 1e-9) << n;
  }
  EXPECT_GT(easing::outQuad(150, 300, 0, 1), 0.5);
  EXPECT_LT(easing::inQuad(150, 300, 0, 1), 0.5);
}

TEST_F(TimeTest, DelayReadsStartValuesWhenTheTweenStarts) {
  start();
  auto r = Rect::create(0, 0, 5, 5);
  tweens.to(r, {.x = 100}, {.time = 100, .delay = 50});
  r->x = 50;  // moved before the delay is over
  step(3);  // 50 ms: starts now
  EXPECT_EQ(r->x, 50);
  step(3);  // 50 ms into 100
  // Half way from 50 to 100. A start value read when to() was called would give 50 here.
  EXPECT_NEAR(r->x, 75, 1e-9);
}

TEST_F(TimeTest, CancelOneAllAndByTarget) {
  start();
  auto a = Rect::create(0, 0, 5, 5), b = Rect::create(0, 0, 5, 5);
  bool aDone = false;
  Tween ta = tweens.to(a, {.x = 100}, {.time = 50, .onComplete = [&] { aDone = true; }});
  tweens.to(a, {.y = 100}, {.time = 50});
  tweens.to(b, {.x = 100}, {.time = 50});
  // Ends the x tween alone; the y tween on the same object runs on to 100. A cancelled tween does
  // not call onComplete.
  ta.cancel();
  EXPECT_FALSE(ta.active());
  tweens.cancel(b.get());
  step(5);
  EXPECT_EQ(a->x, 0);
  EXPECT_FALSE(aDone);
  EXPECT_EQ(a->y, 100);
  EXPECT_EQ(b->x, 0);
  tweens.to(a, {.x = 1}, {.time = 50});
  tweens.to(b, {.x = 1}, {.time = 50});
  tweens.cancelAll();
  step(5);
  EXPECT_EQ(a->x, 0);
  EXPECT_EQ(b->x, 0);
}

TEST_F(TimeTest, TimersAndTweensRunInADeterministicOrderOnTheFrameClock) {
  start();
  std::vector<std::string> log;
  auto r = Rect::create(0, 0, 5, 5);
  auto sub = frames.subscribe([&](const FrameEvent& e) { log.push_back("frame" + std::to_string(e.frame)); });
  timers.after(30, [&] { log.push_back("t30b"); });  // due at the same frame as t20: later due fires later
  timers.after(20, [&] { log.push_back("t20"); });
  timers.after(20, [&] { log.push_back("t20bis"); });  // same due time: order made
  tweens.to(r, {.x = 1}, {.time = 30, .onComplete = [&] { log.push_back("tween"); }});
  // Frame 1 ends at 16.7 ms, before anything is due. Frame 2 ends at 33.3 ms and reaches all of
  // it: timers fire first, then tweens, then the frame listeners, which is why "frame2" comes
  // last.
  app().frame();
  app().frame();
  EXPECT_EQ(log, (std::vector<std::string>{"frame1", "t20", "t20bis", "t30b", "tween", "frame2"}));
  sub.cancel();
  // After ms fires at the first frame whose time has reached it; repeating timers keep going.
  log.clear();
  int n = 0;
  auto rep = timers.every(100, [&] { ++n; }, 3);
  // 500 ms would be enough for five firings; the limit of 3 ends the timer and makes its handle
  // inactive.
  step(30);
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(rep.active());
  auto forever = timers.every(50, [&] { ++n; });
  step(6);  // 100 ms
  EXPECT_EQ(n, 5);
  forever.cancel();
  step(6);
  EXPECT_EQ(n, 5);
}

TEST_F(TimeTest, FrameEventCarriesTimeAndFrameNumber) {
  start();
  std::vector<FrameEvent> seen;
  // The returned handle is dropped and the listener still hears all 60 frames, so losing a
  // Subscription does not cancel it.
  frames.subscribe([&](const FrameEvent& e) { seen.push_back(e); });
  step(60);
  ASSERT_EQ(seen.size(), 60u);
  EXPECT_EQ(seen.front().frame, 1);
  EXPECT_NEAR(seen.front().time, 1000.0 / 60, 1e-9);
  EXPECT_EQ(seen.back().frame, 60);
  EXPECT_NEAR(seen.back().time, 1000, 1e-9);
}

TEST_F(TimeTest, SubscribingAndCancellingDuringDispatchIsSafe) {
  start();
  std::vector<std::string> log;
  // Declared before the lambdas that capture them by reference. An empty Subscription tests false,
  // so `late` is subscribed once only.
  Subscription second, late;
  auto first = frames.subscribe([&](const FrameEvent&) {
    log.push_back("first");
    second.cancel();  // not called again, even later in this dispatch
    if (!late) late = frames.subscribe([&](const FrameEvent&) { log.push_back("late"); });
  });
  second = frames.subscribe([&](const FrameEvent&) { log.push_back("second"); });
  Subscription self;
  self = frames.subscribe([&](const FrameEvent&) {
    log.push_back("self");
    self.cancel();
  });
  step(2);
  // Frame 1 runs first and self; second is cancelled before its turn, and late, added during the
  // dispatch, has to wait. Frame 2 runs first and late.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "self", "first", "late"}));
}

TEST_F(TimeTest, DestroyingAScopeCancelsWhatItOwnedAndNothingElse) {
  start();
  int owned = 0, app = 0, nested = 0;
  auto r = Rect::create(0, 0, 5, 5);
  {
    Scope scope;
    {
      // While this lives, new timers, listeners and tweens belong to `scope`, unless an owner is
      // passed, as with Scope::app() below.
      Scope::Use use(&scope);
      timers.after(50, [&] { ++owned; });
      frames.subscribe([&](const FrameEvent&) { ++owned; });
      tweens.to(r, {.x = 100}, {.time = 100, .onComplete = [&] { ++owned; }});
      // Work scheduled from a callback belongs to the callback's owner.
      timers.after(10, [&] { timers.after(1000, [&] { ++nested; }); });
      frames.subscribe([&](const FrameEvent&) { ++app; }, Scope::app());
    }
    // 33.3 ms: the 10 ms timer has fired after `use` ended, so the timer it makes can get its
    // owner only from the callback. The 50 ms timer is not due yet.
    step(2);
    EXPECT_EQ(owned, 2);  // two frames of the listener
    EXPECT_EQ(app, 2);
  }
  // Two more seconds, past the due times of both the 50 ms timer and the nested one.
  step(120);
  EXPECT_EQ(owned, 2);
  EXPECT_EQ(nested, 0);
  EXPECT_LT(r->x, 100);
  EXPECT_EQ(app, 122);
  EXPECT_EQ(timers.count(), 0u);
}

TEST_F(TimeTest, SuspendStopsTheClockWithoutAJumpInGameTime) {
  start();
  std::vector<std::string> hooks;
  auto h1 = eng::clock().onSuspend([&] { hooks.push_back("suspend"); });
  auto h2 = eng::clock().onResume([&] { hooks.push_back("resume"); });
  int systems = 0, order = 0, listenerAt = 0, systemAt = 0;
  auto h3 = eng::clock().addSystem([&](const FrameEvent&) { ++systems; systemAt = ++order; });
  frames.subscribe([&](const FrameEvent&) { listenerAt = ++order; });
  step(3);
  EXPECT_EQ(systems, 3);
  EXPECT_GT(systemAt, listenerAt);  // systems run after the per-frame listeners
  eng::clock().suspend();
  // A second suspend in a row changes nothing: one hook call and one lifecycle event are expected
  // for the pair.
  eng::clock().suspend();
  step(10);
  EXPECT_EQ(eng::clock().frame(), 3);
  eng::clock().resume();
  step(1);
  EXPECT_EQ(eng::clock().frame(), 4);
  EXPECT_NEAR(eng::clock().time(), 4 * kFrameMs, 1e-9);
  EXPECT_EQ(hooks, (std::vector<std::string>{"suspend", "resume"}));
  EXPECT_EQ(events().ofType("lifecycle").size(), 2u);
  // The hooks capture locals of this test by reference, so they are taken out before those locals
  // end.
  for (auto h : {h1, h2, h3}) eng::clock().removeHook(h);
}

TEST_F(TimeTest, CallbacksMayClearEverythingMidDispatch) {
  start();
  auto a = Rect::create(0, 0, 5, 5), b = Rect::create(0, 0, 5, 5);
  int later = 0;
  // Both tweens finish in the first frame. The first one's callback cancels the second before its
  // onComplete is called; listeners and timers below follow the same pattern.
  tweens.to(a, {.x = 1}, {.time = 10, .onComplete = [] { tweens.cancelAll(); }});
  tweens.to(b, {.x = 1}, {.time = 10, .onComplete = [&] { ++later; }});
  frames.subscribe([](const FrameEvent&) { frames.clear(); });
  frames.subscribe([&](const FrameEvent&) { ++later; });
  timers.after(5, [] { timers.cancelAll(); });
  timers.after(5, [&] { ++later; });
  step(3);
  EXPECT_EQ(later, 0);
  EXPECT_EQ(tweens.count() + frames.count() + timers.count(), 0u);
}
