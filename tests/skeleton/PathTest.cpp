// Path constraints on a straight path of length 30 along x: two bones of length 10, turned
// a quarter in the setup pose, placed and turned along it.
#include <cmath>

#include "Fixtures.h"
#include "skeleton/PathConstraint.h"
#include "skeleton/SkeletonJson.h"

namespace {

using nlohmann::json;

json skeletonWith(const json& constraint, const json& animations = json::object()) {
  json c = constraint;
  c["name"] = "follow";
  c["bones"] = {"b1", "b2"};
  c["target"] = "path";
  return {
      {"bones",
       {{{"name", "root"}},
        {{"name", "b1"}, {"parent", "root"}, {"length", 10}, {"rotation", 90}},
        {{"name", "b2"}, {"parent", "b1"}, {"x", 10}, {"length", 10}}}},
      {"slots", {{{"name", "path"}, {"bone", "root"}, {"attachment", "line"}}}},
      {"skins",
       {{{"name", "default"},
         {"attachments",
          {{"path",
            {{"line",
              {{"type", "path"}, {"vertexCount", 6}, {"lengths", {30, 60}},
               {"vertices", {-10, 0, 0, 0, 10, 0, 20, 0, 30, 0, 40, 0}}}}}}}}}}},
      {"path", {c}},
      {"animations", animations}};
}

struct Placed {
  float x1, y1, x2, y2, rotation1, rotation2;
};

Placed place(const json& skeleton, const char* animation = nullptr, float time = 0) {
  auto r = skel::readSkeletonJson(skeleton.dump(), "path.json", 1);
  EXPECT_TRUE(r) << r.error;
  if (!r) return {};
  skel::Skeleton sk(r.data);
  if (animation)
    r.data->findAnimation(animation)->apply(sk, time, false, 1, skel::MixBlend::Setup, skel::MixDirection::In);
  sk.updateWorldTransform();
  const skel::Bone& b1 = *sk.findBone("b1");
  const skel::Bone& b2 = *sk.findBone("b2");
  return {b1.worldX, b1.worldY, b2.worldX, b2.worldY, b1.worldRotationX(), b2.worldRotationX()};
}

}  // namespace

TEST(Path, BonesArePlacedAlongThePathInEverySpacingAndPositionMode) {
  const struct {
    const char* what;
    json constraint;
    float x1, x2;
  } cases[] = {
      {"fixed position, spaced by the bones' lengths", {{"positionMode", "fixed"}, {"position", 5}}, 5, 15},
      {"length spacing adds to the bone's length",
       {{"positionMode", "fixed"}, {"position", 5}, {"spacing", 2}}, 5, 17},
      {"fixed spacing", {{"positionMode", "fixed"}, {"position", 2}, {"spacingMode", "fixed"}, {"spacing", 4}}, 2, 6},
      {"percent position and spacing", {{"position", 0.5}, {"spacingMode", "percent"}, {"spacing", 0.25}}, 15, 22.5f},
      {"proportional spacing shares the path by the bones' lengths",
       {{"spacingMode", "proportional"}, {"spacing", 0.5}}, 0, 15},
      {"past the end, along the last direction", {{"positionMode", "fixed"}, {"position", 25}}, 25, 35},
      {"before the start", {{"positionMode", "fixed"}, {"position", -5}}, -5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool constantSpeed : {true, false}) {
      json sk = skeletonWith(c.constraint);
      sk["skins"][0]["attachments"]["path"]["line"]["constantSpeed"] = constantSpeed;
      Placed p = place(sk);
      EXPECT_NEAR(p.x1, c.x1, 1e-3) << constantSpeed;
      EXPECT_NEAR(p.x2, c.x2, 1e-3) << constantSpeed;
      EXPECT_NEAR(p.y1, 0, 1e-3);
      EXPECT_NEAR(p.y2, 0, 1e-3);
      // Turned from a quarter to lie along the path.
      EXPECT_NEAR(p.rotation1, 0, 1e-2);
      EXPECT_NEAR(p.rotation2, 0, 1e-2);
    }
  }
}

TEST(Path, RotateModesOffsetsAndMixes) {
  // Chain: each bone points at the next position; with an offset the bones turn past it.
  Placed chain = place(skeletonWith({{"positionMode", "fixed"}, {"rotateMode", "chain"}}));
  EXPECT_NEAR(chain.x2, 10, 1e-3);
  EXPECT_NEAR(chain.rotation1, 0, 1e-2);
  Placed offset = place(skeletonWith({{"positionMode", "fixed"}, {"rotation", 30}}));
  EXPECT_NEAR(offset.rotation1, 30, 1e-2);
  // No rotate mix: the bones keep their turn (a quarter) and only move.
  Placed still = place(skeletonWith({{"positionMode", "fixed"}, {"position", 5}, {"mixRotate", 0}}));
  EXPECT_NEAR(still.rotation1, 90, 1e-2);
  EXPECT_NEAR(still.x1, 5, 1e-3);
  // Half a translate mix: half way from where the bone was (the origin) to the path.
  Placed half = place(skeletonWith({{"positionMode", "fixed"}, {"position", 6}, {"mixX", 0.5}, {"mixY", 0.5}}));
  EXPECT_NEAR(half.x1, 3, 1e-3);
}

TEST(Path, TimelinesKeyPositionSpacingAndMix) {
  json animations = {
      {"slide", {{"path", {{"follow", {{"position", {{{"time", 0}, {"value", 5}}, {{"time", 1}, {"value", 15}}}}}}}}}},
      {"spread", {{"path", {{"follow", {{"spacing", {{{"time", 0}, {"value", 4}}}}}}}}}},
      {"loosen", {{"path", {{"follow", {{"mix", {{{"time", 0}, {"mixRotate", 0}, {"mixX", 0.5}}}}}}}}}},
  };
  json sk = skeletonWith({{"positionMode", "fixed"}}, animations);
  Placed slide = place(sk, "slide", 0.5f);
  EXPECT_NEAR(slide.x1, 10, 1e-3);
  EXPECT_NEAR(slide.x2, 20, 1e-3);
  Placed spread = place(sk, "spread", 0);
  EXPECT_NEAR(spread.x2, 14, 1e-3);
  Placed loosen = place(sk, "loosen", 0);  // mixY follows mixX when not keyed
  EXPECT_NEAR(loosen.x1, 0, 1e-3);
  EXPECT_NEAR(loosen.rotation1, 90, 1e-2);

  // Broken: an unknown mode or constraint name is an error naming it.
  json bad = skeletonWith({{"spacingMode", "sideways"}});
  auto r = skel::readSkeletonJson(bad.dump(), "path.json", 1);
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("sideways"), std::string::npos) << r.error;
  json unknown = skeletonWith(json::object(), {{"a", {{"path", {{"nobody", {{"position", {{{"time", 0}}}}}}}}}}});
  r = skel::readSkeletonJson(unknown.dump(), "path.json", 1);
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("nobody"), std::string::npos) << r.error;
}
