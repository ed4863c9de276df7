// Enemy waves: the spawn chain, its ramps, the four-stage approach and the reset.
#include <set>

#include "Play.h"
#include "game/helpers/enemyPool.h"

namespace playtest {
namespace {

// Lets the chain run by itself for four spawns and measures it from the logged frame numbers.
// Times are therefore whole multiples of the frame length.
TEST_F(Play, FirstEnemyComesAfter1500MsAndTheIntervalShrinksBy50) {
  startRun();
  shieldHero();
  // Four spawns must be in the log before entries 0 to 3 are read below.
  ASSERT_TRUE(runUntil("spawn", 4));
  auto spawns = ofType("spawn");
  // The first no earlier than 1500 ms after play, within one frame of it.
  const double firstMs = (spawns[0]["frame"].get<long>() - playFrame) * eng::kFrameMs;
  EXPECT_GE(firstMs, 1500);
  // A timer can only be seen to fire on a frame, so it may come up to one frame late but not
  // early.
  EXPECT_LT(firstMs, 1500 + eng::kFrameMs);
  // Spawn k + 1 follows spawn k after 2000 - 50k ms.
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const double gap = (spawns[k]["frame"].get<long>() - spawns[k - 1]["frame"].get<long>()) * eng::kFrameMs;
    EXPECT_GE(gap, 2000 - 50 * k);
    EXPECT_LT(gap, 2000 - 50 * k + eng::kFrameMs);
    // A spawn logs the wait that follows it, already shortened: the first one carries 1950, the
    // gap to the second.
    EXPECT_DOUBLE_EQ(spawns[k - 1]["interval"], 2000 - 50 * k);
  }
  EXPECT_DOUBLE_EQ(spawns[0]["speed"], 2);
  EXPECT_DOUBLE_EQ(spawns[1]["speed"], 2.1);
}

// Spawns forty enemies one at a time, enough to pass the end of both ramps, and checks the hero
// and side of each along the way.
TEST_F(Play, SpeedAndIntervalRampToTheirLimitsAndNoEnemyWearsTheHero) {
  startRun();
  auto& s = scene();
  // Make the player's hero one that an enemy of the pool wears.
  s.run().selectedHero = s.waves().enemy(Dir::Up, 1)->randHero;
  std::set<Dir> sides;
  for (int k = 1; k <= 40; ++k) {
    auto e = spawnOne();
    ASSERT_TRUE(e) << k;
    EXPECT_NE(e->randHero, s.run().selectedHero) << k;
    sides.insert(e->dir);
    auto spawn = ofType("spawn").back();
    const double speed = spawn["speed"], interval = spawn["interval"];
    if (k == 1) {
      EXPECT_EQ(speed, 2.0);
    } else if (k == 31) {
      // Thirty steps of 0.1 added to 2 give this value through rounding. It is still below 5, and
      // the speed goes up once more, to about 5.1, where it stays.
      EXPECT_EQ(speed, 4.999999999999998);
    } else if (k >= 32) {
      EXPECT_EQ(speed, 5.099999999999998) << k;
      // Spawn 32 is where the interval arrives at its floor: 2000 - 50 * 32 = 400.
      EXPECT_EQ(interval, 400) << k;
    }
    // Returns the enemy at once, so forty spawns in a row do not fill the field.
    s.waves().resetEnemies();
  }
  EXPECT_EQ(sides.size(), 4u);
  EXPECT_EQ(s.run().approachSpeed, 5.099999999999998);
}

// Follows one enemy frame by frame through its distance to the centre and collects the lengths of
// its standstills.
TEST_F(Play, AnEnemyWalksInFourStagesWithElevenFramePauses) {
  startRun();
  auto e = spawnOne();
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->body);
  EXPECT_DOUBLE_EQ(reach(*e), 140);
  EXPECT_DOUBLE_EQ(e->body->x, e->x);
  EXPECT_DOUBLE_EQ(e->body->y, e->y - 22);
  shieldHero();
  // Frames without movement, between the walks.
  std::vector<int> pauses;
  double last = reach(*e);
  int still = 0;
  for (int f = 0; f < 200; ++f) {
    frames(1);
    double now = reach(*e);
    // Equal distances are allowed here because they are the pauses.
    EXPECT_LE(now, last) << "never walks back";
    if (now == last) {
      ++still;
    } else {
      // A pause is stored only once movement resumes, so the final stand at the centre is not in
      // the list. Three stored pauses thus separate four walks.
      if (still) pauses.push_back(still);
      still = 0;
    }
    last = now;
  }
  // Three pauses of 11 frames; then it stands at the centre.
  ASSERT_GE(pauses.size(), 3u);
  EXPECT_EQ(pauses[0], 11);
  EXPECT_EQ(pauses[1], 11);
  EXPECT_EQ(pauses[2], 11);
  EXPECT_LT(last, 2.0 + 1e-9);
  EXPECT_EQ(e->approachStage, 4);
}

TEST_F(Play, NewEnemiesFromAboveGoBehindAndOthersInFront) {
  startRun();
  auto& s = scene();
  for (int k = 0; k < 12; ++k) {
    auto e = spawnOne();
    ASSERT_TRUE(e);
    auto group = e->returnSkeleton();
    auto* parent = group->parent();
    ASSERT_TRUE(parent);
    // Children of a group are drawn in order, so index 0 is behind its siblings and the last index
    // in front.
    if (e->dir == Dir::Up)
      EXPECT_EQ(parent->indexOf(group.get()), 0u);
    else
      EXPECT_EQ(parent->indexOf(group.get()), parent->numChildren() - 1);
  }
  s.waves().resetEnemies();
}

TEST_F(Play, ResetReturnsEveryEnemyToIdle) {
  startRun();
  auto& s = scene();
  auto a = spawnOne();
  auto b = spawnOne();
  // Gives both enemies time to leave their starting places, so the position checks below prove
  // that the reset moved them back.
  frames(30);
  eng::events().clear();
  s.waves().resetEnemies();
  for (auto& e : {a, b}) {
    EXPECT_FALSE(e->isActive);
    EXPECT_EQ(e->alpha, 0);
    EXPECT_EQ(e->x, e->originalX);
    EXPECT_EQ(e->y, e->originalY);
    EXPECT_FALSE(e->body);
    EXPECT_FALSE(e->approach.active());
  }
  const double y = a->y;
  frames(5);
  // Five frames later the position is unchanged, so no step of the old approach is still running.
  EXPECT_EQ(a->y, y);
  EXPECT_FALSE(a->runtime.animationIsPlaying);
  // The stopped figures took the reset before they stopped: hidden, at their start.
  for (auto& e : {a, b}) {
    EXPECT_EQ(e->returnSkeleton()->alpha, 0);
    EXPECT_EQ(e->returnSkeleton()->x, e->originalX);
  }
}

TEST_F(Play, NoSpawnWhileTheRunIsNotLive) {
  startRun();
  auto& s = scene();
  s.run().gameActive = false;
  // Counted just before the call, so an equal count afterwards shows that no following spawn was
  // scheduled either.
  size_t timers = eng::timers.count();
  s.waves().spawnEnemy();
  EXPECT_TRUE(ofType("spawn").empty());
  EXPECT_EQ(eng::timers.count(), timers);
}

TEST_F(Play, ASpawnDuringAPowerUpSchedulesNoNextOne) {
  startRun();
  auto& s = scene();
  shieldHero();
  eng::timers.cancelAll();  // not the first spawn of the run
  s.run().poweringUp = true;
  s.waves().spawnEnemy();
  // 2500 ms is longer than the longest gap in the chain, so a scheduled successor would have shown
  // up by now.
  frames(framesFor(2500));
  EXPECT_EQ(ofType("spawn").size(), 1u);
}

TEST_F(Play, ResettingEnemiesThatNeverCameStartsNothing) {
  startRun();
  auto& s = scene();
  eng::timers.cancelAll();
  // Frame listeners and timers are both counted, because resetting an idle enemy must not leave
  // per-frame work behind.
  const size_t listeners = eng::frames.count(), timers = eng::timers.count();
  s.waves().resetEnemies();
  EXPECT_EQ(eng::frames.count(), listeners);
  EXPECT_EQ(eng::timers.count(), timers);
  for (auto& e : allEnemies()) {
    EXPECT_FALSE(e->isActive);
    EXPECT_EQ(e->alpha, 0);
    EXPECT_FALSE(e->runtime.animationIsPlaying);
  }
}

}  // namespace
}  // namespace playtest
