// The scene's parts built on their own, through their public faces: a power meter, the waves
// and a shop on a bare engine (no game scene), so a test sets up exactly the part it needs.
#include <gtest/gtest.h>

#include "GameLaunch.h"
#include "engine/EventLog.h"
#include "engine/Stage.h"
#include "engine/Time.h"
#include "game/Profile.h"
#include "game/scenes/PowerMeter.h"
#include "game/scenes/Shop.h"
#include "game/scenes/Waves.h"

namespace {

using namespace level1;

// The engine and the long-lived figures, without the game scene.
struct Parts : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(gametest::launch({.documents = gametest::freshDocuments("parts"), .scene = false}));
    layers = std::make_unique<Layers>();
    sheets = std::make_unique<Sheets>();
  }
  void TearDown() override {
    meter.reset();
    hero.reset();
    gametest::shutdown();
  }
  // A meter over a hero that takes no contact; power-ups are counted.
  PowerMeter& makeMeter() {
    hero = std::make_unique<PunchInput>(run, *layers, *sheets, startup::figures().hero,
                                        PunchInput::Signals{.fistContact = [](auto&, auto&) {}, .missed = [] {},
                                                            .heroContact = [](auto&) {}});
    hero->buildHero();
    meter = std::make_unique<PowerMeter>(
        run, *layers, *sheets, *hero,
        PowerMeter::Signals{.waveContact = [](auto&, auto&) {}, .poweredUp = [this] { ++poweredUp; }});
    meter->buildBar();
    meter->createEffects();
    return *meter;
  }
  RunState run;
  std::unique_ptr<Layers> layers;
  std::unique_ptr<Sheets> sheets;
  std::unique_ptr<PunchInput> hero;
  std::unique_ptr<PowerMeter> meter;
  int poweredUp = 0;
};

TEST_F(Parts, AMeterGrowsToItsMarkAndPowersUpOnTheNextLandedPunch) {
  PowerMeter& m = makeMeter();
  struct Case {
    double width;
    bool landed;
    double least, most;  // the width after
    bool powerUp;
  };
  const Case cases[] = {
      {172, true, 184, 190, false},  // past the mark, no power-up yet
      {175, true, 187, 193, false},  // exactly at the mark still grows
      {12, false, 7, 7, false},      // a miss can leave it under the floor until the drain
      {10, false, 10, 10, false},    // a miss at the floor changes nothing
      {180, true, 10, 10, true},     // above the mark: back to the floor and a power-up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.landed ? " landed" : " missed"));
    run = RunState{};
    eng::events().clear();
    m.setWidth(c.width);
    m.resolvePunch(c.landed);
    EXPECT_GE(m.width(), c.least);
    EXPECT_LE(m.width(), c.most);
    EXPECT_EQ(m.ui.powerupBar1->width, m.width());
    EXPECT_EQ(run.poweringUp, c.powerUp);
    EXPECT_EQ(eng::events().ofType("powerUp").size(), c.powerUp ? 1u : 0u);
    if (c.powerUp) {
      EXPECT_EQ(run.powerStage, 2);
      EXPECT_EQ(run.powerStep, 12);
    }
  }
  // The power-up's two seconds end, and the meter says so.
  gametest::frames(static_cast<int>(2000 / eng::kFrameMs) + 2);
  EXPECT_FALSE(run.poweringUp);
  EXPECT_EQ(poweredUp, 1);
}

TEST_F(Parts, ALandedPunchFlashesTheBarFor50Ms) {
  PowerMeter& m = makeMeter();
  m.setWidth(100);
  m.resolvePunch(true);
  EXPECT_EQ(m.ui.powerupBar->fill, eng::Color::rgb255(249, 191, 59));
  EXPECT_EQ(m.ui.powerupBar1->fill, eng::Color::rgb255(249, 191, 59));
  gametest::frames(static_cast<int>(50 / eng::kFrameMs) + 1);
  EXPECT_EQ(m.ui.powerupBar->fill, eng::Color::rgb255(214, 69, 65));
  EXPECT_EQ(m.ui.powerupBar1->fill, eng::Color::rgb255(150, 40, 27));
}

TEST_F(Parts, AMeterDrainsToItsFloor) {
  PowerMeter& m = makeMeter();
  m.setWidth(175);
  m.startDrain();
  gametest::frames(60);
  EXPECT_NEAR(m.width(), 163, 1e-6);
  gametest::frames(static_cast<int>(13750 / eng::kFrameMs));
  EXPECT_EQ(m.width(), PowerMeter::kFloor);
  m.stop();
  m.setWidth(50);
  gametest::frames(5);
  EXPECT_EQ(m.width(), 50);
}

TEST_F(Parts, WavesSpawnOnlyWhileTheRunIsLiveAndResetClearsTheField) {
  Waves waves(run, *layers, startup::figures().enemies);
  waves.insertEnemyPool();
  waves.spawnEnemy();
  EXPECT_TRUE(eng::events().ofType("spawn").empty());
  run.gameActive = true;
  run.poweringUp = true;  // no next spawn scheduled
  for (int k = 0; k < 3; ++k) waves.spawnEnemy();
  auto spawns = eng::events().ofType("spawn");
  ASSERT_EQ(spawns.size(), 3u);
  EXPECT_DOUBLE_EQ(run.spawnInterval, 2000 - 3 * 50);
  auto first = waves.enemy(*dir::fromName(spawns[0]["dir"].get<std::string>()), spawns[0]["i"]);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isActive);
  EXPECT_TRUE(first->body);
  waves.resetEnemies();
  EXPECT_FALSE(first->isActive);
  EXPECT_FALSE(first->body);
  EXPECT_EQ(first->x, first->originalX);
}

TEST_F(Parts, AShopBuysWithHitsAndTakesWhatIsOwned) {
  profile::load();
  run.hits = 600;
  std::vector<int> taken;
  Shop shop(run, *layers, *sheets,
            Shop::Config{.what = "hero", .number = "1", .readyName = "readyBtn", .count = 3, .price = 500,
                         .layer = layers->heroSelect, .candidate = &RunState::selectedHero,
                         .centre = {layers->W / 2, layers->H / 2}, .browseY = layers->H / 2,
                         .readyY = layers->H - 100, .priceY = layers->H / 2 + 70,
                         .buildPreview = [](Shop&) {}, .browse = [](int) {},
                         .owns = [](int hero) { return profile::ownedHeroes().owns(hero); },
                         .buy = [](int hero, long left) { profile::buyHero(hero, left); },
                         .take = [&](int hero) { taken.push_back(hero); }});
  shop.build();
  eng::stage().insert(layers->heroSelect);
  layers->heroSelect->y = 0;
  auto press = [](const eng::Ref<eng::Image>& b) {
    eng::Bounds r = b->contentBounds();
    const double x = (r.xMin + r.xMax) / 2, y = (r.yMin + r.yMax) / 2;
    eng::app().queueTouch(eng::clock().frame() + 1, eng::TouchPhase::Began, x, y);
    eng::app().queueTouch(eng::clock().frame() + 2, eng::TouchPhase::Ended, x, y);
    gametest::frames(2);
  };
  press(shop.backBtn);  // wraps round to the last
  EXPECT_EQ(run.selectedHero, 3);
  press(shop.readyBtn);  // buys it
  EXPECT_EQ(run.hits, 100);
  EXPECT_TRUE(profile::ownedHeroes().owns(3));
  EXPECT_EQ(shop.hitsText->text(), "100");
  press(shop.nextBtn);  // wraps round to the first
  press(shop.nextBtn);
  press(shop.readyBtn);  // too dear: nothing
  EXPECT_TRUE(taken.empty());
  press(shop.backBtn);
  press(shop.backBtn);
  press(shop.readyBtn);  // hero 3, now owned, is taken
  EXPECT_EQ(taken, std::vector<int>{3});
}

}  // namespace
