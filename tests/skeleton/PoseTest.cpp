// Poses checked against values worked out by hand, through the pose script runner.
#include <bit>
#include <cmath>
#include <cstdint>

#include "Fixtures.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonJson.h"

using nlohmann::json;
using namespace skeltest;

namespace {

const json kDump = json::array({{{"dump", true}}});

}  // namespace

TEST(Pose, ChainOfRotatedBones) {
  // Each bone turns 90 degrees on its parent and sits 10 along the parent's x axis.
  const char* file = R"({
    "bones": [
      {"name": "root"},
      {"name": "b1", "parent": "root", "x": 2, "y": 3, "rotation": 90, "length": 10},
      {"name": "b2", "parent": "b1", "x": 10, "rotation": 90, "length": 10},
      {"name": "b3", "parent": "b2", "x": 10, "rotation": -45}
    ]})";
  auto d = pose(file, kDump);
  ASSERT_EQ(d.size(), 1u);
  expectBone(bone(d[0], "root"), 0, 0, 1, 0, 0, 1);
  expectBone(bone(d[0], "b1"), 2, 3, 0, -1, 1, 0);
  expectBone(bone(d[0], "b2"), 2, 13, -1, 0, 0, -1);
  const double h = std::sqrt(0.5);
  expectBone(bone(d[0], "b3"), -8, 13, -h, -h, h, -h);
}

TEST(Pose, ScaleFactorAppliesToLengthsAndTranslationsOnly) {
  const char* file = R"({
    "bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 40, "y": -8, "rotation": 30, "scaleX": 2}],
    "animations": {"move": {"bones": {"b": {"translate": [{"x": 4, "y": 4}], "scale": [{"x": 3}]}}}}
  })";
  auto d = pose(file, json::array({{{"setAnimation", {{"name", "move"}, {"loop", true}}}}, {{"update", 0}}, {{"dump", true}}}),
                0.25f);
  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  // Position (40 + 4, -8 + 4) x 0.25; scale 3 times the setup 2 (not scaled by the factor).
  expectBone(bone(d[0], "b"), 11, -1, 6 * c30, -s30, 6 * s30, c30);
}

// A parent turned 90 degrees and scaled 2, then a parent mirrored in x, with a child under
// each inherit mode.
TEST(Pose, InheritModesUnderAScaledParent) {
  struct Case {
    const char* inherit;
    double rotated[4];   // child matrix under the rotated, scaled parent
    double mirrored[4];  // under a parent of scale (-2, 2)
  };
  const Case cases[] = {
      {"normal", {0, -2, 2, 0}, {-2, 0, 0, 2}},
      {"onlyTranslation", {1, 0, 0, 1}, {1, 0, 0, 1}},
      {"noRotationOrReflection", {2, 0, 0, 2}, {2, 0, 0, 2}},
      {"noScale", {0, -1, 1, 0}, {-1, 0, 0, 1}},
      {"noScaleOrReflection", {0, -1, 1, 0}, {-1, 0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inherit);
    json file = {{"bones",
                  {{{"name", "root"}},
                   {{"name", "p"}, {"parent", "root"}, {"rotation", 90}, {"scaleX", 2}, {"scaleY", 2}},
                   {{"name", "child"}, {"parent", "p"}, {"x", 5}, {"inherit", c.inherit}},
                   {{"name", "m"}, {"parent", "root"}, {"scaleX", -2}, {"scaleY", 2}},
                   {{"name", "mchild"}, {"parent", "m"}, {"x", 5}, {"inherit", c.inherit}}}}};
    auto d = pose(file.dump(), kDump);
    const auto* r = c.rotated;
    const auto* m = c.mirrored;
    expectBone(bone(d[0], "child"), 0, 10, r[0], r[1], r[2], r[3]);
    expectBone(bone(d[0], "mchild"), -10, 0, m[0], m[1], m[2], m[3]);
  }
}

TEST(Pose, MirroringBySkeletonFlagsKeepsInheritModesConsistent) {
  auto loaded = skel::readSkeletonJson(R"({
    "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "y": 5, "rotation": 30},
              {"name": "hand", "parent": "arm", "x": 4, "inherit": "noRotationOrReflection"}]})",
                                       "mirror.json", 1);
  ASSERT_TRUE(loaded) << loaded.error;
  skel::Skeleton sk(loaded.data);
  sk.flipX = true;
  sk.updateWorldTransform();
  const skel::Bone& arm = *sk.findBone("arm");
  const skel::Bone& hand = *sk.findBone("hand");
  const float c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  EXPECT_NEAR(arm.worldX, -10, 1e-5);
  EXPECT_NEAR(arm.worldY, 5, 1e-5);
  EXPECT_NEAR(arm.a, -c30, 1e-5);
  EXPECT_NEAR(arm.c, s30, 1e-5);
  EXPECT_NEAR(arm.worldRotationX(), 150, 1e-3);
  // The hand ignores the arm's rotation but still takes the figure's mirroring.
  EXPECT_NEAR(hand.worldX, -10 - 4 * c30, 1e-5);
  EXPECT_NEAR(hand.worldY, 5 + 4 * s30, 1e-5);
  EXPECT_NEAR(hand.a, -1, 1e-5);
  EXPECT_NEAR(hand.d, 1, 1e-5);
  // Both axes mirrored: a half turn.
  sk.flipY = true;
  sk.updateWorldTransform();
  EXPECT_NEAR(arm.worldX, -10, 1e-5);
  EXPECT_NEAR(arm.worldY, -5, 1e-5);
  EXPECT_NEAR(hand.a, -1, 1e-5);
  EXPECT_NEAR(hand.d, -1, 1e-5);
}

namespace {

// One bone "b" with a rotate timeline 0 -> 100 over one second, with the given curve on the
// first key; returns b's world rotation at each time.
std::vector<double> rotationsAt(const json& curve, const std::vector<double>& times) {
  json key0 = {{"value", 0}};
  if (!curve.is_null()) key0["curve"] = curve;
  json file = {{"bones", {{{"name", "root"}}, {{"name", "b"}, {"parent", "root"}}}},
               {"animations", {{"turn", {{"bones", {{"b", {{"rotate", {key0, {{"time", 1}, {"value", 100}}}}}}}}}}}}};
  json script = json::array({{{"setAnimation", {{"name", "turn"}, {"loop", false}}}}});
  double last = 0;
  for (double t : times) {
    script.push_back({{"update", t - last}});
    script.push_back({{"dump", true}});
    last = t;
  }
  std::vector<double> out;
  for (const auto& d : pose(file.dump(), script)) {
    const auto& b = bone(d, "b");
    out.push_back(std::atan2(b["c"].get<double>(), b["a"].get<double>()) * 180 / M_PI);
  }
  return out;
}

// The cubic Bezier (0,0) (cx1,cy1) (cx2,cy2) (1,100) at parameter u.
void bezier(double cx1, double cy1, double cx2, double cy2, double u, double& x, double& y) {
  double v = 1 - u;
  x = 3 * v * v * u * cx1 + 3 * v * u * u * cx2 + u * u * u;
  y = 3 * v * v * u * cy1 + 3 * v * u * u * cy2 + u * u * u * 100;
}

}  // namespace

TEST(Pose, LinearAndSteppedKeys) {
  auto linear = rotationsAt(nullptr, {0.25, 0.5, 1.0});
  EXPECT_NEAR(linear[0], 25, 1e-3);
  EXPECT_NEAR(linear[1], 50, 1e-3);
  EXPECT_NEAR(linear[2], 100, 1e-3);
  auto stepped = rotationsAt("stepped", {0.25, 0.99, 1.0});
  EXPECT_NEAR(stepped[0], 0, 1e-4);
  EXPECT_NEAR(stepped[1], 0, 1e-4);
  EXPECT_NEAR(stepped[2], 100, 1e-3);
}

TEST(Pose, BezierKeyIsReadFromNineSampledPoints) {
  // An ease-in curve, not symmetric, so the sampling shows.
  const double cx1 = 0.5, cy1 = 0, cx2 = 1, cy2 = 100;
  // The samples are the curve at u = 0.1 .. 0.9; between them the value is linear.
  auto sampleValue = [&](double t) {
    double px = 0, py = 0;
    for (int k = 1; k <= 10; ++k) {
      double x, y;
      bezier(cx1, cy1, cx2, cy2, k / 10.0, x, y);
      if (x >= t) return py + (t - px) / (x - px) * (y - py);
      px = x, py = y;
    }
    return 100.0;
  };
  // Hand check of the first sample: x(0.1) = 0.1495, y(0.1) = 2.8; before it the value runs
  // straight from the key.
  EXPECT_NEAR(sampleValue(0.05), 0.05 / 0.1495 * 2.8, 1e-9);
  const std::vector<double> times = {0.05, 0.3, 0.5, 0.77, 0.95};
  auto got = rotationsAt(json::array({cx1, cy1, cx2, cy2}), times);
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(got[i], sampleValue(times[i]), 2e-3) << times[i];
  // An exact solve of the cubic would give a visibly different value half-way.
  double lo = 0, hi = 1;
  for (int it = 0; it < 60; ++it) {
    double mid = (lo + hi) / 2, x, y;
    bezier(cx1, cy1, cx2, cy2, mid, x, y);
    (x < 0.5 ? lo : hi) = mid;
  }
  double x, exact;
  bezier(cx1, cy1, cx2, cy2, lo, x, exact);
  EXPECT_GT(std::fabs(got[2] - exact), 0.05);
}

TEST(Pose, SplitTimelinesAndSlotColourTimelines) {
  const char* file = R"({
    "bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 1, "y": 2}],
    "slots": [{"name": "s", "bone": "b", "color": "ff000080"}],
    "animations": {"a": {
      "bones": {"b": {
        "translatex": [{"value": 10}, {"time": 1, "value": 20}],
        "translatey": [{"value": -4, "curve": "stepped"}, {"time": 1, "value": 4}],
        "scalex": [{"value": 2}], "scaley": [{"value": 3}],
        "shearx": [{"value": 0}], "sheary": [{"value": 0}]}},
      "slots": {"s": {
        "rgb": [{"color": "00ff00"}, {"time": 1, "color": "0000ff"}],
        "alpha": [{"value": 1}, {"time": 1, "value": 0}]}}
    }}})";
  auto d = pose(file, json::array({{{"setAnimation", {{"name", "a"}, {"loop", false}}}},
                                   {{"update", 0.5}},
                                   {{"dump", true}}}),
                0.5f);
  // x: 0.5 + (5 + 10) / 2 ... all scaled by 0.5: setup 0.5 + 7.5; y: setup 1 + stepped -2.
  expectBone(bone(d[0], "b"), 0.5 + 7.5, 1 - 2, 2, 0, 0, 3);
  const auto& s = slot(d[0], "s");
  EXPECT_NEAR(s["r"].get<double>(), 0, 1e-6);
  EXPECT_NEAR(s["g"].get<double>(), 0.5, 1e-6);
  EXPECT_NEAR(s["b"].get<double>(), 0.5, 1e-6);
  EXPECT_NEAR(s["a"].get<double>(), 0.5, 1e-6);
}

TEST(Pose, DrawOrderKeysAndAttachmentKeys) {
  const char* file = R"({
    "bones": [{"name": "root"}],
    "slots": [{"name": "s0", "bone": "root", "attachment": "a"}, {"name": "s1", "bone": "root"},
              {"name": "s2", "bone": "root"}, {"name": "s3", "bone": "root"}],
    "skins": [{"name": "default", "attachments": {
       "s0": {"a": {"width": 4, "height": 4}, "b": {"name": "b-picture", "width": 4, "height": 4}}}}],
    "animations": {"a": {
      "slots": {"s0": {"attachment": [{"time": 0.5, "name": "b"}, {"time": 1, "name": null}]}},
      "drawOrder": [{"time": 0.5, "offsets": [{"slot": "s0", "offset": 2}, {"slot": "s3", "offset": -3}]},
                    {"time": 1}]
    }}})";
  auto d = pose(file, json::array({{{"setAnimation", {{"name", "a"}, {"loop", false}}}},
                                   {{"update", 0.25}}, {{"dump", true}},
                                   {{"update", 0.5}}, {{"dump", true}},
                                   {{"update", 0.5}}, {{"dump", true}}}));
  auto order = [](const json& dump) {
    std::string s;
    for (const auto& sl : dump["slots"]) s += sl["name"].get<std::string>() + " ";
    return s;
  };
  EXPECT_EQ(order(d[0]), "s0 s1 s2 s3 ");
  EXPECT_EQ(slot(d[0], "s0")["attachment"], "a");
  EXPECT_EQ(order(d[1]), "s3 s1 s0 s2 ");
  EXPECT_EQ(slot(d[1], "s0")["attachment"], "b-picture");  // its own name, not the skin key
  EXPECT_EQ(order(d[2]), "s0 s1 s2 s3 ");
  EXPECT_TRUE(slot(d[2], "s0")["attachment"].is_null());
}

TEST(Pose, ATimelineReadsTheSameWhicheverOrderTheTimesComeIn) {
  // Linear, stepped and Bezier keys, the two values with different curves, one of them with
  // handles past the keys (its samples then fall back in time); and a rotation with a key
  // that repeats a time.
  const char* file = R"({
    "bones": [{"name": "root"}, {"name": "b", "parent": "root"}],
    "animations": {"a": {"bones": {"b": {
      "translate": [
        {"time": 0.1, "x": 0, "y": 5, "curve": [0.3, 10, 0.4, -20, 0.2, 5, 0.5, 40]},
        {"time": 0.6, "x": 30, "y": 40},
        {"time": 0.9, "x": -10, "y": 0, "curve": "stepped"},
        {"time": 1.2, "x": 20, "y": 10, "curve": [1.9, 0, 0.7, 30, 1.3, 10, 1.4, -10]},
        {"time": 1.5, "x": 0, "y": -10}
      ],
      "rotate": [{"value": 0}, {"time": 0.5, "value": 90}, {"time": 0.5, "value": -90}, {"time": 1, "value": 0}]
    }}}}})";
  auto r = skel::readSkeletonJson(file, "spans", 1);
  ASSERT_TRUE(r) << r.error;
  const auto& timelines = r.data->animations.at(0)->timelines;
  ASSERT_EQ(timelines.size(), 2u);
  std::vector<float> times;
  for (int i = 0; i < 120; ++i) times.push_back(i / 60.f);        // forward, past the end
  for (int i = 119; i >= 0; --i) times.push_back(i / 60.f - .05f);  // backward, before the start
  unsigned seed = 7;
  for (int i = 0; i < 400; ++i) times.push_back(((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.f * 1.8f - 0.1f);
  for (float key : {0.1f, 0.5f, 0.6f, 0.9f, 1.2f, 1.5f}) times.insert(times.end(), {key, std::nextafter(key, 0.f)});
  for (const skel::Timeline& t : timelines) {
    for (int channel = 0; channel < t.channels(); ++channel) {
      skel::CurveSpan kept;
      for (float time : times) {
        skel::CurveSpan fresh;
        const float expected = t.spanValue(time, channel, fresh);
        const float got = t.value(time, channel, kept);
        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected))
            << "timeline " << static_cast<int>(t.type) << " value " << channel << " at " << time;
      }
    }
  }
}
