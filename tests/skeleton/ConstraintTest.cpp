// Constraints and the update order, on small hand-made skeletons whose poses can be worked
// out by hand.
#include <cmath>

#include "Fixtures.h"
#include "skeleton/Constraints.h"
#include "skeleton/SkeletonJson.h"

using nlohmann::json;
using namespace skeltest;

namespace {

std::shared_ptr<const skel::SkeletonData> load(const json& file) {
  auto r = skel::readSkeletonJson(file.dump(), "test.json", 1);
  EXPECT_TRUE(r) << r.error;
  return r.data;
}

// The update order as names: bones by name, constraints as "<name>".
std::vector<std::string> steps(const skel::Skeleton& sk) {
  std::vector<std::string> out;
  for (const auto& s : sk.updateSteps()) out.push_back(s.bone ? s.bone->name() : "<" + s.constraint->name() + ">");
  return out;
}

const json kChain = {
    {{"name", "root"}},
    {{"name", "upper"}, {"parent", "root"}, {"length", 10}},
    {{"name", "lower"}, {"parent", "upper"}, {"x", 10}, {"length", 10}},
    {{"name", "hand"}, {"parent", "lower"}, {"x", 10}},
    {{"name", "target"}, {"parent", "root"}, {"x", 0}, {"y", 15}},
    {{"name", "follower"}, {"parent", "root"}, {"x", 30}},
};

}  // namespace

TEST(Constraints, ApplyInTheExportsOrderInterleavedWithTheBonesTheyMove) {
  // The transform constraint (order 0) reads "lower", which the IK (order 1) moves later:
  // it sees the pose before the IK. Bones below a constrained bone are posed after it.
  json file = {{"bones", kChain},
               {"ik", {{{"name", "arm"}, {"order", 1}, {"bones", {"upper", "lower"}}, {"target", "target"}}}},
               {"transform", {{{"name", "copy"}, {"order", 0}, {"bones", {"follower"}}, {"target", "lower"},
                               {"mixRotate", 0}, {"mixScaleX", 0}, {"mixShearY", 0}}}}};
  skel::Skeleton sk(load(file));
  EXPECT_EQ(steps(sk), (std::vector<std::string>{"root", "upper", "lower", "follower", "<copy>", "target", "<arm>",
                                                 "hand"}));
  sk.updateWorldTransform();
  // The follower took lower's position before the IK bent the arm.
  EXPECT_NEAR(sk.findBone("follower")->worldX, 10, 1e-4);
  EXPECT_NEAR(sk.findBone("follower")->worldY, 0, 1e-4);

  // Swapped orders: the follower now reads the bent arm.
  file["ik"][0]["order"] = 0;
  file["transform"][0]["order"] = 1;
  skel::Skeleton sk2(load(file));
  EXPECT_EQ(steps(sk2), (std::vector<std::string>{"root", "target", "upper", "lower", "<arm>", "follower", "<copy>",
                                                  "hand"}));
  sk2.updateWorldTransform();
  const skel::Bone& lower = *sk2.findBone("lower");
  EXPECT_NEAR(sk2.findBone("follower")->worldX, lower.worldX, 1e-4);
  EXPECT_NEAR(sk2.findBone("follower")->worldY, lower.worldY, 1e-4);
  // Two bones of length 10 reaching a target 15 away: the elbow sits where the two circles
  // meet, on the clockwise side for a positive bend, and the hand is on the target.
  const skel::Bone& hand = *sk2.findBone("hand");
  EXPECT_NEAR(hand.worldX, 0, 1e-3);
  EXPECT_NEAR(hand.worldY, 15, 1e-3);
  EXPECT_NEAR(lower.worldY, 7.5, 1e-3);
  EXPECT_NEAR(lower.worldX, std::sqrt(100 - 7.5 * 7.5), 1e-3);
}

TEST(Constraints, SkinOnlyBonesAndConstraintsActOnlyWhileTheirSkinIsWorn) {
  json bones = kChain;
  bones[5]["skin"] = true;  // follower
  json file = {{"bones", bones},
               {"ik", {{{"name", "point"}, {"skin", true}, {"bones", {"upper"}}, {"target", "target"}}}},
               {"skins", {{{"name", "default"}}, {{"name", "armed"}, {"bones", {"follower"}}, {"ik", {"point"}}}}}};
  skel::Skeleton sk(load(file));
  EXPECT_EQ(steps(sk), (std::vector<std::string>{"root", "upper", "lower", "hand", "target"}));
  sk.updateWorldTransform();
  EXPECT_NEAR(sk.findBone("upper")->worldRotationX(), 0, 1e-4);
  ASSERT_TRUE(sk.setSkin("armed"));
  EXPECT_EQ(steps(sk), (std::vector<std::string>{"root", "target", "upper", "<point>", "lower", "hand", "follower"}));
  sk.updateWorldTransform();
  EXPECT_NEAR(sk.findBone("upper")->worldRotationX(), 90, 1e-3);
  EXPECT_NEAR(sk.findBone("hand")->worldX, 0, 1e-3);
  EXPECT_NEAR(sk.findBone("hand")->worldY, 20, 1e-3);
}

TEST(Constraints, BrokenConstraintsGiveAnErrorNamingWhatIsWrong) {
  const json bones = {{{"name", "root"}}, {{"name", "a"}, {"parent", "root"}}, {{"name", "b"}, {"parent", "a"}},
                      {{"name", "c"}, {"parent", "b"}}};
  struct Case {
    json extra;
    const char* error;
  } cases[] = {
      {{{"ik", {{{"name", "k"}, {"bones", {"a"}}, {"target", "nowhere"}}}}}, "IK constraint \"k\" names unknown bone \"nowhere\""},
      {{{"ik", {{{"name", "k"}, {"bones", {"a", "b", "c"}}, {"target", "root"}}}}}, "IK constraint \"k\" has more than 2 bones"},
      {{{"ik", {{{"name", "k"}, {"bones", json::array()}, {"target", "root"}}}}}, "IK constraint \"k\" has no bones"},
      {{{"transform", {{{"name", "t"}, {"bones", {"a"}}}}}}, "transform constraint \"t\" has no \"target\""},
      {{{"transform", {{{"name", "t"}, {"bones", {"a"}}, {"target", "b"}, {"local", "yes"}}}}}, "\"local\" is not true or false"},
      {{{"physics", {{{"name", "p"}, {"bone", "a"}, {"fps", 0}}}}}, "physics constraint \"p\" has \"fps\" that is not above 0"},
      {{{"physics", {{{"name", "p"}, {"bone", "a"}}, {{"name", "p"}, {"bone", "b"}}}}}, "physics constraint \"p\" appears twice"},
      {{{"animations", {{"x", {{"ik", {{"ghost", {{{"mix", 0}}}}}}}}}}}, "animation \"x\" names unknown constraint \"ghost\""},
      {{{"physics", {{{"name", "p"}, {"bone", "a"}}}}, {"animations", {{"x", {{"physics", {{"p", {{"spin", {{{"value", 1}}}}}}}}}}}}},
       "animation \"x\" has unknown physics timeline \"spin\""},
      {{{"skins", {{{"name", "s"}, {"ik", {"ghost"}}}}}}, "skin \"s\" names unknown ik constraint \"ghost\""},
  };
  for (const Case& c : cases) {
    json file = c.extra;
    file["bones"] = bones;
    auto r = skel::readSkeletonJson(file.dump(), "broken.json", 1);
    EXPECT_FALSE(r) << file.dump();
    EXPECT_EQ(r.error, std::string("broken.json: ") + c.error);
  }
}

TEST(Constraints, PhysicsFollowsTheSkeletonsClockAndResetsOnRequest) {
  // A bone on a spring, whose parent jumps sideways: the spring trails the jump and settles
  // back. Movement with no time passing is not simulated at all (its speed limit is 0).
  json file = {{"bones", {{{"name", "root"}}, {{"name", "arm"}, {"parent", "root"}, {"length", 20}},
                          {{"name", "bob"}, {"parent", "arm"}, {"x", 20}, {"rotation", -90}, {"length", 10}}}},
               {"physics", {{{"name", "swing"}, {"bone", "bob"}, {"x", 1}, {"strength", 200}, {"damping", 0.8}}}}};
  skel::Skeleton sk(load(file));
  sk.updateWorldTransform(skel::Physics::Update);
  skel::Bone& arm = *sk.findBone("arm");
  const skel::Bone& bob = *sk.findBone("bob");
  arm.x = 10;
  sk.updateWorldTransform(skel::Physics::Update);
  EXPECT_NEAR(bob.worldX, 30, 1e-4);
  arm.x = 30;
  sk.update(1 / 60.f);
  sk.updateWorldTransform(skel::Physics::Update);
  EXPECT_LT(bob.worldX, 50 - 1);  // left behind by the jump
  float behind = bob.worldX;
  sk.updateWorldTransform(skel::Physics::Pose);  // applied again, not stepped
  EXPECT_NEAR(bob.worldX, behind, 1e-4);
  sk.updateWorldTransform(skel::Physics::None);
  EXPECT_NEAR(bob.worldX, 50, 1e-4);
  for (int i = 0; i < 600; ++i) {
    sk.update(1 / 60.f);
    sk.updateWorldTransform(skel::Physics::Update);
  }
  EXPECT_NEAR(bob.worldX, 50, 0.05);  // settled
  arm.x = -30;
  sk.update(1 / 60.f);
  sk.updateWorldTransform(skel::Physics::Reset);  // a reset forgets the jump
  EXPECT_NEAR(bob.worldX, -10, 1e-4);
}
