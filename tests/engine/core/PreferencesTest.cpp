// The app's own preferences file: read at start-up, defaults for anything it cannot say.
#include <fstream>

#include "Headless.h"
#include "engine/Audio.h"
#include "engine/Preferences.h"

using namespace eng;

TEST(Preferences, RoundTripsAndReadsDamageAsDefaults) {
  Preferences p;
  p.window = WindowPlacement{-20, 40, 540, 960, true};
  p.sound = {.on = false, .music = 0.25, .effects = 0.5};
  Preferences back = parsePreferences(preferencesText(p));
  ASSERT_TRUE(back.window);
  EXPECT_EQ(back.window->x, -20);
  EXPECT_EQ(back.window->height, 960);
  EXPECT_TRUE(back.window->fullscreen);
  EXPECT_EQ(back.sound, p.sound);
  // Vibration is on unless the file says it is off; a file that never turned it off says nothing.
  EXPECT_TRUE(back.vibration);
  EXPECT_EQ(preferencesText(p).find("vibration"), std::string::npos);
  p.vibration = false;
  EXPECT_FALSE(parsePreferences(preferencesText(p)).vibration);
  EXPECT_TRUE(parsePreferences(R"({"version":1,"vibration":"off"})").vibration);

  std::string deep(100000, '[');
  struct Case {
    std::string text;
    bool window;
    Audio::Settings sound;
  } cases[] = {
      {"", false, {}},
      {"not json", false, {}},
      {"[1,2]", false, {}},
      {R"({"version":2,"sound":{"on":false}})", false, {}},  // a later version: not ours to read
      {R"({"version":1,"window":{"x":1,"y":2,"width":0,"height":5}})", false, {}},
      {R"({"version":1,"window":{"x":"1","y":2,"width":3,"height":5}})", false, {}},
      {R"({"version":1,"window":{"x":1,"y":2,"width":3,"height":5,"fullscreen":1}})", true, {}},
      {R"({"version":1,"sound":{"on":"no","music":7,"effects":null}})", false, {.on = true, .music = 1, .effects = 1}},
      {R"({"version":1,"sound":{"on":false,"music":-1,"effects":0.5}})", false, {.on = false, .music = 0, .effects = 0.5}},
      {R"({"version":1,"x":)" + deep, false, {}},
  };
  for (auto& c : cases) {
    Preferences r = parsePreferences(c.text);
    EXPECT_EQ(r.window.has_value(), c.window) << c.text.substr(0, 80);
    if (r.window) EXPECT_FALSE(r.window->fullscreen);
    EXPECT_EQ(r.sound, c.sound) << c.text.substr(0, 80);
  }
}

struct PreferencesApp : coretest::Headless {};

// The sound settings are applied at start-up, and changing them writes the file atomically.
TEST_F(PreferencesApp, SoundSettingsAreAppliedAtStartAndSavedWhenChanged) {
  std::filesystem::create_directories(dir / "docs");
  std::ofstream(dir / "docs" / kPreferencesFile) << R"({"version":1,"sound":{"on":false,"music":0.5,"effects":1}})";
  start();
  EXPECT_FALSE(audio().settings().on);
  EXPECT_EQ(audio().settings().music, 0.5);
  setSound({.on = true, .music = 0.5, .effects = 0.75});
  Preferences saved = loadPreferences();
  EXPECT_TRUE(saved.sound.on);
  EXPECT_EQ(saved.sound.effects, 0.75);
  // A fresh profile starts with everything on, and writes nothing until something changes.
  app().shutdown();
  std::filesystem::remove_all(dir / "docs");
  start();
  EXPECT_TRUE(audio().settings().on);
  EXPECT_FALSE(std::filesystem::exists(dir / "docs" / kPreferencesFile));
}
