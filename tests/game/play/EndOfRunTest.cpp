// Defeat, the continue offer, the countdown, the interstitial cadence and the score screen.
#include "Play.h"
#include "engine/Audio.h"
#include "engine/Scene.h"
#include "game/helpers/heroSettings.h"

namespace playtest {
namespace {

size_t soundsOf(Play& p, const char* file) {
  size_t n = 0;
  for (auto& s : p.ofType("sound")) n += s["file"].get<std::string>().find(file) != std::string::npos;
  return n;
}

// Two enemies from opposite sides, walking at the same speed, reach the hero together.
std::pair<eng::Ref<enemyPool::Enemy>, eng::Ref<enemyPool::Enemy>> twoAtOnce(Play& p) {
  auto& s = p.scene();
  for (int tries = 0; tries < 50; ++tries) {
    auto a = p.spawnOne();
    s.run().approachSpeed = a->transitionSpeed;
    auto b = p.spawnOne();
    if (a && b &&
        ((a->dir == Dir::Up && b->dir == Dir::Down) || (a->dir == Dir::Down && b->dir == Dir::Up) ||
         (a->dir == Dir::Left && b->dir == Dir::Right) || (a->dir == Dir::Right && b->dir == Dir::Left)))
      return {a, b};
    s.waves().resetEnemies();
    p.frames(2);
  }
  ADD_FAILURE() << "no opposite pair";
  return {};
}

TEST_F(Play, TwoEnemiesInOneFrameMakeOneDefeat) {
  startOptions.rewardedLoaded = false;
  startRun();
  auto& s = scene();
  eng::timers.cancelAll();  // no spawn chain: only the two below
  eng::events().clear();
  auto [a, b] = twoAtOnce(*this);
  ASSERT_TRUE(a && b);
  // Mirror images of each other: both bodies reach the hero's in the same physics step.
  double last = reach(*a);
  for (int f = 0; f < 300 && ofType("defeat").empty(); ++f) {
    ASSERT_NEAR(reach(*a), reach(*b), 1e-6);
    last = reach(*a);
    frames(1);
  }
  ASSERT_EQ(ofType("defeat").size(), 1u);
  // The bodies overlap only once the centres are less than 30 px apart: the defeat comes in
  // the frame whose step takes the enemies under 30, never at 30 itself.
  EXPECT_GE(last, 30);
  EXPECT_LT(last - a->transitionSpeed, 30);
  frames(5);
  EXPECT_EQ(ofType("defeat").size(), 1u);
  EXPECT_EQ(soundsOf(*this, "hit.wav"), 1u);
  // Fresh profile: 3, the defeat makes 4, the end requests an interstitial, 0, then 1.
  auto ends = ofType("endRun");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["interstitial"], true);
  EXPECT_EQ(docJson("defSet.json")["adCounter"], 1);
  EXPECT_FALSE(s.run().gameActive);
  EXPECT_EQ(s.run().continuesLeft, 1);  // no video, so no offer: the continue is of no use
  // The field is cleared at once.
  for (auto& e : allEnemies()) EXPECT_FALSE(e->isActive) << e->dir;
}

TEST_F(Play, LeavingTheOfferAloneEndsTheRunAfter175FramesWithoutMusic) {
  startRun();
  auto& s = scene();
  shieldHero();
  s.hits().setScore(4);
  eng::timers.cancelAll();
  spawnOne();
  eng::Body::of(*s.punches().heroBody())->setActive(true);
  ASSERT_TRUE(runUntil("offerContinue", 1, 300));
  EXPECT_EQ(s.run().continuesLeft, 0);
  ASSERT_TRUE(s.endOfRun().ui.timeBar);
  EXPECT_EQ(s.endOfRun().ui.timeBar->width, 175);
  EXPECT_EQ(s.endOfRun().labels.watchVideoText->text(), "Watch  video  to  continue");
  EXPECT_TRUE(ofType("endRun").empty());
  bool paused = false;
  for (auto& a : ofType("audio")) paused = paused || a["action"] == "pause";
  EXPECT_TRUE(paused);
  // The first-stage skin is back on the hero.
  EXPECT_EQ(s.punches().heroFront->skinName(), heroSettings::skin(s.run().selectedHero, 1));
  frames(100);
  EXPECT_EQ(s.endOfRun().ui.timeBar->width, 75);
  frames(75);
  EXPECT_EQ(s.endOfRun().ui.timeBar->width, 0);
  EXPECT_TRUE(ofType("endRun").empty());
  frames(1);
  ASSERT_EQ(ofType("endRun").size(), 1u);
  ASSERT_EQ(ofType("didWatchVideo").size(), 1u);
  EXPECT_EQ(ofType("didWatchVideo")[0]["answer"], "no");
  EXPECT_FALSE(s.endOfRun().ui.timeBar->isInTree());
  EXPECT_FALSE(s.endOfRun().ui.watchVideoYes->isInTree());
  // The score screen, without music: nothing resumed it.
  ASSERT_EQ(ofType("scoreScreen").size(), 1u);
  for (auto& a : ofType("audio")) EXPECT_NE(a["action"], "resume");
}

TEST_F(Play, YesFreezesTheBarThenTheVideoResumesTheRunAfterACountdown) {
  startOptions.adFrames = 30;
  startRun();
  auto& s = scene();
  shieldHero();
  s.hits().setScore(5);
  const long hits = s.run().hits;
  eng::timers.cancelAll();
  s.run().powerStage = 3;
  s.punches().setHeroSkin(std::string(heroSettings::skin(s.run().selectedHero, 3)));
  auto e = spawnOne();
  eng::Body::of(*s.punches().heroBody())->setActive(true);
  ASSERT_TRUE(runUntil("offerContinue", 1, 300));
  auto oldBody = s.punches().heroBody();
  frames(20);
  const double width = s.endOfRun().ui.timeBar->width;
  tap(s.endOfRun().ui.watchVideoYes->x, s.endOfRun().ui.watchVideoYes->y);
  EXPECT_FALSE(s.run().offerTimerRunning);
  frames(5);
  EXPECT_EQ(s.endOfRun().ui.timeBar->width, width - 1);  // one frame of shrinking while the finger was down
  EXPECT_TRUE(ofType("didWatchVideo").empty());
  // The video closes by itself: the countdown begins at once.
  ASSERT_TRUE(runUntil("didWatchVideo", 1, 100));
  const long closed = eng::clock().frame();
  EXPECT_EQ(ofType("didWatchVideo")[0]["answer"], "yes");
  auto cd = ofType("countdown");
  ASSERT_EQ(cd.size(), 1u);
  EXPECT_EQ(cd[0]["value"], 3);
  EXPECT_EQ(s.endOfRun().labels.countDownTimer->text(), "3");
  EXPECT_FALSE(s.endOfRun().watchVideoBG->isInTree());
  // The field is empty and there is a new hero body.
  for (auto& en : allEnemies()) EXPECT_FALSE(en->isActive);
  EXPECT_NE(s.punches().heroBody(), oldBody);
  EXPECT_TRUE(s.punches().heroBody()->isInTree());
  EXPECT_EQ(s.punches().heroFront->skinName(), heroSettings::skin(s.run().selectedHero, 1));
  EXPECT_EQ(s.run().powerStage, 3);
  ASSERT_TRUE(runUntil("countdown", 3, 200));
  cd = ofType("countdown");
  EXPECT_EQ(cd[1]["value"], 2);
  EXPECT_EQ(cd[2]["value"], 1);
  EXPECT_NEAR((cd[1]["frame"].get<long>() - closed) * eng::kFrameMs, 1000, eng::kFrameMs);
  EXPECT_NEAR((cd[2]["frame"].get<long>() - closed) * eng::kFrameMs, 2000, eng::kFrameMs);
  EXPECT_FALSE(s.run().gameActive);
  ASSERT_TRUE(runUntil("resume", 1, 100));
  EXPECT_NEAR((eng::clock().frame() - closed) * eng::kFrameMs, 3000, 2 * eng::kFrameMs);
  EXPECT_TRUE(s.run().gameActive);
  EXPECT_EQ(s.run().countdownValue, 0);
  EXPECT_EQ(s.run().score, 5);
  EXPECT_EQ(s.run().hits, hits);
  // A second defeat goes straight to the score screen.
  eng::events().clear();
  ASSERT_TRUE(runUntil("defeat", 1, 600));
  frames(2);
  EXPECT_TRUE(ofType("offerContinue").empty());
  EXPECT_EQ(ofType("scoreScreen").size(), 1u);
  (void)e;
}

TEST_F(Play, NoAfterYesEndsTheRunAndALateVideoChangesNothing) {
  startOptions.adFrames = 60;
  startRun();
  auto& s = scene();
  eng::timers.cancelAll();
  spawnOne();
  ASSERT_TRUE(runUntil("offerContinue", 1, 300));
  tap(s.endOfRun().ui.watchVideoYes->x, s.endOfRun().ui.watchVideoYes->y);
  // What No does, while the video is still up (the house ad card covers the dialog here).
  s.endOfRun().didWatchVideo("no");
  s.endOfRun().endRun();
  frames(80);  // the video closes and reports "yes"
  ASSERT_EQ(ofType("didWatchVideo").size(), 2u);
  EXPECT_EQ(ofType("endRun").size(), 1u);
  EXPECT_TRUE(ofType("countdown").empty());
  EXPECT_FALSE(s.run().gameActive);
  // Any later close of a video finds no offer to close.
  s.endOfRun().didWatchVideo("yes");
  frames(framesFor(3500));
  EXPECT_TRUE(ofType("countdown").empty());
  EXPECT_FALSE(s.run().gameActive);
}

// One run with no continue: play, wait for the defeat, let the score screen settle.
void oneRun(Play& p) {
  p.startRun();
  ASSERT_TRUE(p.runUntil("scoreScreen", 1, 1200));
  p.frames(framesFor(1600));
}

TEST_F(Play, InterstitialsAtRunsOneThreeAndFiveAcrossReplays) {
  startOptions.rewardedLoaded = false;
  startOptions.adFrames = 5;
  oneRun(*this);
  std::vector<bool> requested;
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE(run);
    auto ends = ofType("endRun");
    ASSERT_EQ(ends.size(), 1u);
    requested.push_back(ends[0]["interstitial"]);
    if (run == 5) break;
    // Replay: the reload scene brings a fresh instance with the title menu.
    auto& s = scene();
    eng::events().clear();
    tap(s.endOfRun().ui.replayBtn->x, s.endOfRun().ui.replayBtn->y);
    frames(60);
    ASSERT_EQ(eng::scenes().currentName(), "level1");
    frames(45);
    touch(TouchPhase::Began, W / 2 - 70, H - 160);
    touch(TouchPhase::Ended, W / 2 - 70, H - 160);
    ASSERT_TRUE(runUntil("scoreScreen", 1, 1200));
    frames(framesFor(1600));
  }
  EXPECT_EQ(requested, (std::vector<bool>{true, false, true, false, true}));
}

class TheScoreScreenSavesHitsAlwaysAndTheBestOnlyWhenBeaten : public Play, public ::testing::WithParamInterface<int> {};

TEST_P(TheScoreScreenSavesHitsAlwaysAndTheBestOnlyWhenBeaten, EachCase) {
  struct Case {
    long best, score;
    bool newBest;
  };
  const auto each = std::vector{Case{5, 0, false}, Case{5, 5, false}, Case{5, 6, true}};
  const Case c = each[static_cast<size_t>(GetParam())];

  SCOPED_TRACE(c.score);
  preset["highScore1.data"] = std::to_string(c.best);
  preset["hits.data"] = "40";
  startOptions.rewardedLoaded = false;
  startRun();
  auto& s = scene();
  s.hits().setScore(c.score);
  s.run().hits = 40 + c.score;
  eng::events().clear();
  s.endOfRun().endRun();
  auto sc = ofType("scoreScreen");
  ASSERT_EQ(sc.size(), 1u);
  EXPECT_EQ(sc[0]["newBest"], c.newBest);
  EXPECT_EQ(writesOf("highScore1.data").size(), c.newBest ? 1u : 0u);
  EXPECT_EQ(doc("highScore1.data"), std::to_string(c.newBest ? c.score : c.best));
  size_t submits = 0;
  for (auto& g : ofType("gameServices")) submits += g["call"] == "submit";
  EXPECT_EQ(submits, c.newBest ? 1u : 0u);
  EXPECT_EQ(doc("hits.data"), std::to_string(40 + c.score));
  // "Score" above the number, in white, on the score layer; the field is hidden.
  EXPECT_EQ(s.endOfRun().scoreLabel->text(), "Score");
  EXPECT_EQ(s.hits().scoreText->text(), std::to_string(c.score));
  EXPECT_EQ(s.hits().scoreText->parent(), s.layers().score.get());
  EXPECT_DOUBLE_EQ(s.hits().scoreText->y, H / 2 - 70);
  EXPECT_EQ(s.layers().game->alpha, 0);
  EXPECT_FALSE(s.menu().backdrop->isInTree());
}

INSTANTIATE_TEST_SUITE_P(Play, TheScoreScreenSavesHitsAlwaysAndTheBestOnlyWhenBeaten, ::testing::Range(0, 3));

TEST_F(Play, ReplayAndShareListenOnlyAfterTheirFadeIn) {
  startOptions.rewardedLoaded = false;
  startOptions.adFrames = 5;
  startRun();
  auto& s = scene();
  s.hits().setScore(12);
  s.endOfRun().endRun();
  frames(10);  // the interstitial closes
  eng::events().clear();
  // Deaf during the 1500 ms fade-in.
  tap(s.endOfRun().ui.replayBtn->x, s.endOfRun().ui.replayBtn->y);
  tap(s.endOfRun().ui.shareBtn->x, s.endOfRun().ui.shareBtn->y);
  EXPECT_TRUE(ofType("share").empty());
  EXPECT_TRUE(ofType("action").empty());
  frames(framesFor(1500));
  EXPECT_EQ(s.endOfRun().ui.replayBtn->alpha, 1);
  tap(s.endOfRun().ui.shareBtn->x, s.endOfRun().ui.shareBtn->y);
  auto shares = ofType("share");
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0]["message"], "I scored 12 in Brawlorix");
  EXPECT_EQ(shares[0]["service"], "facebook");
  EXPECT_EQ(soundsOf(*this, "select.wav"), 1u);
  auto* first = &s;
  tap(s.endOfRun().ui.replayBtn->x, s.endOfRun().ui.replayBtn->y);
  frames(60);
  EXPECT_EQ(eng::scenes().currentName(), "level1");
  EXPECT_NE(&scene(), first);
}

}  // namespace
}  // namespace playtest
