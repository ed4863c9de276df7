// Tracks, cross-fades and the end of non-looping animations.
#include "Fixtures.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonJson.h"

using nlohmann::json;
using namespace skeltest;

namespace {

// Two one-key poses: "a" turns bone "b" to 40, moves bone "only" to x 10, paints the slot red
// and shows "x" on it, plus "y" on slot "t"; "b" turns "b" to 80, paints the slot blue and
// shows "z".
const char* kTwoPoses = R"({
  "bones": [{"name": "root"}, {"name": "b", "parent": "root"}, {"name": "only", "parent": "root"}],
  "slots": [{"name": "s", "bone": "b", "attachment": "x"}, {"name": "t", "bone": "b"}],
  "skins": [{"name": "default", "attachments": {
     "s": {"x": {"width": 1, "height": 1}, "z": {"width": 1, "height": 1}},
     "t": {"y": {"width": 1, "height": 1}}}}],
  "animations": {
    "a": {"bones": {"b": {"rotate": [{"value": 40}]}, "only": {"translate": [{"x": 10}]}},
          "slots": {"s": {"rgba": [{"color": "ff0000ff"}], "attachment": [{"name": "x"}]},
                    "t": {"attachment": [{"name": "y"}]}}},
    "b": {"bones": {"b": {"rotate": [{"value": 80}]}},
          "slots": {"s": {"rgba": [{"color": "0000ffff"}], "attachment": [{"name": "z"}]}}}
  }})";

double rotation(const json& b) { return std::atan2(b["c"].get<double>(), b["a"].get<double>()) * 180 / M_PI; }

}  // namespace

TEST(AnimationState, CrossFadeHalfWay) {
  auto d = pose(kTwoPoses, json::array({
      {{"setAnimation", {{"name", "a"}, {"loop", true}}}},
      {{"update", 0.1}}, {{"dump", true}},
      {{"setMix", {{"from", "a"}, {"to", "b"}, {"duration", 1.0}}}},
      {{"setAnimation", {{"name", "b"}, {"loop", true}}}},
      {{"update", 0.5}}, {{"dump", true}},
      {{"update", 0.6}}, {{"update", 0.1}}, {{"dump", true}},
  }));
  ASSERT_EQ(d.size(), 3u);
  EXPECT_NEAR(rotation(bone(d[0], "b")), 40, 1e-3);
  EXPECT_NEAR(bone(d[0], "only")["worldX"].get<double>(), 10, 1e-4);

  // Half-way: bone values and colours are half-blended...
  EXPECT_NEAR(rotation(bone(d[1], "b")), 60, 1e-3);
  const auto& s = slot(d[1], "s");
  EXPECT_NEAR(s["r"].get<double>(), 0.5, 1e-6);
  EXPECT_NEAR(s["b"].get<double>(), 0.5, 1e-6);
  // ...a bone keyed only by the old animation is half-way back to its setup value...
  EXPECT_NEAR(bone(d[1], "only")["worldX"].get<double>(), 5, 1e-4);
  // ...and attachments are the new animation's at once; slots only the old one keyed
  // return to their setup attachment.
  EXPECT_EQ(s["attachment"], "z");
  EXPECT_TRUE(slot(d[1], "t")["attachment"].is_null());

  // After the fade: the new pose alone.
  EXPECT_NEAR(rotation(bone(d[2], "b")), 80, 1e-3);
  EXPECT_NEAR(bone(d[2], "only")["worldX"].get<double>(), 0, 1e-4);
  EXPECT_NEAR(slot(d[2], "s")["r"].get<double>(), 0, 1e-6);
}

TEST(AnimationState, NoMixRegisteredCutsAtOnce) {
  auto d = pose(kTwoPoses, json::array({
      {{"setAnimation", {{"name", "a"}, {"loop", true}}}}, {{"update", 0.1}},
      {{"setAnimation", {{"name", "b"}, {"loop", true}}}}, {{"update", 0.1}}, {{"dump", true}},
  }));
  EXPECT_NEAR(rotation(bone(d[0], "b")), 80, 1e-3);
  EXPECT_NEAR(bone(d[0], "only")["worldX"].get<double>(), 0, 1e-4);
}

namespace {

struct Figure {
  std::shared_ptr<const skel::SkeletonData> data;
  std::unique_ptr<skel::Skeleton> skeleton;
  std::shared_ptr<skel::AnimationStateData> mixes;
  std::unique_ptr<skel::AnimationState> state;

  explicit Figure(const std::string& json) {
    auto r = skel::readSkeletonJson(json, "figure.json", 1);
    EXPECT_TRUE(r) << r.error;
    data = r.data;
    skeleton = std::make_unique<skel::Skeleton>(data);
    mixes = std::make_shared<skel::AnimationStateData>(data);
    state = std::make_unique<skel::AnimationState>(mixes);
  }
  void step(double dt) {
    state->update(dt);
    state->apply(*skeleton);
    skeleton->updateWorldTransform();
  }
  float rot(const char* b) { return skeleton->findBone(b)->worldRotationX(); }
};

const char* kTurn = R"({
  "bones": [{"name": "root"}, {"name": "b", "parent": "root"}],
  "animations": {
    "turn": {"bones": {"b": {"rotate": [{"value": 0}, {"time": 1, "value": 90}]}}},
    "idle": {"bones": {"b": {"rotate": [{"value": -30}]}}}
  }})";

}  // namespace

TEST(AnimationState, FinishedNonLoopingEntryStaysOnItsTrackUnlessToldToEnd) {
  // By default a finished entry stays, applying its last frame.
  {
    Figure f(kTurn);
    ASSERT_NE(f.state->setAnimation(0, "turn", false), nullptr);
    f.step(0);
    f.step(1.5f);
    EXPECT_NEAR(f.rot("b"), 90, 1e-3);
    for (int i = 0; i < 5; ++i) f.step(0.5f);
    ASSERT_NE(f.state->current(0), nullptr);
    EXPECT_TRUE(f.state->current(0)->isComplete());
    f.skeleton->findBone("b")->rotation = 12;  // posed again from its last frame at the next apply
    f.step(0.1f);
    EXPECT_NEAR(f.rot("b"), 90, 1e-3);
  }
  // endNonLooping: the track empties after its last frame and the pose stays.
  Figure f(kTurn);
  f.state->endNonLooping = true;
  ASSERT_NE(f.state->setAnimation(0, "turn", false), nullptr);
  f.step(0);
  f.step(0.6f);
  EXPECT_NEAR(f.rot("b"), 54, 1e-3);
  ASSERT_NE(f.state->current(0), nullptr);
  f.step(0.6f);  // past the end: the last key's pose
  EXPECT_NEAR(f.rot("b"), 90, 1e-3);
  EXPECT_NE(f.state->current(0), nullptr);
  f.step(0.1f);
  EXPECT_EQ(f.state->current(0), nullptr);
  EXPECT_NEAR(f.rot("b"), 90, 1e-3);
  f.step(1);
  EXPECT_NEAR(f.rot("b"), 90, 1e-3);

  // A looping one wraps around and stays.
  f.state->setAnimation(0, "turn", true);
  f.step(0);
  f.step(1.25f);
  EXPECT_NEAR(f.rot("b"), 22.5, 1e-3);
  EXPECT_NE(f.state->current(0), nullptr);
}

TEST(AnimationState, ReplacingAnUnappliedEntryFadesFromItWhileItPlaysOn) {
  // A punch and a return to idle set in the same frame: the return fades out of the punch,
  // which keeps playing under it.
  Figure f(kTurn);
  f.state->setAnimation(0, "idle", true);
  f.step(0);
  f.step(0.1f);
  f.mixes->setMix("idle", "turn", 0);
  f.state->setAnimation(0, "turn", false);
  f.mixes->setMix("turn", "idle", 0.5f);
  f.state->setAnimation(0, "idle", true);
  f.step(0);
  EXPECT_NEAR(f.rot("b"), 0, 1e-3);  // the punch at its start, fully
  f.step(0.25f);
  // The punch at 0.25 s is at 22.5; half-way back to -30.
  EXPECT_NEAR(f.rot("b"), 22.5 + (-30 - 22.5) * 0.5, 1e-3);
  f.step(0.25f);
  f.step(0.1f);
  EXPECT_NEAR(f.rot("b"), -30, 1e-3);
  EXPECT_EQ(f.state->current(0)->animation->name, "idle");
  EXPECT_EQ(f.state->current(0)->mixingFrom, nullptr);
}

TEST(AnimationState, DelayHoldsTheStartAndUnknownNamesAreRefused) {
  Figure f(kTurn);
  EXPECT_EQ(f.state->setAnimation(0, "nope", true), nullptr);
  EXPECT_EQ(f.state->current(0), nullptr);
  f.state->setAnimation(0, "turn", false, 0.5f);
  f.step(0.25f);
  EXPECT_NEAR(f.rot("b"), 0, 1e-4);
  f.step(0.5f);  // 0.25 s past the delay
  EXPECT_NEAR(f.rot("b"), 22.5, 1e-3);
}

TEST(AnimationState, HigherTracksApplyOverLowerOnes) {
  const char* file = R"({
    "bones": [{"name": "root"}, {"name": "b", "parent": "root"}, {"name": "c", "parent": "root"}],
    "animations": {
      "body": {"bones": {"b": {"rotate": [{"value": 10}]}, "c": {"rotate": [{"value": 20}]}}},
      "wave": {"bones": {"c": {"rotate": [{"value": 70}]}}}
    }})";
  Figure f(file);
  f.state->setAnimation(0, "body", true);
  f.state->setAnimation(1, "wave", true);
  f.step(0.1f);
  EXPECT_NEAR(f.rot("b"), 10, 1e-3);
  EXPECT_NEAR(f.rot("c"), 70, 1e-3);
  f.state->clearTrack(1);
  f.step(0.1f);
  EXPECT_NEAR(f.rot("c"), 20, 1e-3);
}

TEST(AnimationState, BlendedScaleTakesTheSignOfItsTarget) {
  const char* file = R"({
    "bones": [{"name": "root"}, {"name": "b", "parent": "root"}],
    "animations": {
      "grow": {"bones": {"b": {"scale": [{"x": 2, "y": 2}]}}},
      "flip": {"bones": {"b": {"scale": [{"x": -2, "y": 2}]}}}
    }})";
  Figure f(file);
  f.state->setAnimation(0, "grow", true);
  f.step(0.1f);
  f.mixes->setMix("grow", "flip", 1);
  f.state->setAnimation(0, "flip", true);
  f.step(0.25f);
  // From |2| with the target's sign (-2) toward -2: already -2, not a pass through 0.
  EXPECT_NEAR(f.skeleton->findBone("b")->scaleX, -2, 1e-5);
  EXPECT_NEAR(f.skeleton->findBone("b")->scaleY, 2, 1e-5);
}

TEST(AnimationState, TimesStayExactOverLongPlay) {
  // Ten minutes at 60 steps a second: the track and the mix keep the time to the microsecond
  // (single precision had drifted by a whole frame), and the loop stays in phase.
  Figure f(kTurn);
  f.state->setAnimation(0, "turn", true);
  f.step(0);
  double sum = 0;
  for (int i = 0; i < 36000; ++i) {
    f.state->update(1 / 60.0);
    sum += 1 / 60.0;
  }
  f.state->apply(*f.skeleton);
  f.skeleton->updateWorldTransform();
  const skel::TrackEntry* e = f.state->current(0);
  ASSERT_NE(e, nullptr);
  EXPECT_NEAR(e->trackTime, sum, 1e-9);
  EXPECT_NEAR(e->animationTime(), std::fmod(sum, 1.0), 1e-9);
  EXPECT_NEAR(f.rot("b"), 90 * std::fmod(sum, 1.0), 1e-3);
}
