// The buttons and punches sheets: frame names, sizes and numbering, the trimmed
// title, and the exact 2x/4x layout of their images and descriptors.
#include "Tree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Compares the descriptors and images of two sprite sheets with a table of expected frames. The
// parameterised tests run once for each entry of sheets(): frame sizes at base scale are held to
// the table, and frame rectangles at larger scales to the base descriptor. The ButtonsSheet tests
// then look up single frames by name through frameIndex. Frame numbers start at 1 and the JSON
// array at 0, so these lookups subtract 1.
struct Expected {
  std::string name;
  int width, height;
};

// The position in frames is itself checked: entry i must carry number i + 1, and the tests read
// the descriptor's array by the same index. Putting a frame in the middle renumbers those after
// it.
struct SheetCase {
  std::string name;
  int width, height;
  std::vector<Expected> frames;  // in frame-number order
};

const std::vector<SheetCase>& sheets() {
  // Built on the first call, so a caller gets the complete table whenever it asks.
  static const std::vector<SheetCase> s = {
      {"buttons", 427, 126,
       {{"arena@4x", 29, 29}, {"bigCircle@4x", 46, 46}, {"charge", 33, 35}, {"gameCenter@4x", 21, 19},
        {"head@4x", 38, 34}, {"powerupbar", 187, 22}, {"rate@4x", 27, 25}, {"replay@4x", 32, 29},
        {"share@4x", 29, 32}, {"title", 324, 95}, {"triangle@4x", 12, 23}}},
      {"punches", 171, 32,
       {{"punch1", 23, 13}, {"punch2", 29, 17}, {"punch3", 29, 24}, {"punch4", 29, 28}, {"punch5", 29, 28},
        {"punch6", 18, 26}}},
  };
  return s;
}

// GoogleTest finds this by argument lookup, so it must stay in the namespace of SheetCase;
// failures then show the sheet's name instead of its raw bytes.
void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

class Sheets : public ::testing::TestWithParam<SheetCase> {};

TEST_P(Sheets, BaseDescriptorHasEveryFrameAtItsSizeNumberedByName) {
  const SheetCase& c = GetParam();
  auto d = tree::json("images/" + c.name + ".json");
  EXPECT_EQ(d["sheet"]["sheetContentWidth"], c.width);
  EXPECT_EQ(d["sheet"]["sheetContentHeight"], c.height);
  const auto& frames = d["sheet"]["frames"];
  // The sizes must match before the loop, which indexes the JSON array and the table together.
  ASSERT_EQ(frames.size(), c.frames.size());
  ASSERT_EQ(d["frameIndex"].size(), c.frames.size());
  for (std::size_t i = 0; i < c.frames.size(); ++i) {
    SCOPED_TRACE(c.frames[i].name);
    ASSERT_TRUE(d["frameIndex"].contains(c.frames[i].name));
    // In the buttons sheet "arena@4x" is number 1 and "title" is number 10.
    EXPECT_EQ(d["frameIndex"][c.frames[i].name], static_cast<int>(i + 1));
    const auto& f = frames[i];
    EXPECT_EQ(f["width"], c.frames[i].width);
    EXPECT_EQ(f["height"], c.frames[i].height);
    int x = f["x"], y = f["y"], w = f["width"], h = f["height"];
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, c.width);
    EXPECT_LE(y + h, c.height);
    // Each contains() adds 0 or 1, so the sum counts the fields present: trimming data comes
    // complete or not at all.
    int sourceFields = f.contains("sourceX") + f.contains("sourceY") + f.contains("sourceWidth") +
                       f.contains("sourceHeight");
    EXPECT_TRUE(sourceFields == 0 || sourceFields == 4);
    // The title is really trimmed and has its own test below. Another frame with source fields may
    // only be up to one pixel larger than its source: for "charge", 33 wide, a sourceWidth of 32
    // or 33 passes.
    if (sourceFields == 4 && c.frames[i].name != "title") {
      EXPECT_EQ(f["sourceX"], 0);
      EXPECT_EQ(f["sourceY"], 0);
      EXPECT_LE(f["sourceWidth"].get<int>(), w);
      EXPECT_GE(f["sourceWidth"].get<int>(), w - 1);
      EXPECT_LE(f["sourceHeight"].get<int>(), h);
      EXPECT_GE(f["sourceHeight"].get<int>(), h - 1);
    }
  }
  // No two frames share pixels (none of these pictures repeat).
  for (std::size_t i = 0; i < frames.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const auto &a = frames[i], &b = frames[j];
      // Two frames are apart when one ends at or before the start of the other on either axis.
      // Touching is allowed: a frame at x 0 with width 23 is apart from one at x 23.
      bool apart = a["x"].get<int>() >= b["x"].get<int>() + b["width"].get<int>() ||
                   b["x"].get<int>() >= a["x"].get<int>() + a["width"].get<int>() ||
                   a["y"].get<int>() >= b["y"].get<int>() + b["height"].get<int>() ||
                   b["y"].get<int>() >= a["y"].get<int>() + a["height"].get<int>();
      EXPECT_TRUE(apart) << c.frames[i].name << " overlaps " << c.frames[j].name;
    }
}

TEST_P(Sheets, LargerFilesRepeatTheLayoutExactlyTwiceAndFourTimes) {
  const SheetCase& c = GetParam();
  auto base = tree::json("images/" + c.name + ".json");
  for (int scale : {1, 2, 4}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    auto d = tree::json("images/" + c.name + tree::suffix(scale) + ".json");
    EXPECT_EQ(d["sheet"]["sheetContentWidth"], c.width * scale);
    EXPECT_EQ(d["sheet"]["sheetContentHeight"], c.height * scale);
    EXPECT_EQ(d["frameIndex"], base["frameIndex"]);
    ASSERT_EQ(d["sheet"]["frames"].size(), base["sheet"]["frames"].size());
    for (std::size_t i = 0; i < base["sheet"]["frames"].size(); ++i) {
      const auto &f = d["sheet"]["frames"][i], &b = base["sheet"]["frames"][i];
      for (const char* k : {"x", "y", "width", "height"}) EXPECT_EQ(f[k], b[k].get<int>() * scale) << k;
      if (b.contains("sourceWidth")) {
        EXPECT_EQ(f["sourceX"], b["sourceX"].get<int>() * scale);
        EXPECT_EQ(f["sourceY"], b["sourceY"].get<int>() * scale);
        // Source sizes need not be exact multiples: a base width of 33 accepts 129 to 135 at 4x,
        // while the frame rectangles above must match exactly.
        EXPECT_NEAR(f["sourceWidth"].get<int>(), b["sourceWidth"].get<int>() * scale, 3);
        EXPECT_NEAR(f["sourceHeight"].get<int>(), b["sourceHeight"].get<int>() * scale, 3);
      }
    }
    auto img = tree::image("images/" + c.name + tree::suffix(scale) + ".png");
    ASSERT_TRUE(img) << IMG_GetError();
    EXPECT_EQ(img->w, c.width * scale);
    EXPECT_EQ(img->h, c.height * scale);
  }
}

TEST_P(Sheets, EveryFrameHasVisiblePixels) {
  const SheetCase& c = GetParam();
  auto d = tree::json("images/" + c.name + ".json");
  auto img = tree::image("images/" + c.name + ".png");
  ASSERT_TRUE(img);
  for (std::size_t i = 0; i < c.frames.size(); ++i) {
    const auto& f = d["sheet"]["frames"][i];
    int opaque = 0;
    for (int y = f["y"]; y < f["y"].get<int>() + f["height"].get<int>(); ++y)
      for (int x = f["x"]; x < f["x"].get<int>() + f["width"].get<int>(); ++x) opaque += tree::pixel(img.get(), x, y).a > 48;  // faint fade-out frames count
    // A tenth of the area, rounded down: punch1 has 23 x 13 = 299 pixels, so at least 30 must be
    // visible.
    EXPECT_GT(opaque, f["width"].get<int>() * f["height"].get<int>() / 10) << c.frames[i].name;
  }
}

// The lambda ends each test's name with the sheet name, which GoogleTest requires to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Interface, Sheets, ::testing::ValuesIn(sheets()),
                         [](const auto& info) { return info.param.name; });

TEST(ButtonsSheet, TitleIsTrimmedFromItsFullPicture) {
  // One row per scale, holding sourceX, sourceY, sourceWidth and sourceHeight. At base scale the
  // 324 x 95 frame sits at (1, 14) in a 329 x 128 picture, which leaves 4 px trimmed on the right
  // and 19 below.
  const int want[3][4] = {{1, 14, 329, 128}, {2, 28, 658, 256}, {4, 56, 1316, 512}};
  for (int k = 0; k < 3; ++k) {
    int scale = 1 << k;
    auto d = tree::json("images/buttons" + tree::suffix(scale) + ".json");
    const auto& t = d["sheet"]["frames"][d["frameIndex"]["title"].get<int>() - 1];
    EXPECT_EQ(t["width"], 324 * scale);
    EXPECT_EQ(t["height"], 95 * scale);
    EXPECT_EQ(t["sourceX"], want[k][0]);
    EXPECT_EQ(t["sourceY"], want[k][1]);
    EXPECT_EQ(t["sourceWidth"], want[k][2]);
    EXPECT_EQ(t["sourceHeight"], want[k][3]);
  }
}

TEST(ButtonsSheet, PowerBarShowsThroughTheMiddleOfItsFrame) {
  // The 180 x 15 bar sits centred under the 187 x 22 frame: the frame's middle is clear.
  auto d = tree::json("images/buttons.json");
  auto img = tree::image("images/buttons.png");
  ASSERT_TRUE(img);
  const auto& f = d["sheet"]["frames"][d["frameIndex"]["powerupbar"].get<int>() - 1];
  int x0 = f["x"], y0 = f["y"];
  // Rows 6 to 15 and columns 6 to 180 leave a 6 px border on each side of the 187 x 22 frame.
  // ASSERT stops at the first pixel that is not clear, so one bad picture does not report
  // hundreds.
  for (int y = 6; y <= 15; ++y)
    for (int x = 6; x <= 180; x += 3) ASSERT_LT(tree::pixel(img.get(), x0 + x, y0 + y).a, 8) << x << "," << y;
  // Column 93 is the middle of the 187 px width, and row 1 lies in the top rim.
  EXPECT_GT(tree::pixel(img.get(), x0 + 93, y0 + 1).a, 200);  // the rim itself is solid
}

TEST(ButtonsSheet, TintedIconsAreDrawnInWhite) {
  // The score screen tints replay and share; a white face is what takes the tint.
  auto d = tree::json("images/buttons.json");
  auto img = tree::image("images/buttons.png");
  ASSERT_TRUE(img);
  for (const char* name : {"replay@4x", "share@4x"}) {
    const auto& f = d["sheet"]["frames"][d["frameIndex"][name].get<int>() - 1];
    int white = 0, coloured = 0;
    for (int y = f["y"]; y < f["y"].get<int>() + f["height"].get<int>(); ++y)
      for (int x = f["x"]; x < f["x"].get<int>() + f["width"].get<int>(); ++x) {
        auto p = tree::pixel(img.get(), x, y);
        // Soft edge pixels are skipped, so only the solid face is judged.
        if (p.a < 250) continue;
        // Greys count as neither: (200, 200, 200) has no spread between channels, while (240, 170,
        // 170) has a spread of 70 and counts as coloured.
        if (p.r > 235 && p.g > 235 && p.b > 235) ++white;
        else if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 60) ++coloured;
      }
    EXPECT_GT(white, 40) << name;
    EXPECT_EQ(coloured, 0) << name;
  }
}

}  // namespace
