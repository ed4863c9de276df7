// Hits and the power meter: a knock-out by a fist, the jolt and the knock-back, the score,
// the bar's growth, mark and drain, the power-up with its shock wave, shake and two seconds.
#include <cmath>

#include "Play.h"
#include "game/Profile.h"
#include "game/helpers/heroSettings.h"

namespace playtest {
namespace {

// Spawn one enemy and let it walk in until a fist can reach it (body within 70 px).
eng::Ref<enemyPool::Enemy> approachingEnemy(Play& p) {
  auto e = p.spawnOne();
  if (!e) return nullptr;
  for (int f = 0; f < 300 && p.reach(*e) >= 70; ++f) p.frames(1);
  return e;
}

// A run with the hero shielded and one enemy within reach, swiped at.
eng::Ref<enemyPool::Enemy> swipeAtOneEnemy(Play& p) {
  p.startRun();
  p.shieldHero();
  auto e = approachingEnemy(p);
  if (!e) return nullptr;
  auto [dx, dy] = Play::swipeToward(e->dir);
  p.swipe(p.W / 2, p.H / 2, dx, dy);
  return e;
}

TEST_F(Play, AFistKnocksAnEnemyOffItsSideAndTheFieldJolts) {
  auto e = swipeAtOneEnemy(*this);
  ASSERT_TRUE(e);
  auto& s = scene();
  const Dir dir = e->dir;
  const long hitsBefore = profile::hits();  // the balance the scene read at its create
  ASSERT_TRUE(runUntil("knockout", 1, 20));
  auto ko = ofType("knockout")[0];
  EXPECT_EQ(ko["dir"], dir::name(dir));
  EXPECT_EQ(ko["by"], "fist");
  EXPECT_EQ(s.run().score, 1);
  EXPECT_EQ(s.run().hits, hitsBefore + 1);
  EXPECT_EQ(s.hits().scoreText->text(), "1");
  EXPECT_FALSE(e->body);
  EXPECT_FALSE(e->approach.active());
  EXPECT_TRUE(s.meter().dustEmitter->isEmitting());
  // The landed fist grew the bar.
  auto bars = ofType("powerBar");
  ASSERT_FALSE(bars.empty());
  const int growth = bars.back()["growth"];
  EXPECT_TRUE(growth >= 12 && growth <= 18 && growth != 15) << growth;
  // The jolt: 10 px the punch's way within 50 ms, back within the next 100 ms.
  const bool horizontal = dir == Dir::Left || dir == Dir::Right;
  const double sign = (dir == Dir::Left || dir == Dir::Up) ? -1 : 1;
  frames(framesFor(50));
  EXPECT_DOUBLE_EQ(horizontal ? s.layers().world->x : s.layers().world->y, 10 * sign);
  frames(framesFor(100) + 1);
  EXPECT_DOUBLE_EQ(s.layers().world->x, 0);
  EXPECT_DOUBLE_EQ(s.layers().world->y, 0);
  // The knock-back ends after 300 ms (18 frames) with the enemy back at its start, hidden;
  // it is free to spawn again 10 ms later, in the next frame, and not before.
  const long hitFrame = ko["frame"];
  while (eng::clock().frame() < hitFrame + 18) frames(1);
  EXPECT_EQ(e->x, e->originalX);
  EXPECT_EQ(e->alpha, 0);
  EXPECT_TRUE(e->isActive);
  frames(1);
  EXPECT_FALSE(e->isActive);
  EXPECT_FALSE(e->runtime.animationIsPlaying);
  EXPECT_EQ(e->returnSkeleton()->alpha, 0);  // the figure does not stay frozen in flight
  EXPECT_FALSE(s.meter().dustEmitter->isEmitting());
}

class OverlappingJoltsAndShakesLeaveTheFieldInItsPlace : public Play, public ::testing::WithParamInterface<int> {};

TEST_P(OverlappingJoltsAndShakesLeaveTheFieldInItsPlace, EachCase) {
  // A knock-out from above, then within its 150 ms jolt either a knock-out from below or a
  // power-up: the field ends where it rests.
  const auto each = std::vector{false, true};
  const bool powerUp = each[static_cast<size_t>(GetParam())];

  SCOPED_TRACE(powerUp ? "power-up" : "second knock-out");
  startRun();
  shieldHero();
  auto& s = scene();
  eng::timers.cancelAll();
  eng::Ref<enemyPool::Enemy> up, down;
  for (int k = 0; k < 40 && !(up && down); ++k) {
    auto e = spawnOne();
    if (e && e->dir == Dir::Up && !up)
      up = e;
    else if (e && e->dir == Dir::Down && !down)
      down = e;
    else if (e) {  // out of the way
      e->approach.cancel();
      e->body->removeSelf();
      e->body = nullptr;
    }
  }
  ASSERT_TRUE(up && down);
  // Both within a fist's reach, standing still.
  for (auto& [e, side] : {std::pair{up, -1.0}, std::pair{down, 1.0}}) {
    e->approach.cancel();
    e->y = H / 2 + side * 40 + 22;
    e->body->y = e->y - 22;
  }
  s.punches().punch(Dir::Up, level1::Via::Tap);
  ASSERT_TRUE(runUntil("knockout", 1, 15));
  frames(2);  // the field is on its way up
  if (powerUp)
    s.meter().powerUp();
  else
    s.punches().punch(Dir::Down, level1::Via::Tap);
  frames(framesFor(1200));
  EXPECT_EQ(ofType("knockout").size(), 2u);
  EXPECT_DOUBLE_EQ(s.layers().world->x, 0);
  EXPECT_DOUBLE_EQ(s.layers().world->y, 0);
}

INSTANTIATE_TEST_SUITE_P(Play, OverlappingJoltsAndShakesLeaveTheFieldInItsPlace, ::testing::Range(0, 2));

TEST_F(Play, KnockBackTargetsBySide) {
  startRun();
  shieldHero();
  auto& s = scene();
  // Every side once, with its flight watched at its end.
  std::set<Dir> seen;
  for (int k = 0; k < 30 && seen.size() < 4; ++k) {
    auto e = approachingEnemy(*this);
    ASSERT_TRUE(e);
    if (seen.count(e->dir)) {
      s.waves().resetEnemies();
      continue;
    }
    seen.insert(e->dir);
    auto [dx, dy] = swipeToward(e->dir);
    swipe(W / 2, H / 2, dx, dy);
    ASSERT_TRUE(runUntil("knockout", seen.size(), 20));
    // A linear flight of 300 ms (18 frames) from where it was hit to its target.
    const double x0 = e->x, y0 = e->y;
    frames(1);
    const double x1 = e->x, y1 = e->y, r1 = e->rotation;
    frames(1);
    const double vx = e->x - x1, vy = e->y - y1, vr = e->rotation - r1;
    struct Target {
      double x, y, rotation;
    } t = e->dir == Dir::Left    ? Target{-40, H / 2 - 40, 180}
          : e->dir == Dir::Right ? Target{W + 40, H / 2 - 40, 180}
          : e->dir == Dir::Up    ? Target{W / 2 - 40, -100, 0}
                                 : Target{W / 2 + 40, H + 100, 0};
    SCOPED_TRACE(e->dir);
    EXPECT_NEAR(x0 + 18 * vx, t.x, 1e-6);
    EXPECT_NEAR(y0 + 18 * vy, t.y, 1e-6);
    EXPECT_NEAR(18 * vr, t.rotation, 1e-6);
    EXPECT_EQ(e->alpha, 1);
    frames(20);
    s.waves().resetEnemies();
  }
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(Play, SetScoreClampsAtZeroAndPulsesOnlyInALiveRun) {
  startRun();
  auto& s = scene();
  s.hits().setScore(-3);
  EXPECT_EQ(s.run().score, 0);
  EXPECT_EQ(s.hits().scoreText->text(), "0");
  frames(framesFor(200));
  EXPECT_NEAR(s.hits().scoreText->xScale, 1.2, 1e-9);
  frames(framesFor(200) + 1);
  EXPECT_NEAR(s.hits().scoreText->xScale, 1, 1e-9);
  s.run().gameActive = false;
  s.hits().setScore(7);
  EXPECT_EQ(s.hits().scoreText->text(), "7");
  frames(5);
  EXPECT_EQ(s.hits().scoreText->xScale, 1);
}

TEST_F(Play, PowerStepsAndTheStageCapOverSixPowerUps) {
  startRun();
  auto& s = scene();
  const int expectedStep[] = {12, 9, 6, 6, 6, 6};
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    s.meter().setWidth(180);
    s.meter().resolvePunch(true);
    EXPECT_EQ(s.run().powerStep, expectedStep[n - 1]);
    EXPECT_EQ(s.run().powerStage, std::min(n + 1, 6));
    const std::string skin(heroSettings::skin(s.run().selectedHero, s.run().powerStage));
    EXPECT_EQ(ofType("powerUp").back()["skin"], skin);
    EXPECT_EQ(s.punches().heroFront->skinName(), skin);
    EXPECT_EQ(s.punches().heroSide->skinName(), skin);
    EXPECT_EQ(s.punches().heroBack->skinName(), skin);
    frames(framesFor(2000) + 2);
    EXPECT_FALSE(s.run().poweringUp);
  }
  // At step 6 a landed punch grows the bar by 3 to 9.
  s.meter().setWidth(50);
  s.meter().resolvePunch(true);
  const int growth = ofType("powerBar").back()["growth"];
  EXPECT_TRUE(growth >= 3 && growth <= 9 && growth != 6) << growth;
}

TEST_F(Play, APowerUpShakesBurstsShieldsForTwoSecondsAndRestartsTheWaves) {
  startRun();
  auto& s = scene();
  eng::timers.cancelAll();  // no first spawn: only the power-up's own
  const long before = eng::clock().frame();
  s.meter().setWidth(180);
  s.meter().resolvePunch(true);
  EXPECT_TRUE(s.meter().burstEmitter->isEmitting());
  EXPECT_TRUE(s.meter().auraEmitter->isEmitting());
  // The shake: each frame within -9.5 .. +10.5 px of where the field stood.
  for (int f = 0; f < 5; ++f) {
    frames(1);
    EXPECT_GE(s.layers().world->x, -9.5);
    EXPECT_LE(s.layers().world->x, 10.5);
    EXPECT_GE(s.layers().world->y, -9.5);
    EXPECT_LE(s.layers().world->y, 10.5);
  }
  // From 10 ms on the hero takes part in no contact; four shock-wave sensors fly out.
  EXPECT_FALSE(eng::Body::of(*s.punches().heroBody())->isBodyActive());
  std::vector<eng::DisplayObject*> waves;
  for (auto& c : s.layers().play->children())
    if (c->name == "shockwave") waves.push_back(c.get());
  ASSERT_EQ(waves.size(), 4u);
  // In order: up, down, left, right.
  EXPECT_LT(waves[0]->y, H / 2);
  EXPECT_GT(waves[1]->y, H / 2);
  EXPECT_LT(waves[2]->x, W / 2);
  EXPECT_GT(waves[3]->x, W / 2);
  // No punch during the power-up.
  swipe(W / 2, H / 2, 0, 80);
  EXPECT_TRUE(ofType("punch").empty());
  // The burst stops at 500 ms, the aura goes on; the shake ends where it began.
  frames(framesFor(500) - 7 + 1);
  EXPECT_FALSE(s.meter().burstEmitter->isEmitting());
  frames(framesFor(500));
  EXPECT_EQ(s.layers().world->x, 0);
  EXPECT_EQ(s.layers().world->y, 0);
  bool wavesGone = true;
  for (auto& c : s.layers().play->children()) wavesGone = wavesGone && c->name != "shockwave";
  EXPECT_TRUE(wavesGone);
  // Two seconds after it began: reachable again, idle, and a spawn at once.
  eng::events().clear();
  while ((eng::clock().frame() - before) * eng::kFrameMs < 2000 + eng::kFrameMs) frames(1);
  EXPECT_FALSE(s.run().poweringUp);
  EXPECT_TRUE(eng::Body::of(*s.punches().heroBody())->isBodyActive());
  EXPECT_EQ(ofType("spawn").size(), 1u);
  EXPECT_TRUE(s.meter().auraEmitter->isEmitting());
}

TEST_F(Play, AnEnemyThatReachesTheHeroDuringAPowerUpEndsTheRunWhenItsTwoSecondsAreOver) {
  startOptions.rewardedLoaded = false;
  startRun();
  auto& s = scene();
  eng::timers.cancelAll();  // no spawn chain
  s.meter().powerUp();
  const long began = eng::clock().frame();
  // An enemy comes in after the shock wave has passed and walks on to the centre.
  frames(framesFor(1000) + 2);
  auto e = spawnOne();
  ASSERT_TRUE(e);
  e->transitionSpeed = 10;
  while ((eng::clock().frame() + 1 - began) * eng::kFrameMs < 2000 - eng::kFrameMs / 2) {
    frames(1);
    ASSERT_TRUE(ofType("defeat").empty()) << eng::clock().frame() - began;
  }
  EXPECT_LT(reach(*e), 30);  // within reach, and the run still live
  EXPECT_TRUE(s.run().gameActive);
  // In the frame the hero can be reached again, the overlap begins a contact.
  frames(1);
  EXPECT_EQ(ofType("defeat").size(), 1u);
  EXPECT_FALSE(s.run().gameActive);
}

TEST_F(Play, TheShockWaveKnocksOutEveryEnemyItMeetsWithoutFeedingTheBar) {
  startRun();
  shieldHero();
  auto& s = scene();
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(spawnOne());
  frames(40);
  s.meter().setWidth(100);
  const double width = s.meter().ui.powerupBar->width;
  s.meter().powerUp();
  frames(framesFor(1000) + 2);
  auto kos = ofType("knockout");
  ASSERT_EQ(kos.size(), 3u);
  for (auto& k : kos) EXPECT_EQ(k["by"], "shockwave");
  EXPECT_EQ(s.run().score, 3);
  EXPECT_NEAR(s.meter().ui.powerupBar->width, width - 0.2 * (framesFor(1000) + 2), 0.5);
}

TEST_F(Play, AFistIgnoresEnemiesOnceTheRunIsOver) {
  auto e = swipeAtOneEnemy(*this);
  ASSERT_TRUE(e);
  auto& s = scene();
  s.run().gameActive = false;
  frames(framesFor(200) + 1);
  EXPECT_TRUE(ofType("knockout").empty());
  EXPECT_TRUE(e->body);
  EXPECT_EQ(s.run().score, 0);
}

}  // namespace
}  // namespace playtest
