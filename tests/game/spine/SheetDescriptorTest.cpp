// Sheet descriptors: loading by folder and name, lookups, sharing and malformed files.
#include "ActorFixture.h"

using namespace spinetest;

// The two-part, slash and dot spellings must all give the same object, which is why the pointers
// themselves are compared.
TEST_F(ActorTest, DescriptorsAreLoadedOnceSharedAndLookedUpByName) {
  auto d = SheetDescriptor::load("figure", "figure1");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(SheetDescriptor::load("figure/figure1"), d);
  EXPECT_EQ(SheetDescriptor::load("figure.figure1"), d);
  EXPECT_EQ(d->getSheet().frames.size(), 5u);
  EXPECT_EQ(d->getSheet().sheetContentWidth, 128);
  EXPECT_EQ(d->getFrameIndex("blueArm"), 1);
  // Number 5 is the last of the five sorted names and matches frames[4], the shadow 40 pixels
  // wide.
  EXPECT_EQ(d->getFrameIndex("shadow"), 5);
  EXPECT_EQ(d->getFrameIndex("redHead"), std::nullopt);  // lives in the other sheet
  EXPECT_EQ(d->getSheet().frames[4].width, 40);
}

// Each malformed file must give null and exactly one console line that holds both the file's path
// and the reason.
TEST_F(ActorTest, MalformedOrMissingDescriptorsGiveNothingAndSayWhy) {
  struct Case {
    const char* json;
    const char* says;
  };
  // In the third case the index names frame 2 while the sheet has one frame, hence the range 1..1.
  // The last two break the rule that every frame has exactly one name.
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
    // A new name for each case, bad1 to bad5, keeps an earlier load from answering for a later
    // one.
    std::string name = "bad" + std::to_string(++n);
    std::ofstream(root / "figure" / (name + ".json")) << c.json;
    // Without this, lines from earlier cases would be counted too.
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

// The straight reading of a descriptor's text gives what the JSON parser and fromJson() give,
// for the game's own descriptors and for texts near the edge of the plain form.
namespace {
// Reads one text along both paths and compares everything they give. The flag says which path
// fromText() is expected to take, not whether the text is valid.
void expectSame(const std::string& text, bool straight) {
  SCOPED_TRACE(text.substr(0, 200));
  std::string error, parsedError;
  bool wentStraight = false;
  auto d = SheetDescriptor::fromText(text, &error, &wentStraight);
  EXPECT_EQ(wentStraight, straight);
  // With exceptions turned off, a syntax error gives a discarded value, which is turned into the
  // message that fromText() should report.
  auto j = json::parse(text, nullptr, false);
  auto parsed = j.is_discarded() ? nullptr : SheetDescriptor::fromJson(j, &parsedError);
  if (j.is_discarded()) parsedError = "not valid JSON";
  // Both must succeed or both must fail; only after that is it meaningful to compare messages or
  // contents.
  ASSERT_EQ(d == nullptr, parsed == nullptr) << error << " / " << parsedError;
  if (!d) {
    EXPECT_EQ(error, parsedError);
    return;
  }
  EXPECT_EQ(d->frameIndex(), parsed->frameIndex());
  const auto &a = d->getSheet(), &b = parsed->getSheet();
  EXPECT_EQ(a.sheetContentWidth, b.sheetContentWidth);
  EXPECT_EQ(a.sheetContentHeight, b.sheetContentHeight);
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (size_t i = 0; i < a.frames.size(); ++i) {
    const auto &f = a.frames[i], &g = b.frames[i];
    // The source fields are compared even when a frame leaves some out, so the two paths must also
    // agree on defaults.
    EXPECT_EQ(std::tie(f.x, f.y, f.width, f.height, f.hasSource, f.sourceX, f.sourceY, f.sourceWidth, f.sourceHeight),
              std::tie(g.x, g.y, g.width, g.height, g.hasSource, g.sourceX, g.sourceY, g.sourceWidth, g.sourceHeight))
        << "frame " << i + 1;
  }
}
}  // namespace

TEST(SheetDescriptorText, TheGamesDescriptorsReadStraightAsTheParserReadsThem) {
  int read = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(BRAWLORIX_RESOURCES_DIR)) {
    if (e.path().extension() != ".json") continue;
    // Binary mode hands over the bytes unchanged, line endings included.
    std::ifstream in(e.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The folder also holds skeletons and perhaps other JSON; only texts with a frame index are
    // descriptors.
    if (text.find("\"frameIndex\"") == std::string::npos) continue;
    expectSame(text, true);
    ++read;
  }
  // Fails when few descriptors are found, so the loop cannot pass by comparing nothing.
  EXPECT_GT(read, 20);
}

// Pins the border between the two paths. A text on the wrong side fails even if its result is
// right, so widening the plain form means changing flags here.
TEST(SheetDescriptorText, TextsOutsideThePlainFormGoThroughTheParser) {
  const std::string frame = R"({"x": 1, "y": 2, "width": 3, "height": 4})";
  // Wraps frame and index text into a whole descriptor. The extra text lands inside the sheet
  // object, after the content height, so ", \"scale\": 1" becomes an unknown sheet key.
  auto descriptor = [&](const std::string& frames, const std::string& index, const std::string& extra = "") {
    return R"({"sheet": {"frames": [)" + frames + R"(], "sheetContentWidth": 64, "sheetContentHeight": 32)" + extra +
           R"(}, "frameIndex": {)" + index + "}}";
  };
  struct Case {
    std::string text;
    bool straight;
  };
  // The plain form allows any key order, negative whole numbers, tabs and line breaks, absent
  // content sizes and a partial set of source fields. Many texts marked false are valid JSON: 1e2,
  // the escaped or accented names and the ten-digit number are merely left to the parser. The
  // final one is cut inside its first frame.
  const Case cases[] = {
      // Plain: read straight.
      {descriptor(frame + ", " + R"({"y": -2, "x": 0, "height": 9, "width": 10, "sourceWidth": 12, "sourceHeight": 11,
                  "sourceX": -1})", R"("b": 2, "a": 1)"), true},
      {descriptor(R"({"x": 1, "y": 2, "width": 3, "height": 4, "sourceX": 5})", R"("a": 1)"), true},
      {"\t{\"frameIndex\":{},\r\n\"sheet\":{\"frames\":[]}} ", true},
      // Anything else: the parser's reading, its outcome and message.
      {descriptor(R"({"x": 1.5, "y": 2, "width": 3, "height": 4})", R"("a": 1)"), false},
      {descriptor(R"({"x": 1e2, "y": 2, "width": 3, "height": 4})", R"("a": 1)"), false},
      {descriptor(frame, R"("\u0041": 1)"), false},
      {descriptor(frame, "\"caf\xc3\xa9\": 1"), false},
      {descriptor(frame, R"("a": 1, "a": 1)"), false},
      {descriptor(R"({"x": 1, "x": 7, "y": 2, "width": 3, "height": 4})", R"("a": 1)"), false},
      {descriptor(R"({"x": 1, "y": 2, "width": 3, "height": 4, "rotated": false})", R"("a": 1)"), false},
      {descriptor(R"({"x": 1, "y": 2, "width": 3})", R"("a": 1)"), false},
      {descriptor(R"({"x": "1", "y": 2, "width": 3, "height": 4})", R"("a": 1)"), false},
      {descriptor(R"({"x": 01, "y": 2, "width": 3, "height": 4})", R"("a": 1)"), false},
      {descriptor(R"({"x": 1234567890, "y": 2, "width": 3, "height": 4})", R"("a": 1)"), false},
      {descriptor(frame, R"("a": 1)", R"(, "scale": 1)"), false},
      {descriptor(frame, R"("a": 2)"), false},
      {descriptor(frame + ", " + frame, R"("a": 1, "b": 1)"), false},
      {descriptor(frame, R"("a": 1,)"), false},
      {descriptor(frame, R"("a": 1)") + " x", false},
      {"\xef\xbb\xbf" + descriptor(frame, R"("a": 1)"), false},
      {R"({"sheet": {"frames": []}})", false},
      {R"({"sheet": {"frames": [], "frames": []}, "frameIndex": {}})", false},
      {descriptor(frame, R"("a": 1)").substr(0, 60), false},
  };
  for (const Case& c : cases) expectSame(c.text, c.straight);
}
