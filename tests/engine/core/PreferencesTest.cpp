// The app's own preferences file: read at start-up, defaults for anything it cannot say.
#include <fstream>
#include <optional>
#include <tuple>
#include <vector>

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

// A saved window larger than every display, or mostly off them, is fitted onto the display
// it overlaps most, whole and in its shape; one on no display is not used.
TEST(Preferences, ASavedWindowIsFittedToTheDisplays) {
  const std::vector<DisplayArea> one = {{0, 0, 1920, 1040}}, two = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
  struct Case {
    const char* name;
    WindowPlacement saved;
    std::vector<DisplayArea> displays;
    std::optional<WindowPlacement> want;
  } cases[] = {
      {"as saved", {100, 50, 540, 960}, one, WindowPlacement{100, 50, 540, 960}},
      {"20000 square", {0, 0, 20000, 20000}, one, WindowPlacement{0, 0, 1040, 1040}},
      {"a corner left", {1856, 976, 540, 960}, one, WindowPlacement{1380, 80, 540, 960}},
      {"left and up", {-500, -900, 540, 960}, one, WindowPlacement{0, 0, 540, 960}},
      {"mostly on the second", {1800, 10, 540, 960}, two, WindowPlacement{1920, 10, 540, 960}},
      {"tall on the second", {2000, 0, 600, 2000}, two, WindowPlacement{2000, 0, 307, 1024}},
      {"on no display", {5000, 5000, 540, 960}, one, std::nullopt},
      {"no displays", {0, 0, 540, 960}, {}, std::nullopt},
  };
  for (auto& c : cases) {
    auto got = fitPlacement(c.saved, c.displays, 203, 360);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(std::tie(got->x, got->y, got->width, got->height), std::tie(c.want->x, c.want->y, c.want->width, c.want->height))
        << c.name << ": " << got->x << "," << got->y << " " << got->width << "x" << got->height;
  }
}

// A preferences file that is there but cannot be read is left as it is; one far too large
// (a 3 GB sparse file) is not read at all and gives the defaults.
TEST_F(PreferencesApp, AnUnreadableOrHugeFileIsNeitherReadWholeNorOverwritten) {
  std::filesystem::create_directories(dir / "docs" / kPreferencesFile);  // unreadable as a file
  start();
  EXPECT_FALSE(savePreferences(preferences()));
  setSound({.on = false, .music = 0.5, .effects = 0.75});
  EXPECT_TRUE(std::filesystem::is_directory(dir / "docs" / kPreferencesFile));
  app().shutdown();
  std::filesystem::remove_all(dir / "docs");
  std::filesystem::create_directories(dir / "docs");
  {
    std::ofstream f(dir / "docs" / kPreferencesFile);
    f << R"({"version":1,"sound":{"on":false}})";
  }
  std::filesystem::resize_file(dir / "docs" / kPreferencesFile, 3ull << 30);
  start();
  EXPECT_TRUE(audio().settings().on);
  app().shutdown();
  std::filesystem::remove_all(dir / "docs");
}
