#pragma once
// The actor tests' small figure with bounding boxes in its default skin, and a hand bone
// under the arm (a box only, no picture), in a headless app with a started physics world.
#include <cmath>

#include "ActorFixture.h"
#include "engine/Physics.h"
#include "engine/Stage.h"
#include "game/helpers/FigureExtras.h"

namespace extrastest {

using nlohmann::json;

// Box vertices, given at the figure's read size (the file holds them at 4x).
inline json box(std::vector<double> v) {
  json out = json::array();
  for (double x : v) out.push_back(x * 4);
  return {{"type", "boundingbox"}, {"vertexCount", v.size() / 2}, {"vertices", out}};
}

inline json boxedSkeleton() {
  json s = spinetest::figureSkeleton();
  s["bones"].push_back({{"name", "hand"}, {"parent", "arm"}, {"y", -24 * 4}});
  s["slots"].push_back({{"name", "hand"}, {"bone", "hand"}});
  json& def = s["skins"][0]["attachments"];
  // The body's box is lopsided on purpose, so that every sign of the conversion shows.
  def["body"]["bodyBox"] = box({-15, 0, 20, 0, 15, 40, -10, 40});
  def["head"]["headBox"] = box({-13, 0, 13, 0, 13, 26, -13, 26});
  def["arm"]["armBox"] = box({-5, 0, 5, 0, 5, -24, -5, -24});
  def["hand"]["handBox"] = box({-4, 0, 4, 0, 4, -8, -4, -8});
  def["shadow"]["groundBox"] = box({-20, -4, 20, -4, 20, 4, -20, 4});
  return s;
}

class BoxTest : public spinetest::ActorTest {
 protected:
  void SetUp() override {
    spinetest::ActorTest::SetUp();
    std::ofstream(root / "boxed.json") << boxedSkeleton().dump(1);
    eng::physics().start();
    eng::physics().setGravity(0, 9.8);
  }
  void TearDown() override {
    eng::physics().stop();
    spinetest::ActorTest::TearDown();
  }

  static std::shared_ptr<SpineHelper> actor(const std::string& animation = "idle") {
    auto o = options();
    o.spineJson = "boxed.json";
    o.animationName = animation;
    auto a = SpineHelper::create(o);
    a->x = 160;
    a->y = 300;
    return a;
  }
  static FigureExtras::BoundingBoxOptions boxOf(const std::string& bone, const std::string& slot, const std::string& name) {
    FigureExtras::BoundingBoxOptions o;
    o.bone = bone;
    o.slot = slot;
    o.boundingBox = name;
    return o;
  }
  static int count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  // The bone's angle within the figure (skeleton space, before the figure's mirroring).
  static double figureAngle(const SpineHelper& a, const skel::Bone& b) {
    return std::atan2(b.c * a.runtime.skeleton->scaleY(), b.a * a.runtime.skeleton->scaleX()) * 180 / M_PI;
  }
  static double angleDiff(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
  }
  // Where the outline puts its bone, in skeleton space.
  static std::pair<double, double> skeletonPoint(const SpineHelper& a, const Outline& o) {
    const auto& g = *a.returnSkeleton();
    return {o.x - g.x, -(o.y - g.y)};
  }
};

}  // namespace extrastest
