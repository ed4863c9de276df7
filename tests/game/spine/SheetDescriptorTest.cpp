// Sheet descriptors: loading by folder and name, lookups, sharing and malformed files.
#include "ActorFixture.h"

using namespace spinetest;

// Covers what SheetDescriptor::load returns for good and bad files, and how names map to frames.
// Equal pointers show that the folder and name pair, the slash form and the dot form reach one
// shared object. The failing loads must return null, and each malformed file must also leave
// exactly one console line with its path and the reason.
TEST_F(ActorTest, DescriptorsAreLoadedOnceSharedAndLookedUpByName) {
  auto d = SheetDescriptor::load("figure", "figure1");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(SheetDescriptor::load("figure/figure1"), d);
  EXPECT_EQ(SheetDescriptor::load("figure.figure1"), d);
  EXPECT_EQ(d->getSheet().frames.size(), 5u);
  EXPECT_EQ(d->getSheet().sheetContentWidth, 128);
  EXPECT_EQ(d->getFrameIndex("blueArm"), 1);
  EXPECT_EQ(d->getFrameIndex("shadow"), 5);
  EXPECT_EQ(d->getFrameIndex("redHead"), std::nullopt);  // lives in the other sheet
  // Frame indices count from 1 but the vector from 0, so frames[4] is "shadow", index 5.
  EXPECT_EQ(d->getSheet().frames[4].width, 40);
}

TEST_F(ActorTest, MalformedOrMissingDescriptorsGiveNothingAndSayWhy) {
  struct Case {
    const char* json;
    const char* says;
  };
  // Indices must lie between 1 and the frame count, and two names may not share a frame: with one
  // frame, index 2 is outside 1..1.
  const Case cases[] = {
      {"{\"sheet\": ", "not valid JSON"},
      {R"({"frameIndex": {}})", "needs \"sheet\""},
      {R"({"sheet": {"frames": [{"x": 0, "y": 0, "width": 2, "height": 2}], "sheetContentWidth": 2,
           "sheetContentHeight": 2}, "frameIndex": {"a": 2}})", "outside 1..1"},
      {R"({"sheet": {"frames": [{"x": 0, "y": 0, "width": 2, "height": 2}, {"x": 0, "y": 0, "width": 2, "height": 2}],
           "sheetContentWidth": 2, "sheetContentHeight": 2}, "frameIndex": {"a": 1, "b": 1}})", "given twice"},
      {R"({"sheet": {"frames": [{"x": 0, "y": 0, "width": 2, "height": 2}], "sheetContentWidth": 2,
           "sheetContentHeight": 2}, "frameIndex": {}})", "1 frames but 0 names"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string name = "bad" + std::to_string(++n);
    // The temporary stream closes at the end of this statement, so the text is written out before
    // load() reads it.
    std::ofstream(root / "figure" / (name + ".json")) << c.json;
    eng::events().clear();
    EXPECT_EQ(SheetDescriptor::load("figure", name), nullptr);
    auto lines = consoleLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("figure/" + name + ".json"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
  }
  EXPECT_EQ(SheetDescriptor::load("figure", "none"), nullptr);
  EXPECT_EQ(SheetDescriptor::load("../figure", "figure1"), nullptr);  // never outside the resources
}
