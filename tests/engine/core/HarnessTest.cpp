/*
 * Checks the engine's run harness from its parsing up to whole runs. Option and script parsing are
 * called directly and judged by the values and error counts they return, and the random generator
 * by its draws. Where BRAWLORIX_EXE is defined, the built game is run as a child process and
 * judged only by its exit code and the files it leaves. The last test drives the shared app in
 * this process, so it must go init, frames, then shutdown.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Headless.h"
#include "Pixels.h"
#include "engine/App.h"
#include "engine/Display.h"
#include "engine/Random.h"
#include "engine/Time.h"

using namespace eng;

TEST(Harness, ParsesExactlyTheDocumentedOptions) {
  std::string err;
  auto o = parseOptions({"--headless", "--frames", "90", "--seed", "42", "--screen", "750x1334", "--documents", "/d",
                         "--resources=/r", "--script", "s.txt", "--events", "-", "--screenshot", "30:a.png",
                         "--screenshot", "60:b.png", "--dump", "45:t.json"},
                        &err);
  ASSERT_TRUE(o) << err;
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(*o->frames, 90);
  EXPECT_EQ(*o->seed, 42u);
  EXPECT_EQ(o->screenWidth, 750);
  EXPECT_EQ(o->screenHeight, 1334);
  EXPECT_EQ(o->documents, "/d");
  EXPECT_EQ(o->resources, "/r");
  EXPECT_EQ(o->events, "-");
  ASSERT_EQ(o->screenshots.size(), 2u);
  EXPECT_EQ(o->screenshots[1], (std::pair<long, std::string>{60, "b.png"}));
  EXPECT_EQ(o->dumps[0].first, 45);
  auto d = parseOptions({}, &err);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->screenWidth, 1080);
  EXPECT_EQ(d->screenHeight, 1920);
  EXPECT_FALSE(d->frames);
  // Each list breaks one rule: a missing value, a non-number, a zero frame, a size without a
  // height or with a trailing x, a screenshot without its frame, and an unknown flag.
  for (auto bad : std::vector<std::vector<std::string>>{{"--frames"}, {"--frames", "x"}, {"--frames", "0"},
                                                        {"--screen", "100"}, {"--screen", "10x10x"},
                                                        {"--screenshot", "a.png"}, {"--dump", "0:x"}, {"--fast"}})
    EXPECT_FALSE(parseOptions(bad, &err)) << bad[0];
}

TEST(Harness, ScriptCommandsExpandIntoTouches) {
  std::vector<std::string> errors;
  // The tap becomes a touch that begins at frame 1 and ends at frame 2, so with the move and the
  // quit there are four lines. The two errors are "nonsense" and the unknown phase "up".
  auto lines = parseScript("# comment\n\n3 touch moved 1 2  # trailing\n1 tap 5 6\n10 quit\nnonsense\n4 touch up 1 2\n",
                           &errors);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].frame, 1);  // sorted by frame
  EXPECT_EQ(lines[0].phase, TouchPhase::Began);
  EXPECT_EQ(lines[1].frame, 2);
  EXPECT_EQ(lines[1].phase, TouchPhase::Ended);
  EXPECT_EQ(lines[2].phase, TouchPhase::Moved);
  EXPECT_EQ(lines[2].x, 1);
  EXPECT_EQ(lines[3].kind, ScriptLine::Quit);
  EXPECT_EQ(errors.size(), 2u);
}

TEST(Harness, RandomIsSeededAndUnbiasedOverInclusiveRanges) {
  Random a(123), b(123);
  int counts[4] = {0, 0, 0, 0};
  for (int i = 0; i < 40000; ++i) {
    int64_t v = a.range(1, 4);
    ASSERT_EQ(v, b.range(1, 4));
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 4);
    ++counts[v - 1];
  }
  // 40000 draws over four values average 10000 each, with a standard deviation near 87. The fixed
  // seed makes the counts repeat from run to run.
  for (int c : counts) EXPECT_NEAR(c, 10000, 400);
  EXPECT_EQ(a.range(7, 7), 7);
  setFixedSeed(true, 5);
  // With a fixed seed set, reseeding must restart the same sequence, so the first draw after each
  // call is equal.
  seedFromClock();
  int64_t first = eng::random().range(0, 1000000);
  seedFromClock();
  EXPECT_EQ(eng::random().range(0, 1000000), first);
  // The shared generator outlives this test, so the fixed seed is switched off again for later
  // ones.
  setFixedSeed(false, 0);
}

#ifdef BRAWLORIX_EXE
// The real executable, headless: frames, events, dump and screenshot.
TEST(Harness, TheGameRunsHeadlessAndWritesItsOutputs) {
  auto dir = coretest::scratch("exe");
  auto script = dir / "s.txt";
  std::ofstream(script) << "20 tap 160 449\n";
  std::string cmd = std::string(BRAWLORIX_EXE) + " --headless --frames 40 --seed 3 --screen 640x960 --documents " +
                    (dir / "docs").string() + " --script " + script.string() + " --events " +
                    (dir / "ev.jsonl").string() + " --screenshot 30:" + (dir / "shot.png").string() + " --dump 30:" +
                    (dir / "tree.json").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream ev(dir / "ev.jsonl");
  std::string line;
  long lastFrame = 0;
  int touches = 0, scenesSeen = 0;
  while (std::getline(ev, line)) {
    auto j = nlohmann::json::parse(line);
    ASSERT_TRUE(j.contains("frame") && j.contains("type")) << line;
    lastFrame = std::max(lastFrame, j["frame"].get<long>());
    if (j["type"] == "touch") ++touches;
    if (j["type"] == "scene") ++scenesSeen;
  }
  // One scripted tap is logged as two touches, its begin and its end.
  EXPECT_EQ(touches, 2);
  EXPECT_GE(scenesSeen, 3);
  EXPECT_LE(lastFrame, 40);
  auto tree = nlohmann::json::parse(std::ifstream(dir / "tree.json"));
  EXPECT_EQ(tree["frame"], 30);
  EXPECT_EQ(tree["content"]["width"], 320);
  EXPECT_EQ(tree["screen"]["width"], 640);
  EXPECT_FALSE(tree["scene"].get<std::string>().empty());
  EXPECT_FALSE(tree["objects"].empty());
  // pixelAt gives an alpha of -1 when the image cannot be loaded, so 255 also proves the file is
  // readable.
  coretest::Rgba corner = coretest::pixelAt((dir / "shot.png").string(), 0, 0);
  EXPECT_EQ(corner.a, 255);  // a picture of the screen's size was written
  EXPECT_EQ(coretest::pixelAt((dir / "shot.png").string(), 639, 959).a, 255);
  std::filesystem::remove_all(dir);
}
#endif

// The windowed loop on a real display (the test command provides one under Xvfb).
TEST(Window, OpensLetterboxedAndRunsFrames) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  auto dir = coretest::scratch("window");
  Options o;
  o.screenWidth = 1536;  // a 4 : 3 tablet: 360 x 480 content
  o.screenHeight = 2048;
  o.documents = (dir / "docs").string();
  o.resources = dir.string();
  ASSERT_TRUE(app().init(o));
  EXPECT_FALSE(isHeadless());
  EXPECT_EQ(contentWidth(), 360);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(app().frame());
  EXPECT_EQ(eng::clock().frame(), 5);
  const DisplayConfig& d = display();
  // The scaled content plus an equal bar on either side must fill the output width.
  EXPECT_NEAR(d.content.width * d.scale, d.outputWidth - 2 * d.offsetX, 1e-6);
  app().shutdown();
  std::filesystem::remove_all(dir);
}
