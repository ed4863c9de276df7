// Play allocates nothing: the test binary's own allocator counts every heap allocation of the
// process (malloc, calloc, realloc, the aligned forms and operator new, the C libraries' own
// included) while frames of the real game run (and are drawn) headless.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <new>
#include <vector>

#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PeakRun.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Render.h"
#include "engine/Stage.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "engine/Time.h"
#include "game/Launch.h"
#include "game/Profile.h"
#include "game/scenes/Level1.h"

#include "../CountingNew.h"
#include "../Scratch.h"

namespace {

namespace fs = std::filesystem;

struct Allocations : ::testing::Test {
  fs::path docs = testscratch::root() / ("brawlorix-allocations-" + std::to_string(::getpid()));
  bench::PeakRun run;
  void SetUp() override {
    // ALLOCATION_SITES=1: the call stack of every counted allocation on standard error.
    if (std::getenv("ALLOCATION_SITES")) {
      void* warm[2];
      backtrace(warm, 2);  // loads the unwinder before anything is counted
      g_onAllocation = [] {
        void* frames[24];
        int n = backtrace(frames, 24);
        backtrace_symbols_fd(frames, n, 2);
        ::write(2, "--\n", 3);
      };
    }
    fs::remove_all(docs);
    fs::create_directories(docs);
    // What SDL's software renderer does inside a drawing call is its own (the window's
    // renderer draws on the GPU); what the engine and the game do while drawing counts.
    eng::setBackendDrawHooks([] { ++t_notCounted; }, [] { --t_notCounted; });
    eng::events().keep = false;  // as the game runs
  }
  void TearDown() override {
    eng::setBackendDrawHooks(nullptr, nullptr);
    g_onAllocation = nullptr;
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

// With the event log written to a file (--events), each line is formatted into the log's own
// reused buffer: writing the events of peak play allocates nothing either.
TEST_F(Allocations, WritingTheEventLogAllocatesNothing) {
  ASSERT_TRUE(run.start(
      {.screenWidth = 540, .screenHeight = 960, .resources = BRAWLORIX_TEST_RESOURCES, .documents = docs.string()}));
  ASSERT_TRUE(eng::events().open((docs / "events.jsonl").string()));
  for (int i = 1; i <= 5000; ++i) {
    run.frame();
    if (i % 20 == 0) eng::renderer().draw(*eng::stage().root());  // every picture shown once
  }
  unsigned long events = eng::events().emitted();
  EXPECT_EQ(count(1000, 100), 0);
  EXPECT_GT(eng::events().emitted() - events, 100u);
  eng::events().close();
  EXPECT_GT(fs::file_size(docs / "events.jsonl"), 10000u);
}

// A whole run as a player has it, twice, every punch a swipe on the swipe pad: knock-outs and
// power-ups, a defeat, the continue (the video, the 3-2-1, play again), the end, the score
// screen, replay, the rebuilt scene and the new run. The first time round fills the pools and
// caches. The second time every part allocates nothing, drawn or not: the video too, whose
// card shows the next of its pictures, one it has not shown before but made ahead while the
// first card was up (ALLOCATION_PARTS=1 prints each part as it ends).
TEST_F(Allocations, PlayOfSwipesAfterAContinueAllocatesNothingTheSecondTime) {
  ASSERT_TRUE(run.start({.screenWidth = 540,
                         .screenHeight = 960,
                         .resources = BRAWLORIX_TEST_RESOURCES,
                         .documents = docs.string(),
                         .swipes = true}));
  auto scene = [] { return dynamic_cast<level1::Level1*>(eng::scenes().current()); };
  auto& r = eng::renderer();
  int drawn = 0;
  // Frames until `done` (at most `limit`), every 7th drawn; false when it never came.
  auto until = [&](auto done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      run.frame();
      if (run.frameNumber() % 7 == 0) {
        r.draw(*eng::stage().root());
        ++drawn;
      }
    }
    return done();
  };
  struct Part {
    const char* name;
    bool none;  // must allocate nothing
    long allocations;
  };
  auto poweredUpTo = [&](int stage) {
    return [&, stage] {
      auto* s = scene();
      return s && s->run().powerStage >= stage && !s->run().poweringUp;
    };
  };
  auto cycle = [&](bool counting, std::vector<Part>& parts) {
    auto part = [&](const char* name, bool none, auto done, int limit) {
      g_allocations = 0;
      g_counting = counting;
      bool ok = until(done, limit);
      g_counting = false;
      if (std::getenv("ALLOCATION_PARTS")) std::fprintf(stderr, "%s: %ld\n", name, g_allocations.load());
      parts.push_back({name, none, g_allocations.load()});
      return ok;
    };
    run.punching = true;
    const int stage = scene() ? scene()->run().powerStage : 1;
    ASSERT_TRUE(part("the first frames of the run, up to its first power-up", true, poweredUpTo(stage + 1), 8000));
    ASSERT_TRUE(profile::swipeControls());  // swipe controls: every knock-out came from a swipe
    // A skin's images are made as a slot first shows them: the first time round has made (and
    // let go) every one, and their sprites are made again in the memory and names of those.
    ASSERT_TRUE(part("knock-outs and the next power-up", true, poweredUpTo(stage + 2), 8000));
    if (!counting) until([] { return false; }, 2000);  // every view seen in that stage's skin
    long score = scene()->run().score;
    run.punching = false;  // the next enemy reaches the hero
    ASSERT_TRUE(part("the defeat and the offer", true, [&] {
      auto* s = scene();
      return s && s->endOfRun().ui.watchVideoYes && s->endOfRun().ui.watchVideoYes->isInTree();
    }, 2000));
    auto yes = scene()->endOfRun().ui.watchVideoYes;
    run.tap(yes->x, yes->y);
    run.punching = true;
    // Until the video closes and the countdown shows its 3 (the dialog gone, the field cleared).
    ASSERT_TRUE(part("the video", true, [&] { return scene() && scene()->run().countdownValue == 3; }, 2000));
    ASSERT_TRUE(part("the 3-2-1", true, [&] { return scene() && scene()->run().gameActive; }, 2000));
    ASSERT_TRUE(part("play after the continue", true, [&] { return scene() && scene()->run().score >= score + 10; }, 4000));
    run.punching = false;
    ASSERT_TRUE(part("the end and the score screen", true, [&] {
      auto* s = scene();
      return s && s->endOfRun().ui.replayBtn && s->endOfRun().ui.replayBtn->isInTree() &&
             s->endOfRun().ui.replayBtn->alpha >= 1;
    }, 3000));
    for (int i = 0; i < 30; ++i) run.frame();
    auto replay = scene()->endOfRun().ui.replayBtn;
    run.tap(replay->x, replay->y);
    ASSERT_TRUE(part("the restart (the scene rebuilt)", true, [&] { auto* s = scene(); return s && !s->run().runStarted; }, 600));
    int n = 0;
    ASSERT_TRUE(part("the title coming in", true, [&] { return ++n > 150; }, 200));
    ASSERT_TRUE(game::pressPlay(eng::clock().frame() + 1));
    ASSERT_TRUE(part("the new run starting", true, [&] { return scene() && scene()->run().gameActive; }, 600));
  };
  std::vector<Part> first, second;
  cycle(false, first);
  ASSERT_FALSE(HasFatalFailure());
  cycle(true, second);
  ASSERT_FALSE(HasFatalFailure());
  for (auto& p : second) {
    std::printf("allocations in %s: %ld\n", p.name, p.allocations);
    if (p.none) {
      EXPECT_EQ(p.allocations, 0) << p.name;
    }
  }
  EXPECT_GT(drawn, 100);
}

// What lets a rebuilt scene allocate nothing: an object made in the memory of one that went
// starts as new (nothing of the last one's state, whose children went with it) and has the room
// for its name and words already.
TEST_F(Allocations, AnObjectMadeInTheMemoryOfOneThatWentIsAsNewAndAllocatesNothing) {
  ASSERT_TRUE(run.start({.resources = BRAWLORIX_TEST_RESOURCES, .documents = docs.string(), .play = false}));
  const char* kName = "a group named at some length";
  const char* kWords = "words well past the short-string room";
  auto dumped = [](const eng::DisplayObject& o) {
    nlohmann::json j;
    o.dump(j);
    return j;
  };
  const nlohmann::json asNew = dumped(*eng::Group::create(kName));
  auto used = eng::Group::create(kName);
  used->x = 5;
  used->alpha = 0.5;
  used->isVisible = false;
  used->myName = "a tag longer than the short room";
  used->onTouch([](eng::TouchEvent&) { return true; });
  auto text = eng::Text::create(kWords, 1, 2);
  std::weak_ptr<eng::Text> textAlive = text;
  used->insert(text);
  text.reset();
  used.reset();
  EXPECT_TRUE(textAlive.expired());  // the group's children went with it
  textAlive.reset();                  // (a weak handle holds the handles' shared count)

  g_allocations = 0;
  g_counting = true;
  auto again = eng::Group::create(kName);
  auto words = eng::Text::create(kWords, 1, 2);
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(dumped(*again), asNew);
  EXPECT_EQ(again->numChildren(), 0u);
  EXPECT_FALSE(again->touchableWithin());
  EXPECT_TRUE(again->myName.empty());
  EXPECT_EQ(words->text(), kWords);
  EXPECT_EQ(words->parent(), nullptr);
}

// The counter itself: a frame that makes a new figure is seen.
TEST_F(Allocations, TheCounterSeesAFigureMadeInAFrame) {
  ASSERT_TRUE(run.start({.resources = BRAWLORIX_TEST_RESOURCES, .documents = docs.string(), .play = false}));
  for (int i = 0; i < 300; ++i) run.frame();
  // More figures than went before (whose memory a new one reuses): some need new memory.
  std::vector<eng::Ref<eng::Group>> extra;
  extra.reserve(2000);
  g_allocations = 0;
  g_counting = true;
  for (int i = 0; i < 2000; ++i) extra.push_back(eng::Group::create("extra"));
  g_counting = false;
  EXPECT_GT(g_allocations.load(), 0);
}

// And what the C libraries allocate, in each form, is counted too.
TEST(AllocationCounter, CountsEveryFormOfTheCAllocator) {
  auto counted = [](auto fn) {
    g_allocations = 0;
    g_counting = true;
    fn();
    g_counting = false;
    return g_allocations.load();
  };
  // volatile pointers so the calls are made as written.
  void* volatile p = nullptr;
  EXPECT_EQ(counted([&] { p = std::malloc(24); }), 1);
  EXPECT_EQ(counted([&] { p = std::realloc(p, 4096); }), 1);
  std::free(p);
  EXPECT_EQ(counted([&] { p = std::calloc(3, 8); }), 1);
  std::free(p);
  EXPECT_EQ(counted([&] { p = std::aligned_alloc(64, 128); }), 1);
  std::free(p);
  EXPECT_EQ(counted([&] {
              void* q = nullptr;
              if (posix_memalign(&q, 64, 100) == 0) p = q;
            }),
            1);
  std::free(p);
  EXPECT_EQ(counted([&] { p = memalign(32, 10); }), 1);
  std::free(p);
  EXPECT_EQ(counted([&] { delete new int(3); }), 1);
  struct alignas(64) Wide {
    char c[64];
  };
  EXPECT_EQ(counted([&] { delete new Wide; }), 1);
  EXPECT_EQ(counted([&] { std::free(strdup("a C library's own allocation")); }), 1);
  EXPECT_EQ(counted([] {}), 0);
}

}  // namespace
