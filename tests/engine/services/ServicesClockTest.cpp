// The services on the real frame clock: the world steps once a frame after the per-frame
// listeners, tweens move bodies, and suspending the clock holds physics and audio.
#include <gtest/gtest.h>

#include "engine/Audio.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Physics.h"
#include "engine/Shapes.h"
#include "engine/SystemServices.h"
#include "engine/Time.h"

using eng::physics;

namespace {

class ServicesClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::setHeadless(true);
    eng::clock().reset();
    eng::installServices();
    eng::installServices();  // a second app in the same process adds no second step
    physics().stop();
    physics().start();
    physics().setGravity(0, 0);
    eng::events().clear();
  }
  void TearDown() override {
    physics().stop();
    eng::clock().reset();
  }
};

TEST_F(ServicesClockTest, AFistTweenedOntoAnEnemyBodyMeetsItAfterTheStepOfThatFrame) {
  auto layer = eng::Group::create("playLayer");
  auto fist = eng::Rect::create(200, 300, 10, 10);
  fist->myName = "fist";
  auto enemy = eng::Rect::create(270, 300, 40, 40);  // its left edge at 250
  enemy->myName = "enemyBody";
  layer->insert(fist);
  layer->insert(enemy);
  physics().addBody(fist, {.type = eng::BodyType::Static, .density = 0, .friction = 0, .bounce = 0});
  physics().addBody(enemy, {.type = eng::BodyType::Dynamic, .density = 0, .friction = 0, .bounce = 0,
                            .isSensor = true});
  long hitFrame = 0;
  double fistXAtHit = 0;
  fist->onCollision([&](eng::CollisionEvent& e) {
    if (e.phase != eng::CollisionPhase::Began) return;
    hitFrame = eng::clock().frame();
    fistXAtHit = e.target->x;
    e.other->removeSelf();
    e.target->removeSelf();
  });
  eng::tweens.to(fist, {.x = 250}, {.time = 200});
  for (int i = 0; i < 20; ++i) eng::clock().advance();

  // 50 px in 12 frames, linear: the fist's right edge (x + 5) first passes 250 on frame 11,
  // and the contact is delivered on that same frame, after the tween moved it.
  ASSERT_GT(hitFrame, 0);
  EXPECT_EQ(hitFrame, 11);
  EXPECT_NEAR(fistXAtHit, 200 + 50.0 * 11 / 12, 1e-9);
  EXPECT_EQ(layer->numChildren(), 0u);
  EXPECT_EQ(physics().bodyCount(), 0u);
}

TEST_F(ServicesClockTest, SuspendingTheClockHoldsPhysicsAndAudioUntilItResumes) {
  auto hero = eng::Rect::create(0, 0, 20, 20);
  auto enemy = eng::Rect::create(200, 0, 40, 40);
  physics().addBody(hero, {.type = eng::BodyType::Static});
  physics().addBody(enemy, {.type = eng::BodyType::Dynamic, .isSensor = true});
  int contacts = 0;
  hero->onCollision([&](eng::CollisionEvent&) { ++contacts; });
  eng::clock().advance();
  long steps = physics().stepCount();
  EXPECT_EQ(steps, 1);

  eng::clock().suspend();
  EXPECT_FALSE(physics().isRunning());
  enemy->x = 0;
  physics().step();  // even a direct step does nothing while the app is away
  eng::clock().advance();
  EXPECT_EQ(physics().stepCount(), steps);
  EXPECT_EQ(contacts, 0);

  eng::clock().resume();
  eng::clock().advance();
  EXPECT_EQ(contacts, 1);
  EXPECT_EQ(eng::events().ofType("lifecycle").size(), 2u);
}

}  // namespace
