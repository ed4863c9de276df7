// Content check of the character sheets: the catalogue's counts and sizes, the
// numbering, the three resolutions and the pictures themselves.
#include "Resources.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace contentcheck;

namespace {

struct Rect {
  int x, y, w, h;
};

// Reads a frame's rectangle in sheet pixels, converting each json value to int. The frame is
// const, so all four fields must be present: looking up an absent key in a const json object is
// undefined.
Rect rectOf(const nlohmann::json& f) { return {f["x"], f["y"], f["width"], f["height"]}; }

// The fixture holds no state of its own. Each test body runs once per catalogue entry and loads
// the files it needs itself.
class SheetTest : public ::testing::TestWithParam<CatalogueEntry> {};

TEST_P(SheetTest, MatchesTheCatalogueAndIsNumberedInByteOrder) {
  const auto& e = GetParam();
  auto d = readJson(e.view + "/" + e.name + ".json");
  const auto& sheet = d["sheet"];
  const auto& frames = sheet["frames"];
  if (e.frames >= 0) {
    // The cast is valid only behind the check for a non-negative count; -1 would turn into a huge
    // unsigned number.
    EXPECT_EQ(frames.size(), static_cast<std::size_t>(e.frames));
    EXPECT_EQ(sheet["sheetContentWidth"], e.width);
    EXPECT_EQ(sheet["sheetContentHeight"], e.height);
  } else {
    // The open-ended sheets, front5 and back5, take this branch: any count from one up passes, and
    // a sheet smaller than the listed size is accepted.
    EXPECT_GE(frames.size(), 1u);
    EXPECT_LE(sheet["sheetContentWidth"].get<int>(), e.width);
    EXPECT_LE(sheet["sheetContentHeight"].get<int>(), e.height);
  }
  int W = sheet["sheetContentWidth"], H = sheet["sheetContentHeight"];
  ASSERT_EQ(d["frameIndex"].size(), frames.size());
  std::vector<std::string> names;
  std::set<int> numbers;
  for (auto& [name, number] : d["frameIndex"].items()) {
    names.push_back(name);
    numbers.insert(number.get<int>());
  }
  // The numbers are distinct if the set is as large as the frame list. With the smallest being 1
  // and the largest the count, they can then only be 1 to n without holes. It is an assertion
  // because begin() and rbegin() are read next.
  ASSERT_EQ(numbers.size(), frames.size());
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), static_cast<int>(frames.size()));
  // std::string compares bytes as unsigned values, independent of locale, which is the order the
  // sheet writer numbers by. After sorting, names[0] must carry number 1.
  std::sort(names.begin(), names.end());  // byte order
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(d["frameIndex"][names[i]], static_cast<int>(i + 1)) << names[i];

  std::vector<Rect> rects;
  for (const auto& f : frames) {
    Rect r = rectOf(f);
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_GT(r.w, 0);
    EXPECT_GT(r.h, 0);
    EXPECT_LE(r.x + r.w, W);
    EXPECT_LE(r.y + r.h, H);
    // Each contains() adds 0 or 1, so the sum tells whether the four fields come together or not
    // at all; a partial set fails.
    int sourceFields = f.contains("sourceX") + f.contains("sourceY") + f.contains("sourceWidth") + f.contains("sourceHeight");
    EXPECT_TRUE(sourceFields == 0 || sourceFields == 4);
    if (sourceFields == 4) {
      EXPECT_EQ(f["sourceX"], 0);
      EXPECT_EQ(f["sourceY"], 0);
      // The source size is the true size rounded to nearest while the rectangle is rounded up, so
      // the two may differ by one: a width of 10.4 is stored as 11 with source 10. An offset other
      // than 0 would mean a trimmed frame, which these sheets may not contain.
      EXPECT_TRUE(f["sourceWidth"] == r.w || f["sourceWidth"] == r.w - 1);
      EXPECT_TRUE(f["sourceHeight"] == r.h || f["sourceHeight"] == r.h - 1);
    }
    rects.push_back(r);
  }
  // no two pictures overlap in the sheet
  for (std::size_t i = 0; i < rects.size(); ++i)
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      const Rect &a = rects[i], &b = rects[j];
      // Several frames may share one picture, so identical rectangles are allowed while partial
      // overlaps fail. Rectangles that touch count as apart; no gap is demanded here.
      bool same = a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
      bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
      EXPECT_TRUE(same || apart) << e.name << " frames " << i + 1 << " and " << j + 1 << " overlap";
    }
}

// Compares the @2x and @4x descriptors with the base one, frame by frame. Both must use the same
// numbering, since entry i is taken to be the same picture in each file.
TEST_P(SheetTest, LargerResolutionsAreExactMultiplesWithTheirOwnSourceSizes) {
  const auto& e = GetParam();
  auto base = readJson(e.view + "/" + e.name + ".json");
  for (int k : {2, 4}) {
    SCOPED_TRACE(k);
    auto d = readJson(e.view + "/" + e.name + "@" + std::to_string(k) + "x.json");
    EXPECT_EQ(d["frameIndex"], base["frameIndex"]);
    EXPECT_EQ(d["sheet"]["sheetContentWidth"], base["sheet"]["sheetContentWidth"].get<int>() * k);
    EXPECT_EQ(d["sheet"]["sheetContentHeight"], base["sheet"]["sheetContentHeight"].get<int>() * k);
    // The loop indexes both arrays with the same i, so unequal lengths have to end the test here.
    ASSERT_EQ(d["sheet"]["frames"].size(), base["sheet"]["frames"].size());
    for (std::size_t i = 0; i < d["sheet"]["frames"].size(); ++i) {
      const auto& f = d["sheet"]["frames"][i];
      const auto& b = base["sheet"]["frames"][i];
      for (const char* field : {"x", "y", "width", "height"}) EXPECT_EQ(f[field], b[field].get<int>() * k) << field;
      ASSERT_EQ(f.contains("sourceWidth"), b.contains("sourceWidth"));
      if (f.contains("sourceWidth")) {
        // The rectangle is a multiple of the base's rounded-up size, but the source is rounded at
        // its own scale, so it can fall short by more than one. For a base width of 11 at k = 4
        // the rectangle is 44 and sources from 41 to 44 pass; 10.4 gives 41.6, thus 42.
        int slack = k - 1;
        EXPECT_LE(f["sourceWidth"].get<int>(), f["width"].get<int>());
        EXPECT_GE(f["sourceWidth"].get<int>(), f["width"].get<int>() - slack);
        EXPECT_LE(f["sourceHeight"].get<int>(), f["height"].get<int>());
        EXPECT_GE(f["sourceHeight"].get<int>(), f["height"].get<int>() - slack);
      }
    }
  }
}

TEST_P(SheetTest, ImagesHaveTheContentSizeAndEveryFrameShowsSomething) {
  const auto& e = GetParam();
  for (int k : {1, 2, 4}) {
    // The base files carry no suffix, so k = 1 must give an empty string and not "@1x".
    std::string suffix = k == 1 ? "" : "@" + std::to_string(k) + "x";
    auto d = readJson(e.view + "/" + e.name + suffix + ".json");
    std::string path = kResources + "/images/" + e.view + "/" + e.name + suffix + ".png";
    cairo_surface_t* img = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports an unreadable file through the surface's status and not with a null pointer,
    // so this must be checked before size or pixels are read.
    ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS) << path;
    EXPECT_EQ(cairo_image_surface_get_width(img), d["sheet"]["sheetContentWidth"].get<int>());
    EXPECT_EQ(cairo_image_surface_get_height(img), d["sheet"]["sheetContentHeight"].get<int>());
    // Pixels are counted in the largest picture only; for the other two the size check is enough.
    if (k == 4) {
      const unsigned char* px = cairo_image_surface_get_data(img);
      int stride = cairo_image_surface_get_stride(img);
      for (auto& [name, number] : d["frameIndex"].items()) {
        // Frame numbers start at 1, the json array at 0.
        Rect r = rectOf(d["sheet"]["frames"][number.get<int>() - 1]);
        int opaque = 0;
        // Rows are stride bytes apart, which may be more than width * 4. Each comparison adds 0 or
        // 1, so nearly transparent pixels, alpha 32 or less of 255, do not count as drawn.
        for (int y = r.y; y < r.y + r.h; ++y)
          for (int x = r.x; x < r.x + r.w; ++x) opaque += px[y * stride + x * 4 + 3] > 32;  // ARGB32 alpha (little endian)
        // More than a twentieth of the rectangle must be visible: for 40 x 40 the limit is 1600 /
        // 20 = 80, so 81 pixels pass.
        EXPECT_GT(opaque, r.w * r.h / 20) << name << " is (nearly) empty";
      }
    }
    cairo_surface_destroy(img);
  }
}

// The sheet name becomes the last part of the test's name. GoogleTest needs these to be unique and
// made of letters, digits or underscores, which holds for the catalogue's names.
INSTANTIATE_TEST_SUITE_P(Catalogue, SheetTest, ::testing::ValuesIn(catalogue()),
                         [](const auto& info) { return info.param.name; });

TEST(CharacterViews, TotalsNamesAndSpecialFramesFollowTheCatalogue) {
  // These are the catalogue's frame counts per view without the open-ended sheets: 23 + 33 + 31 +
  // 81 = 168, 23 + 59 + 66 + 70 + 75 = 293, and 34 + 59 + 44 + 70 + 1 = 208. Changing a count in
  // the catalogue means changing its total here.
  std::map<std::string, std::size_t> firstSheetsTotal = {{"front", 168}, {"side", 293}, {"back", 208}};
  for (const auto& view : views()) {
    SCOPED_TRACE(view);
    auto names = frameNamesOfView(view);
    std::map<std::string, std::string> sheetOf;
    std::size_t counted = 0;
    for (const auto& [sheet, list] : names) {
      if (sheet != "front5" && sheet != "back5") counted += list.size();
      // emplace reports false when the name is already taken, and sheetOf keeps the first sheet. A
      // name has to be unique within its view, though views may reuse each other's names.
      for (const auto& n : list) EXPECT_TRUE(sheetOf.emplace(n, sheet).second) << n << " in two sheets";
    }
    EXPECT_EQ(counted, firstSheetsTotal[view]);
    // An absent "shadow" is inserted here with an empty sheet name, which fails the comparison.
    // The rectangle check for the other views uses count() so that it does not insert the very key
    // it looks for.
    EXPECT_EQ(sheetOf["shadow"], view + "1");
    if (view == "front") {
      EXPECT_EQ(sheetOf["rectangle"], "front2");
    } else {
      EXPECT_EQ(sheetOf.count("rectangle"), 0u);
    }
    // every character frame carries a body-part word of its view
    auto words = partWords(view);
    for (const auto& [n, sheet] : sheetOf) {
      if (n == "shadow" || n == "rectangle") continue;
      // Both strings are lowered in copies, so "legs" inside a longer name matches the word "Legs"
      // at any position and in any case.
      bool hasWord = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
        std::string lw = w, ln = n;
        for (auto& c : lw) c = static_cast<char>(std::tolower(c));
        for (auto& c : ln) c = static_cast<char>(std::tolower(c));
        return ln.find(lw) != std::string::npos;
      });
      EXPECT_TRUE(hasWord) << n;
    }
  }
  auto back6 = readJson("back/back6.json");
  ASSERT_EQ(back6["sheet"]["frames"].size(), 1u);
  EXPECT_EQ(back6["sheet"]["frames"][0]["width"], 27);
  EXPECT_EQ(back6["sheet"]["frames"][0]["height"], 14);
  std::string lone = back6["frameIndex"].begin().key();
  // Leaving out the first letter accepts both "Legs" and "legs".
  EXPECT_NE(lone.find("egs"), std::string::npos) << lone;
  auto back1 = readJson("back/back1.json");
  EXPECT_FALSE(back1["frameIndex"].contains(lone));
  EXPECT_TRUE(back1["frameIndex"].contains("shadow"));
}

}  // namespace
