// The shared sheet writer: packing, numbering and the three descriptors,
// including a frame trimmed of its empty margins.
#include "common/Sheet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include "../../Scratch.h"

namespace {

// A file that is absent or empty makes parse throw, so the calling test fails there.
nlohmann::json readJsonFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in);
}

TEST(ShelfPack, PlacesEverythingInsideWithoutOverlapOrRefuses) {
  std::vector<std::pair<int, int>> sizes = {{30, 10}, {12, 25}, {40, 40}, {7, 7}, {50, 3}, {20, 20}};
  auto at = content::shelfPack(sizes, 64, 96, 1);
  ASSERT_TRUE(at);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    auto [w, h] = sizes[i];
    EXPECT_LE((*at)[i].x + w, 64);
    EXPECT_LE((*at)[i].y + h, 96);
    for (std::size_t j = i + 1; j < sizes.size(); ++j) {
      auto [w2, h2] = sizes[j];
      // One axis with a gap of at least 1 is enough: beside a box 30 wide at x 0, a neighbour may
      // start at x 31 but not at 30.
      bool apart = (*at)[i].x + w + 1 <= (*at)[j].x || (*at)[j].x + w2 + 1 <= (*at)[i].x ||
                   (*at)[i].y + h + 1 <= (*at)[j].y || (*at)[j].y + h2 + 1 <= (*at)[i].y;
      EXPECT_TRUE(apart) << i << " and " << j << " touch";
    }
  }
  // No layout can work at height 50: next to the 40 x 40 box, the 30 x 10 one needs 40 + 1 + 30 =
  // 71 across or 40 + 1 + 10 = 51 down.
  EXPECT_FALSE(content::shelfPack(sizes, 64, 50, 1));
  EXPECT_FALSE(content::shelfPack({{65, 1}}, 64, 64, 0));
}

TEST(SheetWriter, NumbersByByteOrderAndScalesEveryResolution) {
  auto dir = testscratch::root() / "sheetwriter";
  std::filesystem::remove_all(dir);
  auto dot = [](cairo_t* cr, double) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
  };
  content::Sheet sheet{"demo", 100, 40, {}, 1};
  sheet.frames.push_back(content::makeFrame("b", 10.4, 9.6, dot));  // stored 11 x 10
  sheet.frames.push_back(content::makeFrame("B", 20, 20, dot));
  sheet.frames.push_back(content::makeFrame("1a", 5, 5, dot));
  // The 24 x 9 rectangle sits at (1, 14) in a 29 x 28 picture, which leaves 4 empty units on its
  // right and 5 below.
  content::Frame title{"title", 24, 9, content::Source{1, 14, 29, 28}, dot};  // trimmed
  sheet.frames.push_back(title);
  content::writeSheet(sheet, (dir / "images/demo").string(), (dir / "demo").string());

  auto base = readJsonFile(dir / "demo.json");
  // Bytes sort digits before capitals before small letters, whatever order the frames were added
  // in. These numbers start at 1 but the frames array at 0, so "b", number 3, is frames[2] below.
  EXPECT_EQ(base["frameIndex"], (nlohmann::json{{"1a", 1}, {"B", 2}, {"b", 3}, {"title", 4}}));
  const auto& b = base["sheet"]["frames"][2];
  EXPECT_EQ(b["width"], 11);
  EXPECT_EQ(b["height"], 10);
  EXPECT_EQ(b["sourceWidth"], 10);   // 10.4 rounds down, one short of the rectangle
  EXPECT_EQ(b["sourceHeight"], 10);  // 9.6 rounds up to it
  const auto& t = base["sheet"]["frames"][3];
  EXPECT_EQ(t["sourceX"], 1);
  EXPECT_EQ(t["sourceY"], 14);
  EXPECT_EQ(t["sourceWidth"], 29);
  EXPECT_EQ(t["sourceHeight"], 28);

  auto x4 = readJsonFile(dir / "demo@4x.json");
  EXPECT_EQ(x4["sheet"]["sheetContentWidth"], 400);
  EXPECT_EQ(x4["sheet"]["frames"][2]["x"], b["x"].get<int>() * 4);
  // The rectangle is the stored 11 times 4, so it stays aligned with the base sheet, while the
  // source size scales the unrounded 10.4.
  EXPECT_EQ(x4["sheet"]["frames"][2]["width"], 44);
  EXPECT_EQ(x4["sheet"]["frames"][2]["sourceWidth"], 42);  // 41.6, its own rounding
  EXPECT_EQ(x4["sheet"]["frames"][3]["sourceX"], 4);
  EXPECT_EQ(x4["sheet"]["frames"][3]["sourceWidth"], 116);
  for (const char* f : {"images/demo.png", "images/demo@2x.png", "images/demo@4x.png", "demo@2x.json"})
    EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;

  // At 11 units wide the frame cannot fit a sheet of 10.
  content::Sheet full{"full", 10, 10, {content::makeFrame("x", 11, 2, dot)}, 1};
  EXPECT_THROW(content::writeSheet(full, (dir / "f").string(), (dir / "f").string()), std::runtime_error);
  // Both frames fit easily in 50 x 50, so only the repeated name can cause the throw; frameIndex
  // holds one number per name.
  content::Sheet twice{"twice", 50, 50, {content::makeFrame("x", 2, 2, dot), content::makeFrame("x", 3, 3, dot)}, 1};
  EXPECT_THROW(content::writeSheet(twice, (dir / "t").string(), (dir / "t").string()), std::runtime_error);
}

}  // namespace
