// The input the app hands to the game: the script format, the input log and keys and pads.
#include <climits>
#include <cstdlib>

#include <SDL.h>

#include "Headless.h"
#include "engine/App.h"
#include "engine/EventLog.h"
#include "engine/Input.h"
#include "engine/InputLog.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Time.h"

using namespace eng;

TEST(Script, ReadsKeysPadsFingersAndLifecycle) {
  std::vector<std::string> errors;
  auto l = parseScript(
      "2 key DOWN Left\n3 key up left\n4 pad Start\n5 touch began 1.5 2 3\n6 suspend\n6 resume\n"
      "7 key left\n8 key down\n9 pad\n10 touch began 1 2 -1\n11 touch began 1 2 x\n",
      &errors);
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[0].kind, ScriptLine::Key);
  EXPECT_TRUE(l[0].down);
  EXPECT_EQ(l[0].name, "left");
  EXPECT_FALSE(l[1].down);
  EXPECT_EQ(l[2].kind, ScriptLine::Pad);
  EXPECT_EQ(l[2].name, "start");
  EXPECT_EQ(l[3].id, 3);
  EXPECT_EQ(l[3].x, 1.5);
  EXPECT_EQ(l[4].kind, ScriptLine::Suspend);
  EXPECT_EQ(l[5].kind, ScriptLine::Resume);
  EXPECT_EQ(errors.size(), 5u);
}

// Frame numbers that do not fit, or that would overflow when a tap or swipe adds its later
// touches, are refused with a reason instead of wrapping round.
TEST(Script, RefusesFramesTooLargeToPlay) {
  std::vector<std::string> errors;
  std::string max = std::to_string(LONG_MAX);
  auto l = parseScript(max + " tap 1 2\n" + max + " swipe 1 2 3 4\n99999999999999999999999 quit\n" +
                           std::to_string(kMaxScriptFrame) + " swipe 1 2 3 4\n",
                       &errors);
  ASSERT_EQ(errors.size(), 3u);
  for (auto& e : errors) EXPECT_NE(e.find("frame number above"), std::string::npos) << e;
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l.back().frame, kMaxScriptFrame + 6);
}

struct InputLogTest : coretest::Headless {};

// What the app hands over is recorded at the frame it is handed, and reads back as a script
// that hands over the same.
TEST_F(InputLogTest, RecordsWhatIsHandedAndRendersAScript) {
  opts.screenWidth = 640;
  opts.screenHeight = 960;
  start();
  std::vector<std::string> keys, pads;
  auto l = input().listen({.key = [&](const KeyEvent& k) { keys.push_back((k.down ? "+" : "-") + k.name); return true; },
                           .pad = [&](const PadEvent& p) { pads.push_back(p.button); return true; }});
  app().queueTouch(2, TouchPhase::Began, 10.25, 20, 0);
  app().queueTouch(3, TouchPhase::Moved, 1.0 / 3, 2, 5);
  app().queueInput({4, ScriptLine::Key, {}, 0, 0, 0, true, "space"});
  app().queueInput({5, ScriptLine::Key, {}, 0, 0, 0, false, "space"});
  app().queueInput({5, ScriptLine::Pad, {}, 0, 0, 0, false, "a"});
  step(6);
  EXPECT_EQ(keys, (std::vector<std::string>{"+space", "-space"}));
  EXPECT_EQ(pads, (std::vector<std::string>{"a"}));
  EXPECT_EQ(events().ofType("key").size(), 2u);
  const InputLog& log = inputLog();
  EXPECT_EQ(log.seed(), 7u);
  std::string text = log.text();
  EXPECT_EQ(text,
            "# brawlorix input\n# seed 7\n# screen 640x960\n"
            "2 touch began 10.25 20\n3 touch moved 0.3333333333333333 2 5\n4 key down space\n5 key up space\n"
            "5 pad a\n");
  std::vector<std::string> errors;
  auto back = parseScript(text, &errors);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(back.size(), 5u);
  EXPECT_EQ(back[1].x, 1.0 / 3);  // exactly the same double
  EXPECT_EQ(back[1].id, 5);
  // From a frame on, renumbered: that frame is frame 1.
  EXPECT_EQ(log.text(4, false), "1 key down space\n2 key up space\n2 pad a\n");
}

// A mark (the start of a run) forgets what came before, and the log never outgrows its cap,
// so hours of play keep memory flat.
TEST_F(InputLogTest, StaysBoundedFromTheLastMark) {
  start();
  for (long f = 1; f <= 10; ++f) app().queueTouch(f, TouchPhase::Moved, 1, 1);
  step(10);
  EXPECT_EQ(inputLog().size(), 10u);
  inputLog().mark(8);
  EXPECT_EQ(inputLog().markFrame(), 8);
  EXPECT_EQ(inputLog().size(), 3u);
  EXPECT_EQ(inputLog().text(-1, false), "1 touch moved 1 1\n2 touch moved 1 1\n3 touch moved 1 1\n");

  InputLog big;
  big.start(320, 480);
  for (size_t i = 0; i < InputLog::kMaxEntries + 50; ++i) big.pad(long(i + 1), "a");
  EXPECT_EQ(big.size(), InputLog::kMaxEntries);
  EXPECT_EQ(big.firstFrame(), 51);
}

// Scripted suspends and resumes happen between frames, as the window's focus changes do.
TEST_F(InputLogTest, ScriptedSuspendHoldsTheClockUntilTheResume) {
  start();
  app().queueInput({3, ScriptLine::Suspend});
  app().queueInput({3, ScriptLine::Resume});
  app().queueInput({6, ScriptLine::Suspend});
  for (int i = 0; i < 10; ++i) app().frame();
  EXPECT_EQ(eng::clock().frame(), 5);  // suspended before frame 6, with no resume to come
  EXPECT_FALSE(app().frame());
  auto lc = events().ofType("lifecycle");
  ASSERT_EQ(lc.size(), 3u);
  EXPECT_EQ(lc[0]["phase"], "suspend");
  EXPECT_EQ(lc[0]["frame"], 2);
  EXPECT_EQ(inputLog().text(-1, false), "3 suspend\n3 resume\n6 suspend\n");
}

// A game controller plugged in while the window runs: its buttons reach the game as pad
// presses, a flick of its stick as the D-pad's, and unplugging it is harmless.
TEST(Window, AControllerPluggedInWhileRunningIsHeard) {
  // The window loop without a window of its own on the display (SDL's dummy video), so that
  // it takes the focus from no other test's window.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  auto dir = coretest::scratch("pad");
  Options o;
  o.documents = (dir / "docs").string();
  o.resources = dir.string();
  // SDL drops a controller's events for a window without the focus unless told otherwise.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  ASSERT_TRUE(app().init(o));
  std::vector<std::string> pads;
  auto l = input().listen({.pad = [&](const PadEvent& p) { pads.push_back(p.button); return true; }});
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "test pad";
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  for (int i = 0; i < 3; ++i) app().frame();  // plugged in: opened
  SDL_Joystick* js = nullptr;
  for (int i = 0; i < SDL_NumJoysticks() && !js; ++i)
    if (SDL_JoystickIsVirtual(i)) js = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
  ASSERT_TRUE(js) << "the controller was not opened";
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_START, 1);
  SDL_JoystickUpdate();
  for (int i = 0; i < 2; ++i) app().frame();
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_START, 0);
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, -32000);
  SDL_JoystickUpdate();
  for (int i = 0; i < 2; ++i) app().frame();
  EXPECT_EQ(pads, (std::vector<std::string>{"start", "dpleft"}));
  EXPECT_NE(inputLog().text(1, false).find("pad start"), std::string::npos);
  SDL_JoystickDetachVirtual(index);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(app().frame());
  app().shutdown();
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
  std::filesystem::remove_all(dir);
}
