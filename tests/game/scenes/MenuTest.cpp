// The title menu: the press pattern, every button's action and its guards.
#include "Game.h"
#include "engine/System.h"
#include "game/helpers/rateit.h"

namespace scenetest {
namespace {

using eng::TouchPhase;

// Nothing is launched in SetUp, so a test can still fill preset or set the platform name before it
// calls launchAndEnter.
struct Menu : Game {
  void launchAndEnter() {
    launch();
    // Presses aim at the position a button has in the dumped tree, so the buttons must have
    // stopped moving before a test reads it.
    frames(45);             // the whole entrance
    eng::events().clear();  // start-up's own writes and sounds
  }
  // The position is the one within the button's own layer, which matches the screen only while
  // that layer stands at x = 0. An unknown name makes find return null, and the conversion to
  // double then throws and fails the test.
  eng::Point at(const char* name) {
    auto o = find(name);
    return {o["x"].get<double>(), o["y"].get<double>()};
  }
  eng::Bounds boundsOf(const char* name) {
    auto b = find(name)["bounds"];
    return {b["xMin"], b["yMin"], b["xMax"], b["yMax"]};
  }
  void press(const char* button) {
    auto p = at(button);
    tap(p.x, p.y);
  }
  // A press that reaches a button but is refused by its guard is logged here too, with "ran"
  // false.
  std::vector<nlohmann::json> actions() { return ofType("action"); }
};

class AFingerThatSlidesOffVoidsThePressEdgesAndCancelsCount : public Menu, public ::testing::WithParamInterface<int> {};

// The parameter is an index into the case table, so the range of the suite below must match the
// number of rows.
TEST_P(AFingerThatSlidesOffVoidsThePressEdgesAndCancelsCount, EachCase) {
  struct Case {
    const char* what;
    bool slideOff;   // leave the bounds on the way
    bool endOnEdge;  // the last move lands exactly on the right edge
    TouchPhase lift;
    bool runs;
  };
  const Case cases[] = {{"slide off and back", true, false, TouchPhase::Ended, false},
                        {"onto the edge", false, true, TouchPhase::Ended, true},
                        {"cancelled by the system", false, false, TouchPhase::Cancelled, true}};
  const Case& c = cases[static_cast<size_t>(GetParam())];

  SCOPED_TRACE(c.what);
  launchAndEnter();
  auto p = at("ui.playBtn");
  auto b = boundsOf("ui.playBtn");
  touch(TouchPhase::Began, p.x, p.y);
  EXPECT_DOUBLE_EQ(find("ui.buttonoverlay")["alpha"], 0.2);
  EXPECT_DOUBLE_EQ(find("ui.buttonoverlay")["x"], p.x);
  if (c.slideOff) {
    touch(TouchPhase::Moved, b.xMax + 1, p.y);
    // One unit past the right edge is already outside: the highlight goes out, and coming back in
    // the next move must not revive the press.
    EXPECT_DOUBLE_EQ(find("ui.buttonoverlay")["alpha"], 0);
    touch(TouchPhase::Moved, p.x, p.y);
  }
  // The point is the bottom right corner, so the bounds have to count as inside on both axes at
  // once.
  if (c.endOnEdge) touch(TouchPhase::Moved, b.xMax, b.yMax);
  touch(c.lift, c.endOnEdge ? b.xMax : p.x, c.endOnEdge ? b.yMax : p.y);
  EXPECT_EQ(ofType("startGame").size(), c.runs ? 1u : 0u);
  EXPECT_EQ(state()["runStarted"], c.runs);
  // A voided press leaves no action event at all, unlike a refused one, which would be logged with
  // "ran" false.
  EXPECT_EQ(actions().size(), c.runs ? 1u : 0u);
  EXPECT_DOUBLE_EQ(find("ui.buttonoverlay")["alpha"], 0);
}

INSTANTIATE_TEST_SUITE_P(Menu, AFingerThatSlidesOffVoidsThePressEdgesAndCancelsCount, ::testing::Range(0, 3));

TEST_F(Menu, ControlsToggleSavesEachTimeAndReturnsTheLabel) {
  launchAndEnter();
  EXPECT_EQ(find("ui.controlsText")["text"], "Swipe");
  press("ui.controls");
  EXPECT_EQ(find("ui.controlsText")["text"], "Tap");
  EXPECT_EQ(docJson("controls.json")["swipe"], 0);
  press("ui.controls");
  EXPECT_EQ(find("ui.controlsText")["text"], "Swipe");
  EXPECT_EQ(docJson("controls.json")["swipe"], 1);
  EXPECT_EQ(writesOf("controls.json").size(), 2u);
  // Each press plays the select sound after the toggle.
  int selects = 0;
  // The comparison adds 1 for a select sound and 0 for another file, so unrelated sounds don't
  // disturb the count.
  for (auto& s : ofType("sound")) selects += s["file"] == "audio/select.wav";
  EXPECT_EQ(selects, 2);
}

// A stored 7 is neither 0 nor 1. It is shown like 0, and the toggle then writes 1 rather than 0.
TEST_F(Menu, AnUnknownSwipeValueShowsTapAndBecomesSwipe) {
  preset["controls.json"] = "{\"swipe\": 7}";
  launchAndEnter();
  EXPECT_EQ(find("ui.controlsText")["text"], "Tap");
  press("ui.controls");
  EXPECT_EQ(find("ui.controlsText")["text"], "Swipe");
  EXPECT_EQ(docJson("controls.json")["swipe"], 1);
}

TEST_F(Menu, PressesDuringTheSlideOutDoNothingButHighlight) {
  launchAndEnter();
  press("ui.playBtn");
  ASSERT_EQ(state()["runStarted"], true);
  // The menu is still on its way out: every title button ignores its press.
  for (const char* b : {"ui.controls", "ui.howToBtn"}) {
    auto p = at(b);
    // The layer is sliding left, so its current offset is added to the button's place in it, read
    // afresh for each button.
    double x = p.x + find("menuLayer")["x"].get<double>();
    touch(TouchPhase::Began, x, p.y);
    touch(TouchPhase::Ended, x, p.y);
  }
  // Proves that both presses fell within the slide; had the menu already arrived at -W, the checks
  // below would say nothing about the guard.
  EXPECT_GT(find("menuLayer")["x"].get<double>(), -W);
  auto acts = actions();
  ASSERT_EQ(acts.size(), 3u);
  // Entry 0 is the play press that did run, so the refused ones start at 1.
  for (size_t i = 1; i < acts.size(); ++i) EXPECT_EQ(acts[i]["ran"], false) << acts[i]["name"];
  EXPECT_EQ(ofType("startGame").size(), 1u);
  EXPECT_TRUE(writesOf("controls.json").empty());
  EXPECT_EQ(find("ui.controlsText")["text"], "Swipe");
  EXPECT_DOUBLE_EQ(find("heroSelectLayer")["y"], -H);
}

class RateOpensTheLinkOfThePlatformOnly : public Menu, public ::testing::WithParamInterface<int> {};

TEST_P(RateOpensTheLinkOfThePlatformOnly, EachCase) {
  struct Case {
    const char* platform;
    const char* appId;  // set as the iOS app id before the press
    const char* url;    // nullptr: nothing opened
  };
  const Case cases[] = {{"", "42", nullptr},
                        {"Android", "", "market://details?id=com.vennoral.brawlorix"},
                        {"iPhone OS", "", nullptr},  // the scene sets no iOS link by itself
                        {"iPhone OS", "42",
                         "https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=42"
                         "&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8"}};
  const Case& c = cases[static_cast<size_t>(GetParam())];

  SCOPED_TRACE(std::string(c.platform) + " " + c.appId);
  // One case sets the id 42 and another expects no id, so each starts from a reset to stay
  // independent of the order they run in.
  storeRating::reset();
  eng::setPlatformName(c.platform);
  launchAndEnter();
  if (*c.appId) storeRating::setiTunesURL(c.appId);
  press("ui.rateBtn");
  auto opened = ofType("openURL");
  if (c.url) {
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["url"], c.url);
  } else {
    EXPECT_TRUE(opened.empty());
  }
  // The sound and the action are expected in all four cases, even where no link opens.
  EXPECT_EQ(ofType("sound").back()["file"], "audio/select.wav");
  EXPECT_EQ(actions().back()["ran"], true);
  eng::setPlatformName("");
}

INSTANTIATE_TEST_SUITE_P(Menu, RateOpensTheLinkOfThePlatformOnly, ::testing::Range(0, 4));

// Each title button's action and its select sound come in the order the button defines.
class EachButtonPlaysItsSoundBeforeOrAfterItsAction : public Menu, public ::testing::WithParamInterface<int> {};

TEST_P(EachButtonPlaysItsSoundBeforeOrAfterItsAction, EachCase) {
  struct Case {
    const char* button;
    const char* effectType;  // the event its action leaves
    bool soundFirst;
  };
  const Case cases[] = {{"ui.playBtn", "startGame", false},
                        {"ui.controls", "write", false},
                        {"ui.gameCenterBtn", "gameServices", true},
                        {"ui.rateBtn", "openURL", true}};
  const Case& c = cases[static_cast<size_t>(GetParam())];

  SCOPED_TRACE(c.button);
  // The rate button opens no link under the empty platform name, which would leave its case
  // without an effect to find.
  eng::setPlatformName("Android");
  launchAndEnter();
  press(c.button);
  int sound = -1, effect = -1, i = 0;
  // Finds the log index of the first select sound and of the first effect. The log was cleared
  // after the entrance; otherwise start-up's own writes would be taken for the effect of the
  // controls button.
  for (auto& e : eng::events().all()) {
    if (e["type"] == "sound" && e["file"] == "audio/select.wav" && sound < 0) sound = i;
    if (e["type"] == c.effectType && effect < 0) effect = i;
    ++i;
  }
  // Both must be found before they are compared: a missing sound would stay at -1 and pass as
  // coming first.
  ASSERT_GE(sound, 0);
  ASSERT_GE(effect, 0);
  EXPECT_EQ(sound < effect, c.soundFirst);
  eng::setPlatformName("");
}

INSTANTIATE_TEST_SUITE_P(Menu, EachButtonPlaysItsSoundBeforeOrAfterItsAction, ::testing::Range(0, 4));

TEST_F(Menu, LeaderboardAndSelectionButtons) {
  launchAndEnter();
  press("ui.gameCenterBtn");
  bool shown = false;
  // Other game service calls may be in the log as well, so one matching entry is enough.
  for (auto& e : ofType("gameServices")) shown |= e["call"] == "showLeaderboards";
  EXPECT_TRUE(shown);

  press("ui.howToBtn");
  // Gives the hero screen time to slide from -H to 0, where it covers the title buttons.
  frames(13);
  EXPECT_DOUBLE_EQ(find("heroSelectLayer")["y"], 0);
  // The screen's background swallows touches meant for the title buttons beneath.
  size_t before = actions().size();
  // The arena button is still in the dumped tree under the open screen, so the tap lands exactly
  // where it stands, yet no new action may be logged.
  press("ui.arenaBtn");
  EXPECT_EQ(actions().size(), before);
  EXPECT_DOUBLE_EQ(find("arenaSelectLayer")["y"], -H);
}

}  // namespace
}  // namespace scenetest
