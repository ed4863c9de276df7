#include "engine/Physics.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Box.h"

using eng::BodyType;
using eng::physics;
using test::Box;

namespace {

// Every collision a listener received, as "target>other:phase".
struct Recorder {
  std::vector<std::string> seen;
  void listen(const eng::Ref<Box>& obj) {
    obj->onCollision([this](eng::CollisionEvent& e) {
      seen.push_back(e.target->myName + ">" + e.other->myName + ":" + std::string(eng::name(e.phase)));
    });
  }
};

const eng::BodyOptions kStaticSensor{.type = BodyType::Static, .density = 0, .friction = 0, .bounce = 0,
                                     .isSensor = true};
const eng::BodyOptions kStatic{.type = BodyType::Static, .density = 0, .friction = 0, .bounce = 0};
const eng::BodyOptions kDynamicSensor{.type = BodyType::Dynamic, .density = 0, .friction = 0,
                                      .bounce = 0, .isSensor = true};

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    physics().stop();
    physics().start();
    physics().setGravity(0, 0);
  }
  void TearDown() override { physics().stop(); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) physics().step();
  }
};

TEST_F(PhysicsTest, DynamicSensorWalkingThroughAStaticBodyBeginsAndEndsOneContact) {
  // The hero body (static, 20 x 20) at the centre; an enemy body (dynamic sensor, 40 x 40)
  // walks in from the right 2 px a frame, through the hero and out the other side.
  auto hero = Box::make(20, 20, 0, 0, "body");
  auto enemy = Box::make(40, 40, 100, 0, "enemyBody");
  physics().addBody(hero, kStatic);
  physics().addBody(enemy, kDynamicSensor);
  Recorder rec;
  rec.listen(hero);
  rec.listen(enemy);

  std::vector<double> beganAt;
  for (int f = 0; f < 100; ++f) {
    enemy->x -= 2;
    size_t before = rec.seen.size();
    physics().step();
    if (rec.seen.size() > before && rec.seen[before].ends_with("began")) beganAt.push_back(enemy->x);
  }
  ASSERT_EQ(rec.seen.size(), 4u);
  EXPECT_EQ(rec.seen[0], "body>enemyBody:began");
  EXPECT_EQ(rec.seen[1], "enemyBody>body:began");
  EXPECT_EQ(rec.seen[2], "body>enemyBody:ended");
  EXPECT_EQ(rec.seen[3], "enemyBody>body:ended");
  // The contact begins once the boxes really overlap: centres under 30 px apart, so not at
  // 30 exactly (edges touching) but at the next step, 28.
  ASSERT_EQ(beganAt.size(), 1u);
  EXPECT_DOUBLE_EQ(beganAt[0], 28);
  // The enemy stays exactly where the game put it: a sensor is never pushed.
  EXPECT_DOUBLE_EQ(enemy->x, -100);
}

TEST_F(PhysicsTest, RectanglesMeetWhenTheyOverlapAndNotWhenTheyOnlyTouch) {
  struct Case { double gap; bool meets; };  // gap between the facing edges, px
  for (Case c : {Case{0.5, false}, Case{0.0, false}, Case{-0.1, true}, Case{-2, true}}) {
    SCOPED_TRACE(c.gap);
    physics().stop();
    physics().start();
    auto fist = Box::make(10, 10, 0, 0, "fist");
    auto enemy = Box::make(40, 40, 25 + c.gap, 0, "enemyBody");
    physics().addBody(fist, kStatic);
    physics().addBody(enemy, kDynamicSensor);
    Recorder rec;
    rec.listen(fist);
    steps(2);
    EXPECT_EQ(!rec.seen.empty(), c.meets);
  }
}

TEST_F(PhysicsTest, StaticBodyMovedOntoADynamicSensorBeginsAContact) {
  // A fist flies 50 px in 12 frames (a 200 ms linear flight) inside a moved parent group,
  // and meets an enemy body that stands still.
  auto layer = eng::Group::create("layer");
  layer->x = 100;
  auto fist = Box::make(10, 10, 0, 0, "fist");
  layer->insert(fist);
  auto enemy = Box::make(40, 40, 160, 0, "enemyBody");
  physics().addBody(fist, kStatic);
  physics().addBody(enemy, kDynamicSensor);
  Recorder rec;
  rec.listen(fist);
  steps(5);
  EXPECT_TRUE(rec.seen.empty());
  for (int f = 1; f <= 12; ++f) {
    fist->x = 50.0 * f / 12;  // content x from 100 to 150; the enemy's edge is at 140
    physics().step();
  }
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0], "fist>enemyBody:began");

  // Moving the parent takes the fist out again.
  layer->x = 0;
  physics().step();
  ASSERT_EQ(rec.seen.size(), 2u);
  EXPECT_EQ(rec.seen[1], "fist>enemyBody:ended");
}

TEST_F(PhysicsTest, TwoStaticBodiesNeverMeet) {
  auto a = Box::make(40, 40, 0, 0, "a");
  auto b = Box::make(40, 40, 0, 0, "b");
  auto c = Box::make(40, 40, 200, 0, "c");
  physics().addBody(a, kStatic);
  physics().addBody(b, kStaticSensor);
  physics().addBody(c, kStaticSensor);
  Recorder rec;
  rec.listen(a);
  rec.listen(b);
  rec.listen(c);
  steps(3);
  c->x = 10;  // moved onto both
  steps(3);
  EXPECT_TRUE(rec.seen.empty());
}

// A right triangle with its right angle at the anchor.
class Triangle : public Box {
 public:
  void outlineInto(std::vector<eng::Point>& out) const override { out = {{0, 0}, {40, 0}, {0, 40}}; }
};

TEST_F(PhysicsTest, TheShapeIsTheObjectsOutlineAsPlacedRotatedAndScaled) {
  struct Case {
    const char* what;
    eng::Ref<Box> shape;
    double probeX, probeY;
    bool touches;
  };
  auto tri = [] { return std::make_shared<Triangle>(); };
  auto scaled = [] {
    auto b = Box::make(20, 20);
    b->xScale = 3;  // 60 wide
    return b;
  };
  auto turned = [](double deg) {
    auto b = Box::make(100, 4);
    b->rotation = deg;
    return b;
  };
  std::vector<Case> cases = {
      {"inside the triangle", tri(), 8, 8, true},
      {"in the triangle's box but past its long side", tri(), 32, 32, false},
      {"inside the scaled width", scaled(), 27, 0, true},
      {"beyond the scaled width", scaled(), 33, 0, false},
      {"beside a level bar", turned(0), 0, 40, false},
      {"on a bar turned upright", turned(90), 0, 40, true},
  };
  for (auto& c : cases) {
    physics().stop();
    physics().start();
    physics().setGravity(0, 0);
    physics().addBody(c.shape, kStatic);
    auto probe = Box::make(2, 2, c.probeX, c.probeY, "probe");
    physics().addBody(probe, kDynamicSensor);
    bool touched = false;
    probe->onCollision([&](eng::CollisionEvent&) { touched = true; });
    steps(2);
    EXPECT_EQ(touched, c.touches) << c.what;
  }
}

// A regular polygon of twelve sides around the anchor: more vertices than one Box2D piece.
class Dodecagon : public Box {
 public:
  void outlineInto(std::vector<eng::Point>& out) const override {
    out.clear();
    for (int i = 0; i < 12; ++i) out.push_back({40 * std::cos(i * M_PI / 6), 40 * std::sin(i * M_PI / 6)});
  }
};

TEST_F(PhysicsTest, AnOutlineOfManyVerticesIsOneBodyWithOneContactPerOverlap) {
  auto round = std::make_shared<Dodecagon>();
  round->myName = "round";
  physics().addBody(round, kStatic);
  auto corner = Box::make(2, 2, 34, 34, "corner");  // inside its bounds, outside the shape
  auto walker = Box::make(4, 4, 0, -100, "walker");
  physics().addBody(corner, kDynamicSensor);
  physics().addBody(walker, kDynamicSensor);
  Recorder rec;
  rec.listen(round);
  for (int f = 0; f < 100; ++f) {
    walker->y += 2;  // straight through the middle, across every piece of the fan
    physics().step();
  }
  EXPECT_EQ(rec.seen, (std::vector<std::string>{"round>walker:began", "round>walker:ended"}));
}

TEST_F(PhysicsTest, RemovingBothObjectsInsideABeganHandlerIsSafe) {
  // A knock-out: the fist's handler removes the enemy body and the fist itself. A second
  // enemy overlapping the same fist in the same step must then hear nothing.
  auto layer = eng::Group::create("playLayer");
  auto fist = Box::make(10, 10, 0, 0, "fist");
  auto enemy1 = Box::make(40, 40, 60, -22, "enemyBody");  // above and below the fist's path,
  auto enemy2 = Box::make(40, 40, 60, 22, "enemyBody");   // 4 px apart from each other
  for (auto& o : {fist, enemy1, enemy2}) layer->insert(o);
  physics().addBody(fist, kStatic);
  physics().addBody(enemy1, kDynamicSensor);
  physics().addBody(enemy2, kDynamicSensor);

  int calls = 0;
  fist->onCollision([&](eng::CollisionEvent& e) {
    ++calls;
    EXPECT_EQ(e.phase, eng::CollisionPhase::Began);
    e.other->removeSelf();
    e.target->removeSelf();
    e.target->removeSelf();  // a second removal does nothing
  });
  Recorder enemies;
  enemies.listen(enemy1);
  enemies.listen(enemy2);
  steps(2);
  fist->x = 50;  // onto both enemies at once
  steps(3);

  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(enemies.seen.empty());  // the fist is gone before the enemies' turn comes
  EXPECT_EQ(layer->numChildren(), 1u);
  EXPECT_EQ(fist->body(), nullptr);
  EXPECT_EQ(physics().bodyCount(), 1u);  // only the second enemy is left
  // The removed objects drop out of the world for good; dropping the last handles is fine.
  fist.reset();
  enemy1.reset();
  steps(2);
}

TEST_F(PhysicsTest, ABodyRemovedWhileTouchingLeavesNoPairBehind) {
  auto hero = Box::make(20, 20, 0, 0, "body");
  physics().addBody(hero, kStatic);
  for (int n = 0; n < 50; ++n) {
    auto fist = Box::make(10, 10, 0, 0, "fist");
    physics().addBody(fist, kDynamicSensor);
    steps(2);
    EXPECT_EQ(physics().touchingPairs(), 1u);
    fist->removeSelf();
    steps(1);
  }
  EXPECT_EQ(physics().touchingPairs(), 0u);
}

TEST_F(PhysicsTest, ABodyHandleThatOutlivesItsObjectLeavesTheWorld) {
  auto hero = Box::make(20, 20, 0, 0, "body");
  auto enemy = Box::make(40, 40, 0, 0, "enemyBody");
  auto heroBody = physics().addBody(hero, kStatic);
  physics().addBody(enemy, kDynamicSensor);
  int calls = 0;
  enemy->onCollision([&](eng::CollisionEvent&) { ++calls; });
  hero.reset();  // dropped from the display without removeSelf; the handle lives on
  steps(3);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(heroBody->isAttached());
  EXPECT_EQ(physics().bodyCount(), 1u);
}

TEST_F(PhysicsTest, SwitchingABodyOffAndOnOverAnOverlapBeginsANewContact) {
  auto hero = Box::make(20, 20, 0, 0, "body");
  auto enemy = Box::make(40, 40, 10, 0, "enemyBody");
  auto heroBody = physics().addBody(hero, kStatic);
  physics().addBody(enemy, kDynamicSensor);
  Recorder rec;
  rec.listen(hero);
  steps(2);
  ASSERT_EQ(rec.seen, std::vector<std::string>{"body>enemyBody:began"});

  heroBody->setActive(false);
  EXPECT_FALSE(heroBody->isBodyActive());
  steps(3);
  enemy->x = 5;  // moves while the hero takes part in nothing
  steps(3);
  ASSERT_EQ(rec.seen.size(), 2u);
  EXPECT_EQ(rec.seen[1], "body>enemyBody:ended");

  heroBody->setActive(true);
  steps(1);
  ASSERT_EQ(rec.seen.size(), 3u);
  EXPECT_EQ(rec.seen[2], "body>enemyBody:began");
}

TEST_F(PhysicsTest, EventsOfOneStepComeInBodyCreationOrder) {
  auto shock = Box::make(40, 40, 0, 0, "");
  std::vector<eng::Ref<Box>> enemies;
  // Created far to the left first, so Box2D's own pair order differs from creation order.
  for (int i = 0; i < 4; ++i) enemies.push_back(Box::make(40, 40, -300 + 40.0 * i, 0, "e" + std::to_string(i)));
  physics().addBody(shock, kStatic);
  for (int i = 3; i >= 0; --i) physics().addBody(enemies[i], kDynamicSensor);
  Recorder rec;
  rec.listen(shock);
  steps(1);
  for (int i = 0; i < 4; ++i) enemies[i]->x = 0;
  steps(1);
  // Bodies were made e3, e2, e1, e0, and that is the order the shock wave hears of them.
  EXPECT_EQ(rec.seen, (std::vector<std::string>{">e3:began", ">e2:began", ">e1:began", ">e0:began"}));
}

TEST_F(PhysicsTest, PausedWorldFindsNothingUntilResumedAndStopDetachesEveryBody) {
  auto hero = Box::make(20, 20, 0, 0, "body");
  auto enemy = Box::make(40, 40, 200, 0, "enemyBody");
  auto heroBody = physics().addBody(hero, kStatic);
  physics().addBody(enemy, kDynamicSensor);
  Recorder rec;
  rec.listen(hero);
  physics().pause();
  enemy->x = 0;
  steps(5);
  EXPECT_TRUE(rec.seen.empty());
  EXPECT_EQ(physics().stepCount(), 0);
  physics().resume();
  steps(1);
  EXPECT_EQ(rec.seen.size(), 1u);

  physics().stop();
  EXPECT_FALSE(heroBody->isAttached());
  EXPECT_EQ(physics().addBody(enemy, kDynamicSensor), nullptr);  // no world, no body
  hero->removeSelf();                                          // harmless after the stop
}

TEST_F(PhysicsTest, PivotJointKeepsTwoBodiesTogether) {
  // A limp arm: a dynamic forearm pinned at its top end to a static upper arm, under gravity.
  physics().setGravity(0, 9.8);
  auto upper = Box::make(20, 60, 100, 100, "upper");
  auto fore = Box::make(60, 20, 130, 160, "fore");  // horizontal, its left end at the pivot
  physics().addBody(upper, kStatic);
  physics().addBody(fore, {.type = BodyType::Dynamic, .density = 0.3, .friction = 0.3, .bounce = 0.2});
  auto joint = physics().newPivotJoint(*upper, *fore, 100, 160);
  ASSERT_NE(joint, nullptr);
  joint->setRotationLimits(-45, 45);
  EXPECT_TRUE(joint->isLimitEnabled());
  EXPECT_NEAR(joint->lowerLimit(), -45, 1e-4);

  auto distance = [&] { return std::hypot(fore->x - 100, fore->y - 160); };
  double d0 = distance();
  double maxAngle = 0;
  for (int i = 0; i < 180; ++i) {
    physics().step();
    EXPECT_NEAR(distance(), d0, 0.5) << "step " << i;
    maxAngle = std::max(maxAngle, std::abs(joint->angle()));
  }
  EXPECT_GT(fore->y, 170);                 // it swung down, written back to the object
  EXPECT_NEAR(fore->rotation, 45, 2);      // and rests on its limit (clockwise is down)
  EXPECT_LT(maxAngle, 47);

  // Removing a body removes its joints.
  fore->removeSelf();
  EXPECT_FALSE(joint->isAttached());
  joint->removeSelf();
}

TEST_F(PhysicsTest, TouchJointDragsABodyTowardItsTarget) {
  auto part = Box::make(20, 20, 0, 0, "part");
  physics().addBody(part, {.type = BodyType::Dynamic, .density = 0.3});
  auto drag = physics().newTouchJoint(*part, 0, 0);
  ASSERT_NE(drag, nullptr);
  drag->setMaxForce(10000);
  drag->setFrequency(50);
  drag->setDampingRatio(0);
  drag->setTarget(90, 30);
  steps(60);
  EXPECT_NEAR(part->x, 90, 3);
  EXPECT_NEAR(part->y, 30, 3);
  drag->removeSelf();
  EXPECT_FALSE(drag->isAttached());
}

}  // namespace
