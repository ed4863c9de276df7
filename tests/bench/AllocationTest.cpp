// Steady play allocates nothing: a replaced operator new counts every heap allocation of the
// process while frames of the real game run (and are drawn) headless.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include <gtest/gtest.h>

#include "PeakRun.h"
#include "engine/EventLog.h"
#include "engine/Render.h"
#include "engine/Stage.h"

#include "../CountingNew.h"

namespace {

namespace fs = std::filesystem;

struct Allocations : ::testing::Test {
  fs::path docs = fs::temp_directory_path() / ("brawlorix-allocations-" + std::to_string(::getpid()));
  bench::PeakRun run;
  void SetUp() override {
    fs::remove_all(docs);
    fs::create_directories(docs);
    eng::events().keep = false;  // as the game runs
  }
  void TearDown() override {
    run.stop();
    eng::events().keep = true;
    fs::remove_all(docs);
  }
  // Allocations over `frames` frames, every `drawEvery`-th one drawn.
  long count(int frames, int drawEvery) {
    auto& r = eng::renderer();
    r.draw(*eng::stage().root());  // the first show decodes and uploads what is on screen
    g_allocations = 0;
    g_counting = true;
    for (int i = 1; i <= frames; ++i) {
      run.frame();
      if (i % drawEvery == 0) r.draw(*eng::stage().root());
    }
    g_counting = false;
    return g_allocations;
  }
};

TEST_F(Allocations, TheIdleTitleAllocatesNothingOverAThousandFramesDrawnOrNot) {
  ASSERT_TRUE(run.start({.resources = BRAWLORIX_TEST_RESOURCES, .documents = docs.string(), .play = false}));
  for (int i = 0; i < 300; ++i) run.frame();  // the entrance is over; the hero breathes
  EXPECT_EQ(count(1000, 50), 0);
}

// Peak play: waves walking in, punches, knock-outs, power-ups with their aura and bursts. The
// warm-up has seen every kind of thing the run makes (each stage's skin included), so from
// then on the pools and buffers hold enough.
TEST_F(Allocations, PeakPlayAllocatesNothingOverAThousandFramesDrawnOrNot) {
  // A small screen keeps the software drawing quick; the work per frame is the same.
  ASSERT_TRUE(run.start(
      {.screenWidth = 540, .screenHeight = 960, .resources = BRAWLORIX_TEST_RESOURCES, .documents = docs.string()}));
  for (int i = 1; i <= 5000; ++i) {
    run.frame();
    if (i % 20 == 0) eng::renderer().draw(*eng::stage().root());  // every picture shown once
  }
  ASSERT_GT(bench::PeakRun::liveParticles(), 100);  // powered up: the aura is on
  unsigned long events = eng::events().emitted();
  EXPECT_EQ(count(1000, 100), 0);
  EXPECT_GT(eng::events().emitted() - events, 100u);  // and the game kept punching and spawning
}

// The counter itself: a frame that makes a new figure is seen.
TEST_F(Allocations, TheCounterSeesAFigureMadeInAFrame) {
  ASSERT_TRUE(run.start({.resources = BRAWLORIX_TEST_RESOURCES, .documents = docs.string(), .play = false}));
  for (int i = 0; i < 300; ++i) run.frame();
  g_allocations = 0;
  g_counting = true;
  auto extra = eng::Group::create("extra");
  g_counting = false;
  EXPECT_GT(g_allocations.load(), 0);
}

}  // namespace
