// Every text of every screen stays inside its panel, on a 16 : 9 phone, a 4 : 3 tablet and a
// tall 19.5 : 9 phone: inside the screen, a dialog's words inside the dialog's frame, a button's
// label inside its button. Read from the dump's bounds, decorations included (they are drawn).
#include <algorithm>
#include <functional>
#include <map>

#include "Play.h"
#include "engine/DisplayObject.h"

namespace playtest {
namespace {

struct Aspect {
  const char* name;
  int w, h;
};
const Aspect kAspects[] = {{"16:9", 1080, 1920}, {"4:3", 1536, 2048}, {"19.5:9", 1080, 2340}};

struct Shown {
  std::string name, text;
  eng::Bounds b;
};

// In drawing order; a picture or a plain fill that covers the whole screen hides what came
// before it (a shop over the title).
void collect(const nlohmann::json& list, bool shown, std::vector<Shown>& texts, std::map<std::string, eng::Bounds>& all,
             double W, double H) {
  if (!list.is_array()) return;
  for (auto& o : list) {
    if (!o.is_object() || !o.contains("bounds") || !o["bounds"].is_object()) continue;
    const bool here = shown && o.value("isVisible", true) && o.value("alpha", 1.0) > 0.01;
    const auto& jb = o["bounds"];
    eng::Bounds b{jb["xMin"], jb["yMin"], jb["xMax"], jb["yMax"]};
    const std::string name = o.value("name", "");
    if (here) all[name] = b;
    const bool opaque = o.value("alpha", 1.0) >= 0.99 && (o["type"] == "image" || (o["type"] == "rect" && o["fill"]["a"] >= 0.99));
    if (here && opaque && b.xMin <= 0 && b.yMin <= 0 && b.xMax >= W && b.yMax >= H) texts.clear();
    if (here && o["type"] == "text" && !o.value("text", "").empty()) texts.push_back({name, o["text"], b});
    if (o.contains("children")) collect(o["children"], here, texts, all, W, H);
  }
}

void PrintTo(const Aspect& a, std::ostream* os) { *os << a.name; }

struct Layout : Play, ::testing::WithParamInterface<Aspect> {
  void SetUp() override {
    Play::SetUp();
    screenW = GetParam().w;
    screenH = GetParam().h;
  }
  // The panel a text must keep within (beside the screen), and the margin it keeps.
  static std::pair<std::string, double> panelOf(const std::string& text) {
    static const std::map<std::string, std::pair<std::string, double>> panels = {
        {"labels.watchVideoText", {"watchVideoPanel", 12}},
        {"labels.watchVideoYesText", {"watchVideoYesFace", 6}},
        {"labels.watchVideoNoText", {"watchVideoNoFace", 6}},
    };
    if (auto it = panels.find(text); it != panels.end()) return it->second;
    // The pause overlay's labels sit on their round faces.
    if (text.starts_with("pause.") && text.ends_with("Text"))
      return {text.substr(0, text.size() - 4) + "Face", 6};
    return {"", 0};
  }
  void check(const char* screen) {
    SCOPED_TRACE(std::string(GetParam().name) + " " + screen);
    eng::DisplayObject::dumpDecorations = true;
    auto tree = eng::app().dumpTree();
    eng::DisplayObject::dumpDecorations = false;
    std::vector<Shown> texts;
    std::map<std::string, eng::Bounds> all;
    // A house ad covers everything: then only its card is read.
    nlohmann::json objects = tree["objects"];
    for (auto& o : tree["objects"])
      if (o.value("name", "") == "houseAd") objects = nlohmann::json::array({o});
    collect(objects, true, texts, all, W, H);
    // A screen parked off the edge (a shop above the menu) is not on show.
    std::erase_if(texts, [&](const Shown& t) { return t.b.xMax <= 0 || t.b.xMin >= W || t.b.yMax <= 0 || t.b.yMin >= H; });
    const size_t onScreen = texts.size();
    for (auto& t : texts) {
      const eng::Bounds& b = t.b;
      EXPECT_TRUE(b.xMin >= 0 && b.yMin >= 0 && b.xMax <= W && b.yMax <= H)
          << t.name << " \"" << t.text << "\" leaves the screen: " << b.xMin << "," << b.yMin << " - " << b.xMax << ","
          << b.yMax;
      auto [panel, margin] = panelOf(t.name);
      if (panel.empty()) continue;
      ASSERT_TRUE(all.count(panel)) << t.name << ": no " << panel;
      const eng::Bounds& p = all[panel];
      EXPECT_TRUE(b.xMin >= p.xMin + margin && b.xMax <= p.xMax - margin && b.yMin >= p.yMin + margin / 2 &&
                  b.yMax <= p.yMax - margin / 2)
          << t.name << " \"" << t.text << "\" is not inside " << panel << " with a margin of " << margin << ": text "
          << b.xMin << "-" << b.xMax << " panel " << p.xMin << "-" << p.xMax;
    }
    EXPECT_GT(onScreen, 0u) << "nothing to read";
    // Nor does one text run into another (a text's own rim aside).
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const Shown &a = texts[i], &b = texts[j];
        if (a.name.ends_with(".rim") || b.name.ends_with(".rim")) continue;
        const double dx = std::min(a.b.xMax, b.b.xMax) - std::max(a.b.xMin, b.b.xMin);
        const double dy = std::min(a.b.yMax, b.b.yMax) - std::max(a.b.yMin, b.b.yMin);
        // Line boxes carry the font's leading: stacked lines may touch, not cross.
        const double least = std::min(a.b.yMax - a.b.yMin, b.b.yMax - b.b.yMin);
        EXPECT_FALSE(dx > 1 && dy > 0.3 * least) << a.name << " \"" << a.text << "\" runs into " << b.name << " \"" << b.text << "\"";
      }
  }
  void key(const char* name) {
    eng::app().queueInput({.frame = eng::clock().frame() + 1, .kind = eng::ScriptLine::Key, .down = true, .name = name});
    frames(2);
  }
};

TEST_P(Layout, EveryTextOfTheMenusAndShopsStaysInItsPanel) {
  preset["hits.data"] = "120";
  launch();
  frames(70);
  check("title");
  tap(W / 2, H - 90);  // the heroes
  frames(20);
  check("heroes");
  key("right");
  key("return");  // too dear: the notice
  check("heroes, too dear");
  key("escape");
  frames(20);
  tap(W / 2 + 70, H - 160);  // the arenas
  frames(20);
  for (int i = 0; i < 6; ++i) key("right");  // Water Arena
  key("return");
  check("arenas, too dear");
}

TEST_P(Layout, EveryTextOfARunItsPauseItsOfferAndItsScoreStaysInItsPanel) {
  startOptions = {.rewardedLoaded = true, .adFrames = 400};
  startRun();
  frames(20);
  check("run with its hint");
  key("escape");
  check("pause");
  key("escape");
  ASSERT_TRUE(runUntil("offerContinue", 1, 4000));
  frames(5);
  check("continue offer");
  key("return");  // Yes: the house video
  frames(320);
  check("house ad with its X");
  key("return");
  ASSERT_TRUE(runUntil("countdown"));
  frames(5);
  check("countdown");
  ASSERT_TRUE(runUntil("scoreScreen", 1, 6000));
  frames(100);
  if (!find("houseAd").is_null()) {  // an interstitial over it: closed once it can be
    frames(220);
    key("escape");
    ASSERT_TRUE(find("houseAd").is_null());
  }
  check("score screen");
}

// No part of the screen is left bare beside the arena: its picture covers a 16 : 9 phone and a
// 4 : 3 tablet; on a taller screen the same arena enlarged behind it covers the rest, for the
// title and for the run that plays on it.
TEST_P(Layout, TheArenaLeavesNoBareEdge) {
  launch();
  frames(70);
  auto covers = [&](const eng::Ref<eng::Image>& p) {
    if (!p || !p->parent()) return false;
    const eng::Bounds b = p->contentBounds();
    return b.xMin <= 0 && b.yMin <= 0 && b.xMax >= W && b.yMax >= H;
  };
  level1::TitleMenu& menu = scene().menu();
  EXPECT_TRUE(covers(menu.ring) || covers(menu.ringFill)) << "the title";
  tap(W / 2 - 70, H - 160);  // play
  frames(60);
  EXPECT_TRUE(covers(menu.ring) || covers(menu.ringFill)) << "the run";
  EXPECT_EQ(menu.ringFill != nullptr, H > 570 || W > 380) << "an enlarged copy only where the picture falls short";
}

INSTANTIATE_TEST_SUITE_P(Aspects, Layout, ::testing::ValuesIn(kAspects), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (c == ':' || c == '.') c = '_';
  return n;
});

}  // namespace
}  // namespace playtest
