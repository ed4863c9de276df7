// The run proof on the real game: what a run's start captures, and a fresh game that takes
// it on plays with that hero, those controls, that pool and that seed.
#include <gtest/gtest.h>

#include <algorithm>

#include "GameLaunch.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "game/Profile.h"
#include "online/Proof.h"

namespace {

using namespace gametest;

TEST(RunProof, ARunsStartIsCapturedAndAFreshGameTakesItOn) {
  const fs::path docs = freshDocuments("online-proof");
  online::RunRecord captured;
  {
    ASSERT_TRUE(launch({.documents = docs, .screenW = 720, .screenH = 1280, .seed = 42}));
    frames(10);
    online::RunCapture capture;
    EXPECT_FALSE(capture.started());
    capture.start(false, 120);
    ASSERT_TRUE(capture.started());
    eng::app().queueTouch(eng::clock().frame() + 2, eng::TouchPhase::Began, 10, 20);
    frames(4);
    captured = capture.record();
    shutdown();
  }
  EXPECT_EQ(captured.build, online::buildId());
  EXPECT_EQ(captured.seed, 42u);
  EXPECT_EQ(captured.screenWidth, 720);
  EXPECT_EQ(captured.screenHeight, 1280);
  EXPECT_EQ(captured.hero, 1);
  EXPECT_TRUE(captured.swipe);
  EXPECT_FALSE(captured.rewardedVideos);
  EXPECT_EQ(captured.adFrames, 120);
  EXPECT_TRUE(std::all_of(captured.pool.begin(), captured.pool.end(), [](int h) { return h >= 1 && h <= 56; }));
  // The input from the frame after the start, renumbered from 1.
  EXPECT_NE(captured.input.find("touch began 10 20"), std::string::npos) << captured.input;

  // Another launch (another seed, so another pool) takes the run on before its game scene.
  online::RunRecord run = captured;
  run.seed = 99;
  run.swipe = false;
  run.hero = 3;  // not owned in that launch's profile: the run's hero all the same
  for (int i = 0; i < online::kPoolSize; ++i) run.pool[i] = 1 + (i * 7) % 56;
  fs::remove_all(docs);
  fs::create_directories(docs);
  ASSERT_TRUE(launch({.documents = docs, .seed = 5, .scene = false}));
  EXPECT_NE(online::poolRows(), run.pool);
  online::applyRun(run);
  level1::defineScenes();
  eng::scenes().gotoScene("level1");
  frames(3);
  EXPECT_EQ(online::poolRows(), run.pool);
  EXPECT_FALSE(profile::swipeControls());
  EXPECT_EQ(profile::selectedHero(), 3);
  EXPECT_EQ(eng::currentSeed(), 99u);
  EXPECT_EQ(online::poolSlot(Dir::Up, 1), 0);
  EXPECT_EQ(online::poolSlot(Dir::Left, 5), 19);
  shutdown();
  fs::remove_all(docs);
}

}  // namespace
