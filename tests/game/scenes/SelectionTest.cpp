// The hero and arena selection screens: browsing, buying, confirming, and what is saved.
#include "Game.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/playerSelect.h"
#include "game/startup.h"

namespace scenetest {
namespace {

using eng::TouchPhase;

struct Selection : Game {
  void open(const char* titleButton) {
    launch();
    frames(45);
    pressAt(titleButton);
    frames(13);
    eng::events().clear();  // start-up's own writes
  }
  void pressAt(const char* name) {
    auto o = find(name);
    // Objects of a selection layer are placed in it; the layer stands at y = 0 when open.
    tap(o["bounds"]["xMin"].get<double>() / 2 + o["bounds"]["xMax"].get<double>() / 2,
        o["bounds"]["yMin"].get<double>() / 2 + o["bounds"]["yMax"].get<double>() / 2);
  }
  void pressTimes(const char* name, int n) {
    for (int i = 0; i < n; ++i) pressAt(name);
  }
  std::vector<std::string> writeOrder() {
    std::vector<std::string> out;
    for (auto& w : ofType("write")) out.push_back(w["file"]);
    return out;
  }
};

class BrowsingWrapsAroundAtBothEnds : public Selection, public ::testing::WithParamInterface<int> {};

TEST_P(BrowsingWrapsAroundAtBothEnds, EachCase) {
  struct Case {
    const char* screen;
    const char* button;
    int presses;
    const char* stateName;
    int expected;
  };
  const Case cases[] = {{"ui.howToBtn", "ui.backBtn1", 1, "selectedHero", 56},
                        {"ui.howToBtn", "ui.nextBtn1", 56, "selectedHero", 1},
                        {"ui.arenaBtn", "ui.backBtn2", 1, "selectedArena", 11},
                        {"ui.arenaBtn", "ui.nextBtn2", 11, "selectedArena", 1}};
  const Case& c = cases[static_cast<size_t>(GetParam())];

  SCOPED_TRACE(c.button);
  open(c.screen);
  pressTimes(c.button, c.presses);
  EXPECT_EQ(state()[c.stateName], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Selection, BrowsingWrapsAroundAtBothEnds, ::testing::Range(0, 4));

class ThePressHighlightAboveBothScreensCoversThePressedButton : public Selection,
                                                                public ::testing::WithParamInterface<int> {};

TEST_P(ThePressHighlightAboveBothScreensCoversThePressedButton, EachCase) {
  const auto each = std::vector{std::pair{"ui.howToBtn", "ui.nextBtn1"}, std::pair{"ui.arenaBtn", "ui.backBtn2"}};
  auto [screen, button] = each[static_cast<size_t>(GetParam())];

  SCOPED_TRACE(button);
  open(screen);
  auto b = find(button);
  double x = (b["bounds"]["xMin"].get<double>() + b["bounds"]["xMax"].get<double>()) / 2;
  double y = (b["bounds"]["yMin"].get<double>() + b["bounds"]["yMax"].get<double>()) / 2;
  touch(TouchPhase::Began, x, y);
  auto overlay = find("ui.buttonoverlay2");
  EXPECT_DOUBLE_EQ(overlay["alpha"], 0.2);
  EXPECT_DOUBLE_EQ(overlay["x"], b["x"]);
  EXPECT_DOUBLE_EQ(overlay["y"], b["y"]);
  EXPECT_DOUBLE_EQ(find("ui.buttonoverlay")["alpha"], 0);  // the title's own stays dark
  touch(TouchPhase::Ended, x, y);
  EXPECT_DOUBLE_EQ(find("ui.buttonoverlay2")["alpha"], 0);
  auto sounds = ofType("sound");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0]["file"], "audio/select.wav");
}

INSTANTIATE_TEST_SUITE_P(Selection, ThePressHighlightAboveBothScreensCoversThePressedButton, ::testing::Range(0, 2));

TEST_F(Selection, BrowsingShowsTheCandidateWithoutTakingIt) {
  open("ui.howToBtn");
  pressAt("ui.nextBtn1");
  EXPECT_EQ(startup::figures().hero.player->skinName(), heroSettings::skin(2, 1));
  EXPECT_EQ(startup::figures().hero.front->skinName(), heroSettings::skin(1, 1));
  // Hero 2 is not owned: Buy and the price show.
  EXPECT_DOUBLE_EQ(find("heroBuyText")["alpha"], 1);
  EXPECT_DOUBLE_EQ(find("heroPriceText")["alpha"], 1);
  EXPECT_DOUBLE_EQ(find("heroOkText")["alpha"], 0);
  // Ok without the price changes nothing and stays on the screen.
  pressAt("ui.readyBtn");
  EXPECT_EQ(ofType("action").back()["ran"], false);
  EXPECT_TRUE(writesOf("m.data").empty());
  EXPECT_DOUBLE_EQ(find("heroSelectLayer")["y"], 0);
  frames(30);
  EXPECT_DOUBLE_EQ(find("heroSelectLayer")["y"], 0);
}

TEST_F(Selection, BuyingAHeroWithExactlyTheBalanceThenOkTakesIt) {
  preset["hits.data"] = "500";
  open("ui.howToBtn");
  pressAt("ui.nextBtn1");
  eng::events().clear();
  pressAt("ui.readyBtn");
  EXPECT_EQ(state()["hits"], 0);
  EXPECT_EQ(find("heroHitsText")["text"], "0");
  EXPECT_DOUBLE_EQ(find("heroOkText")["alpha"], 1);
  EXPECT_DOUBLE_EQ(find("heroBuyText")["alpha"], 0);
  EXPECT_DOUBLE_EQ(find("heroPriceText")["alpha"], 0);
  // A record of the purchase first, so a crash in between is completed at the next launch.
  EXPECT_EQ(writeOrder(), (std::vector<std::string>{"purchase.json", "boughtCharacters.json", "hits.data"}));
  EXPECT_FALSE(fs::exists(docs / "purchase.json"));
  EXPECT_EQ(doc("hits.data"), "0");
  EXPECT_EQ(docJson("boughtCharacters.json")[1], 1);
  // Not yet taken: the screen stays and the hero figures keep their skin.
  frames(15);
  EXPECT_DOUBLE_EQ(find("heroSelectLayer")["y"], 0);
  EXPECT_EQ(startup::figures().hero.front->skinName(), heroSettings::skin(1, 1));

  eng::events().clear();
  pressAt("ui.readyBtn");
  frames(13);
  EXPECT_DOUBLE_EQ(find("heroSelectLayer")["y"], -H);
  EXPECT_EQ(writeOrder(), (std::vector<std::string>{"m.data"}));
  EXPECT_EQ(doc("m.data"), "2");
  for (auto& view : {startup::figures().hero.front, startup::figures().hero.back, startup::figures().hero.side})
    EXPECT_EQ(view->skinName(), heroSettings::skin(2, 1));

  // The next instance reads the choice back and opens its hero screen on it, owned.
  eng::scenes().gotoScene("levelLoad", {.effect = "fade", .time = 200, .params = {{"var", "level1"}}});
  frames(60);
  ASSERT_EQ(eng::scenes().currentName(), "level1");
  EXPECT_EQ(state()["selectedHero"], 2);
  EXPECT_EQ(state()["hits"], 0);
  EXPECT_EQ(startup::figures().hero.player->skinName(), heroSettings::skin(2, 1));
  EXPECT_DOUBLE_EQ(find("heroOkText")["alpha"], 1);
  EXPECT_DOUBLE_EQ(find("heroBuyText")["alpha"], 0);
}

TEST_F(Selection, EachScreenShowsTheRealBalanceAndArenasCostAThousand) {
  preset["hits.data"] = "1499";
  open("ui.howToBtn");
  pressAt("ui.nextBtn1");
  pressAt("ui.readyBtn");  // buy hero 2: 999 left
  pressAt("ui.readyBtn");  // take it
  frames(13);
  pressAt("ui.arenaBtn");
  frames(13);
  ASSERT_DOUBLE_EQ(find("arenaSelectLayer")["y"], 0);
  // The arena screen shows the balance left by the purchase on the hero screen.
  EXPECT_EQ(find("arenaHitsText")["text"], "999");
  pressTimes("ui.nextBtn2", 4);  // arena 5, not owned
  EXPECT_EQ(state()["selectedArena"], 5);
  EXPECT_DOUBLE_EQ(find("arenaBuyText")["alpha"], 1);
  EXPECT_EQ(find("arenaPreview")["file"], "images/backgrounds/tournamentArena.png");
  // 999 hits buy no arena.
  eng::events().clear();
  pressAt("ui.readyBtn2");
  EXPECT_EQ(state()["hits"], 999);
  EXPECT_TRUE(ofType("write").empty());
  EXPECT_EQ(ofType("action").back()["ran"], false);
  EXPECT_EQ(find("arenaHitsText")["text"], "999");
  // Ok on an owned arena takes it: saved, and the field behind the menu shows it at once.
  pressTimes("ui.backBtn2", 3);  // arena 2
  pressAt("ui.readyBtn2");
  EXPECT_EQ(doc("selectedArena.data"), "2");
  EXPECT_EQ(find("ring")["file"], "images/backgrounds/gladiatorArena.png");
  frames(13);
  EXPECT_DOUBLE_EQ(find("arenaSelectLayer")["y"], -H);
}

TEST_F(Selection, BuyingAnArenaSpendsAThousandAndShowsTheTrueBalance) {
  preset["hits.data"] = "1000";
  open("ui.arenaBtn");
  pressAt("ui.backBtn2");  // arena 11
  eng::events().clear();
  pressAt("ui.readyBtn2");
  EXPECT_EQ(state()["hits"], 0);
  EXPECT_EQ(find("arenaHitsText")["text"], "0");
  EXPECT_EQ(writeOrder(), (std::vector<std::string>{"purchase.json", "boughtArenas.json", "hits.data"}));
  EXPECT_EQ(docJson("boughtArenas.json")[10], 1);
  EXPECT_DOUBLE_EQ(find("arenaOkText")["alpha"], 1);
  EXPECT_DOUBLE_EQ(find("arenaPriceText")["alpha"], 0);
  EXPECT_TRUE(writesOf("selectedArena.data").empty());
}

}  // namespace
}  // namespace scenetest
