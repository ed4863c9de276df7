/*
 * Exercises how a touch travels from the stage to the listeners of display objects. Listeners
 * write what they receive into a log, and the tests compare that log, or the result of the touch
 * call, with the expected route. The route starts with a hit test at the point, goes on from the
 * topmost object down until a listener returns true, and is bypassed while an object holds the
 * focus. Further tests cover the geometry behind the hit test, input from a script file, and the
 * group bookkeeping that lets the search skip branches without listeners.
 */
#include <fstream>
#include <string>
#include <vector>

#include "Headless.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Time.h"

using namespace eng;
using coretest::Headless;

struct TouchTest : Headless {
  std::vector<std::string> log;
  // x and y are the centre, so a box at 100,100 covers 80 to 120 on both axes. Boxes made later
  // lie above earlier ones, which the order tests rely on.
  Ref<Rect> box(const std::string& name, double x, double y, bool takes) {
    auto r = Rect::create(x, y, 40, 40);
    r->myName = name;
    r->onTouch([this, name, takes](TouchEvent& e) {
      // The qualifier is needed: the captured string `name` hides the function of the same name.
      log.push_back(name + ":" + std::string(eng::name(e.phase)));
      return takes;
    });
    stage().insert(r);
    return r;
  }
};

TEST_F(TouchTest, RunsFromTheTopMostDownUntilAListenerTakesIt) {
  start();
  auto bottom = box("bottom", 100, 100, true);
  auto middle = box("middle", 100, 100, false);
  auto top = box("top", 100, 100, false);
  auto elsewhere = box("elsewhere", 200, 200, true);
  EXPECT_TRUE(stage().touch(TouchPhase::Began, 110, 110));
  EXPECT_EQ(log, (std::vector<std::string>{"top:began", "middle:began", "bottom:began"}));
  log.clear();
  // Setting a listener replaces the old one, so "middle:ended" is not logged. Without focus each
  // phase is routed afresh: the end starts at the top again although bottom took the beginning.
  middle->onTouch([this](TouchEvent& e) {
    log.push_back("middle-takes");
    EXPECT_EQ(e.target->myName, "middle");
    return true;
  });
  stage().touch(TouchPhase::Ended, 110, 110);
  EXPECT_EQ(log, (std::vector<std::string>{"top:ended", "middle-takes"}));
  log.clear();
  // Nothing under the point: nobody hears it, but the engine logs it.
  events().clear();
  EXPECT_FALSE(stage().touch(TouchPhase::Began, 5, 5));
  stage().touch(TouchPhase::Ended, 5, 5);
  EXPECT_TRUE(log.empty());
  auto logged = events().ofType("touch");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0]["phase"], "began");
  EXPECT_EQ(logged[0]["x"], 5);
}

TEST_F(TouchTest, OnlyShownOrHitTestableObjectsTakePart) {
  start();
  auto under = box("under", 100, 100, true);
  auto hidden = box("hidden", 100, 100, true);
  // With the parent shown, `hidden` is reached if it is hit-testable, or if it is visible with
  // alpha above 0; even 0.01 is enough. Otherwise the touch lands on `under`, which shows the
  // miss.
  struct Case { bool visible; double alpha; bool hitTestable; bool parentVisible; bool reached; };
  const Case cases[] = {
      {true, 1, false, true, true},   {false, 1, false, true, false}, {true, 0, false, true, false},
      {false, 1, true, true, true},   {true, 0, true, true, true},    {true, 1, false, false, false},
      {true, 0.01, false, true, true},
  };
  auto parent = Group::create();
  stage().insert(parent);
  // Moves the box off the stage into the group, which was inserted after `under` and so keeps it
  // on top.
  parent->insert(hidden);
  for (auto& c : cases) {
    hidden->isVisible = c.visible;
    hidden->alpha = c.alpha;
    hidden->isHitTestable = c.hitTestable;
    parent->isVisible = c.parentVisible;
    log.clear();
    stage().touch(TouchPhase::Began, 100, 100);
    // Ends the touch so that the next case begins a new one; only the first log entry is checked.
    stage().touch(TouchPhase::Cancelled, 100, 100);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], c.reached ? "hidden:began" : "under:began")
        << c.visible << c.alpha << c.hitTestable << c.parentVisible;
  }
  // Without a listener an object never takes part, and the touch falls through.
  hidden->onTouch(nullptr);
  hidden->isVisible = true;
  parent->isVisible = true;
  log.clear();
  stage().touch(TouchPhase::Began, 100, 100);
  EXPECT_EQ(log[0], "under:began");
}

TEST_F(TouchTest, FocusRoutesTheRestOfTheTouchUntilReleased) {
  start();
  auto other = box("other", 200, 200, true);
  auto zone = Rect::create(100, 100, 40, 40);
  stage().insert(zone);
  std::vector<std::string> seen;
  // Capturing by reference matters: a copy of `zone` held in its own listener would keep the
  // object alive past the reset below.
  zone->onTouch([&](TouchEvent& e) {
    seen.push_back(std::string(name(e.phase)) + "@" + std::to_string(int(e.x)) + "," + std::to_string(int(e.y)) +
                   " from " + std::to_string(int(e.xStart)));
    if (e.phase == TouchPhase::Began) stage().setFocus(zone, e.id);
    // Focus outlives the handler call, so it must be given up here or the next touch would still
    // go to the zone.
    if (e.phase == TouchPhase::Ended) stage().setFocus(nullptr, e.id);
    return true;
  });
  stage().touch(TouchPhase::Began, 100, 100);
  stage().touch(TouchPhase::Moved, 200, 200);  // over `other`, still the zone's
  stage().touch(TouchPhase::Ended, 210, 205);
  EXPECT_EQ(seen, (std::vector<std::string>{"began@100,100 from 100", "moved@200,200 from 100",
                                            "ended@210,205 from 100"}));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(stage().focus(0), nullptr);
  // Released: the next touch finds objects by position again.
  stage().touch(TouchPhase::Began, 200, 200);
  EXPECT_EQ(log, (std::vector<std::string>{"other:began"}));
  stage().touch(TouchPhase::Ended, 200, 200);
  // A focused object that is removed keeps its touch; one that is gone receives nothing.
  seen.clear();
  stage().touch(TouchPhase::Began, 100, 100);
  zone->removeSelf();
  stage().touch(TouchPhase::Moved, 101, 101);
  // Two entries, the beginning and the move: the local reference keeps the removed zone alive.
  EXPECT_EQ(seen.size(), 2u);
  // Drops the last reference; the focus does not own its object, so the end of the touch finds no
  // taker.
  zone.reset();
  EXPECT_FALSE(stage().touch(TouchPhase::Ended, 102, 102));
}

TEST_F(TouchTest, HitTestingFollowsTransformsAndShapes) {
  start();
  auto g = Group::create();
  g->x = 100;
  g->y = 100;
  g->rotation = 45;
  g->xScale = 2;
  stage().insert(g);
  auto r = Rect::create(0, 0, 20, 10);
  r->onTouch([](TouchEvent&) { return true; });
  g->insert(r);
  // The rect spans x -20..20 (scaled) and y -5..5, rotated 45 degrees clockwise.
  EXPECT_TRUE(hits(*r, 100, 100));
  // The offset 14,14 is about 19.8 along the rotated x axis, or 9.9 before scaling, just within
  // the half width of 10. The next point lies 19.8 along the y axis, far past 5.
  EXPECT_TRUE(hits(*r, 100 + 14, 100 + 14));
  EXPECT_FALSE(hits(*r, 100 + 14, 100 - 14));
  // The bounds are centred on 200,200, so 185,185 is the corner-relative point 5,5, inside since 5
  // + 5 is below 40; 215,215 becomes 35,35, beyond the slanted edge.
  auto tri = Polygon::create(200, 200, {{0, 0}, {40, 0}, {0, 40}});
  EXPECT_TRUE(hits(*tri, 185, 185));
  EXPECT_FALSE(hits(*tri, 215, 215));  // inside the bounds, outside the triangle
}

TEST_F(TouchTest, ScriptedTouchesArriveThroughTheHarnessInContentUnits) {
  opts.screenWidth = 1080;
  opts.screenHeight = 1920;
  auto script = dir / "in.txt";
  {
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before the engine reads it.
    std::ofstream(script) << "# a tap and a swipe\n2 tap 100 100\n5 swipe 10 20 110 220\n";
  }
  opts.script = script.string();
  start();
  // Covers the whole content area: 1080 pixels over 320 units is 3.375 per unit, and 1920 / 3.375
  // is about 569.
  auto pad = Rect::create(160, 284, 320, 569);
  std::vector<std::string> seen;
  pad->onTouch([&](TouchEvent& e) {
    seen.push_back(std::to_string(events().frame) + " " + std::string(name(e.phase)) + " " +
                   std::to_string(int(e.x)) + "," + std::to_string(int(e.y)));
    return true;
  });
  stage().insert(pad);
  app().runLoop();
  // A tap ends one frame after it begins; the swipe passes its midpoint 60,120 three frames in and
  // ends after six.
  EXPECT_EQ(seen, (std::vector<std::string>{"2 began 100,100", "3 ended 100,100", "5 began 10,20", "8 moved 60,120",
                                            "11 ended 110,220"}));
  EXPECT_EQ(eng::clock().frame(), 11);  // stops after the script's last line
}

// A hit test skips groups with no listener anywhere inside; that must follow every way a
// listener comes and goes: moved between groups, taken out and put back, cleared, and
// cleared by itself while it runs.
TEST_F(TouchTest, ListenersDeepInGroupsAreFoundWhereverTheyMove) {
  start();
  auto outer = Group::create("outer"), inner = Group::create("inner"), other = Group::create("other");
  stage().insert(outer);
  stage().insert(other);
  outer->insert(inner);
  auto r = box("deep", 100, 100, true);
  inner->insert(r);
  // Exactly one hit is expected, as `deep` is the only object here with a listener.
  auto found = [&] { return stage().hitTest(110, 110).size() == 1; };
  EXPECT_TRUE(found());
  EXPECT_TRUE(outer->touchableWithin());
  // Inserting into a new parent takes the group out of the old one, so both ancestors must update
  // what they know of listeners within.
  other->insert(inner);  // moved
  EXPECT_TRUE(found());
  EXPECT_FALSE(outer->touchableWithin());
  EXPECT_TRUE(other->touchableWithin());
  inner->removeSelf();
  EXPECT_FALSE(found());
  EXPECT_FALSE(other->touchableWithin());
  outer->insert(inner);
  EXPECT_TRUE(found());
  r->onTouch(nullptr);
  EXPECT_FALSE(found());
  EXPECT_FALSE(outer->touchableWithin());
  // A listener that clears itself takes effect when it returns.
  r->onTouch([&r](TouchEvent&) {
    // Clears the function that is still running, so the engine has to keep it alive until it
    // returns; its true result still counts for this touch.
    r->onTouch(nullptr);
    return true;
  });
  EXPECT_TRUE(found());
  EXPECT_TRUE(stage().touch(TouchPhase::Began, 110, 110));
  EXPECT_FALSE(found());
  EXPECT_FALSE(outer->touchableWithin());
}
