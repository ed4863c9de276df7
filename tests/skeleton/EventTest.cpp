// Event timelines: the keys an animation passes fire once each, in order, also across the
// wrap of a loop, with the key's values over the event's own.
#include "Fixtures.h"
#include "skeleton/AnimationState.h"
#include "skeleton/SkeletonJson.h"

TEST(Events, KeysPassedFireOnceInOrderAcrossTheLoop) {
  const char* file = R"({
    "bones": [{"name": "root"}],
    "events": {"step": {"int": 1, "string": "left"}, "hit": {"float": 2.5, "audio": "hit.ogg", "volume": 0.5}},
    "animations": {"walk": {
      "bones": {"root": {"rotate": [{"time": 0}, {"time": 1, "value": 10}]}},
      "events": [{"time": 0, "name": "step"}, {"time": 0.5, "name": "step", "string": "right"},
                 {"time": 1, "name": "hit", "volume": 0.8}]}}})";
  auto r = skel::readSkeletonJson(file, "events.json", 1);
  ASSERT_TRUE(r) << r.error;
  ASSERT_EQ(r.data->events.size(), 2u);
  skel::Skeleton sk(r.data);
  skel::AnimationState state(std::make_shared<skel::AnimationStateData>(r.data));
  std::vector<std::string> fired;
  state.onEvent = [&](const skel::TrackEntry&, const skel::Event& e) {
    fired.push_back(e.data->name + ":" + e.stringValue + ":" + std::to_string(e.intValue) + ":" +
                    std::to_string(e.volume).substr(0, 3));
  };
  state.setAnimation(0, "walk", true);
  std::vector<std::vector<std::string>> perFrame;
  for (int i = 0; i < 5; ++i) {
    state.update(i == 0 ? 0 : 0.3f);
    fired.clear();
    state.apply(sk);
    perFrame.push_back(fired);
  }
  using V = std::vector<std::string>;
  EXPECT_EQ(perFrame[0], (V{"step:left:1:1.0"}));   // 0.0
  EXPECT_EQ(perFrame[1], V{});                      // 0.3
  EXPECT_EQ(perFrame[2], (V{"step:right:1:1.0"}));  // 0.6
  EXPECT_EQ(perFrame[3], V{});                      // 0.9
  EXPECT_EQ(perFrame[4], (V{"hit::0:0.8", "step:left:1:1.0"}));  // 1.2, wrapped to 0.2

  // An event the file does not declare is an error naming it.
  std::string bad = file;
  bad.replace(bad.find("\"name\": \"hit\""), 13, "\"name\": \"huh\"");
  auto b = skel::readSkeletonJson(bad, "events.json", 1);
  EXPECT_FALSE(b);
  EXPECT_NE(b.error.find("huh"), std::string::npos) << b.error;
}
