// The desktop game through its command line: layouts, keys and pads in scripts.
#include <gtest/gtest.h>

#include "Exe.h"

using desk::runGame;

namespace {
bool overlap(const nlohmann::json& a, const nlohmann::json& b) {
  return a["xMin"].get<double>() < b["xMax"].get<double>() && b["xMin"].get<double>() < a["xMax"].get<double>() &&
         a["yMin"].get<double>() < b["yMax"].get<double>() && b["yMin"].get<double>() < a["yMax"].get<double>();
}
}  // namespace

// The house ad's card on a 4 : 3 tablet (360 x 480 content) and on the tall phones: its
// picture overlaps neither the header nor the headline and its line.
TEST(HouseAd, TheCardFitsTheContentSizeItGets) {
  auto dir = desk::scratch("housead");
  struct Screen {
    const char* size;
    double W, H;
  } screens[] = {{"1536x2048", 360, 480}, {"1080x1920", 320, 569}, {"640x960", 320, 480}};
  for (auto& s : screens) {
    // Play, wait for the first enemy to reach the hero, take the continue offer's video.
    std::ofstream(dir / "s.txt") << "20 tap " << s.W / 2 - 70 << " " << s.H - 160 << "\n"
                                 << "300 tap " << s.W / 2 - 60 << " " << s.H / 2 + 60 << "\n";
    auto docs = dir / (std::string("docs") + s.size);
    auto r = runGame(std::string("--headless --seed 3 --frames 340 --screen ") + s.size + " --documents " +
                     docs.string() + " --script " + (dir / "s.txt").string() + " --dump 330:" + (dir / "t.json").string());
    ASSERT_EQ(r.rc, 0) << r.out;
    auto tree = nlohmann::json::parse(std::ifstream(dir / "t.json"));
    const nlohmann::json* card = nullptr;
    for (auto& o : tree["objects"])
      if (o["name"] == "houseAd") card = &o;
    ASSERT_TRUE(card) << s.size << ": no house ad on screen";
    const nlohmann::json* picture = nullptr;
    std::vector<const nlohmann::json*> texts;
    for (auto& c : (*card)["children"]) {
      if (c["type"] == "image") picture = &c;
      if (c["type"] == "text" && !c["text"].get<std::string>().empty()) texts.push_back(&c);
    }
    ASSERT_TRUE(picture);
    ASSERT_EQ(texts.size(), 3u);  // the kind, the headline, its line
    for (auto* t : texts) EXPECT_FALSE(overlap((*picture)["bounds"], (*t)["bounds"])) << s.size << ": " << (*t)["text"];
    EXPECT_GE((*picture)["bounds"]["xMin"].get<double>(), 0);
    EXPECT_LE((*picture)["bounds"]["xMax"].get<double>(), s.W);
  }
  std::filesystem::remove_all(dir);
}
