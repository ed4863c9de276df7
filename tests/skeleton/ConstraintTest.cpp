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
