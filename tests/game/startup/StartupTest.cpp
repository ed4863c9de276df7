// The enemy pool and the hero's figures as start-up leaves them.
#include <gtest/gtest.h>

#include <set>

#include "Launch.h"
#include "engine/Display.h"
#include "engine/Stage.h"
#include "game/helpers/enemyPool.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/playerSelect.h"
#include "game/scenes/Demo.h"
#include "game/startup.h"

TEST(EnemyPool, TwentyDistinctStoppedTransparentEnemiesAtTheirStartPositions) {
  // A screen a hair taller than 16:9 gives a 320 x 570 canvas.
  Launch l(freshDocuments("pool"), 1000, 1780);
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(eng::contentHeight(), 570);
  l.frames(2);
  struct Start { Dir dir; double x, y; bool flip; };
  const Start starts[] = {{Dir::Up, 160, 167, false}, {Dir::Right, 300, 307, false},
                          {Dir::Down, 160, 447, false}, {Dir::Left, 20, 307, true}};
  std::set<enemyPool::Enemy*> seen;
  for (auto& s : starts) {
    for (int i = 1; i <= startup::figures().enemies.numberOfEnemies; ++i) {
      auto e = startup::figures().enemies.enemyAt(s.dir, i);
      ASSERT_TRUE(e) << dir::name(s.dir) << i;
      seen.insert(e.get());
      EXPECT_EQ(e->dir, s.dir);
      EXPECT_EQ(e->place, i);
      EXPECT_FALSE(e->isActive);
      EXPECT_FALSE(e->runtime.animationIsPlaying);
      EXPECT_EQ(e->alpha, 0);
      EXPECT_EQ(e->flipX, s.flip);
      EXPECT_DOUBLE_EQ(e->originalX, s.x);
      EXPECT_DOUBLE_EQ(e->originalY, s.y);
      EXPECT_DOUBLE_EQ(e->x, s.x);
      EXPECT_DOUBLE_EQ(e->y, s.y);
      EXPECT_GE(e->randHero, 1);
      EXPECT_LE(e->randHero, 56);
      EXPECT_EQ(e->skinName(), heroSettings::skin(e->randHero, 1));
      // Never stepped: the figure waits where construction put it, without pictures.
      EXPECT_DOUBLE_EQ(e->returnSkeleton()->x, -100);
      EXPECT_DOUBLE_EQ(e->returnSkeleton()->y, -100);
      auto* expectedGroup = s.dir == Dir::Up ? startup::figures().enemies.enemyUpGroup.get()
                                                       : startup::figures().enemies.enemyRightLeftDownGroup.get();
      EXPECT_EQ(e->returnSkeleton()->parent(), expectedGroup);
    }
  }
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(startup::figures().enemies.enemyUpGroup->numChildren(), 5u);
  EXPECT_EQ(startup::figures().enemies.enemyRightLeftDownGroup->numChildren(), 15u);
  EXPECT_EQ(startup::figures().enemies.enemyAt(Dir::Up, 6), nullptr);
}

TEST(EnemyPool, TheSameSeedDrawsTheSameHeroes) {
  auto draw = [] {
    Launch l(freshDocuments("seed"));
    std::vector<int> heroes;
    for (Dir d : dir::kAll)
      for (int i = 1; i <= 5; ++i) heroes.push_back(startup::figures().enemies.enemyAt(d, i)->randHero);
    return heroes;
  };
  auto a = draw(), b = draw();
  EXPECT_EQ(a, b);
  EXPECT_GT(std::set<int>(a.begin(), a.end()).size(), 5u);  // really drawn
}

TEST(Startup, TheDumpNamesTheFigures) {
  Launch l(freshDocuments("dump"));
  ASSERT_TRUE(l.ok);
  // A scene normally holds the groups; here they go straight onto the stage.
  eng::stage().insert(startup::figures().hero.playerGroup);
  eng::stage().insert(startup::figures().hero.playerSelectGroup);
  eng::stage().insert(startup::figures().enemies.enemyRightLeftDownGroup);
  l.frames(1);
  std::map<std::string, nlohmann::json> actors;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& o) {
    if (o.value("type", "") == "actor") actors[o["name"].get<std::string>()] = o;
    if (o.contains("children"))
      for (auto& c : o["children"]) walk(c);
  };
  auto tree = eng::app().dumpTree();
  for (auto& o : tree["objects"]) walk(o);
  for (const char* n : {"front", "back", "side", "player", "enemy.right.1", "enemy.left.5"})
    EXPECT_TRUE(actors.count(n)) << n;
  EXPECT_EQ(actors["enemy.left.5"]["dir"], "left");
  EXPECT_EQ(actors["front"]["animation"], "idle");
  EXPECT_EQ(actors["back"]["alpha"], 0);
}

namespace {

// The test's resources with the back and side views held back (as a page has them before its
// second bundle came), each entry a link to the real one; bring() links the rest in.
struct HeldBack {
  fs::path dir = freshDocuments("held-back-resources");
  const fs::path real = BRAWLORIX_TEST_RESOURCES;
  static bool held(const fs::path& rel) {
    const std::string s = rel.generic_string();
    for (const char* v : {"back", "side"})
      if (s == std::string(v) + ".json" || s == v || s == std::string("images/") + v) return true;
    return false;
  }
  HeldBack() {
    for (const auto& e : fs::directory_iterator(real)) {
      const fs::path rel = e.path().filename();
      if (rel == "images") {
        fs::create_directories(dir / "images");
        for (const auto& i : fs::directory_iterator(e.path()))
          if (!held("images" / i.path().filename())) fs::create_symlink(i.path(), dir / "images" / i.path().filename());
      } else if (!held(rel)) {
        fs::create_symlink(e.path(), dir / rel);
      }
    }
  }
  void bring() {
    for (const char* v : {"back", "side"}) {
      fs::create_symlink(real / (std::string(v) + ".json"), dir / (std::string(v) + ".json"));
      fs::create_symlink(real / v, dir / v);
      fs::create_symlink(real / "images" / v, dir / "images" / v);
    }
  }
  ~HeldBack() { fs::remove_all(dir); }
};

struct Played {
  std::vector<int> pool;           // the enemies' heroes
  long pressed = 0, started = 0;   // the frames play was pressed (its touch ended) and the run started
  std::vector<nlohmann::json> run; // the spawns and the score screen, their frames from the start
};

// A launch on `resources`, play pressed once the menu is in, the run left to the enemies.
Played playOnce(const std::string& resources, bool titleFirst, const std::function<void(long)>& atFrame) {
  Played p;
  const fs::path docs = freshDocuments("title-first");
  eng::Options o;
  o.headless = true;
  o.documents = docs.string();
  o.resources = resources;
  o.screenWidth = 720;
  o.screenHeight = 1280;
  o.seed = 42;
  EXPECT_TRUE(game::launch(o, {.services = {.rewardedLoaded = false, .figuresAfterTitle = titleFirst}}));
  eng::events().keep = true;
  eng::events().clear();
  auto& figures = startup::figures();
  if (titleFirst) {
    // The title's figures only: the front view and the hero screen's preview.
    EXPECT_TRUE(figures.hero.front && figures.hero.player);
    EXPECT_FALSE(figures.hero.back || figures.hero.side);
    EXPECT_EQ(figures.enemies.numberOfEnemies, 0);
    EXPECT_FALSE(startup::figuresReady());
  }
  gametest::frames(14);  // the play button is in
  p.pressed = game::pressPlay(eng::clock().frame() + 1).value_or(-1);
  // A player who swipes at whatever comes near for 20 s of the run; then the next enemy ends it.
  level1::Bot bot;
  long busyUntil = 0;
  const double W = eng::contentWidth(), H = eng::contentHeight();
  for (int f = 0; f < 60 * 60 && eng::events().ofType("scoreScreen").empty(); ++f) {
    gametest::frames(1);
    const long now = eng::clock().frame();
    if (atFrame) atFrame(now);
    if (!p.started && !eng::events().ofType("startGame").empty()) {
      p.started = now;
      EXPECT_TRUE(startup::figuresReady());
    }
    level1::Level1* scene = level1::Level1::live();
    if (!p.started || now - p.started > 60 * 20 || !scene || !scene->run().gameActive || now < busyUntil) continue;
    bot.step(scene->parts(), now, [&](Dir side) {
      const auto& row = dir::row(side);
      eng::app().queueTouch(now + 1, eng::TouchPhase::Began, W / 2, H / 2);
      eng::app().queueTouch(now + 2, eng::TouchPhase::Ended, W / 2 + row.dx * 60, H / 2 + row.dy * 60);
      busyUntil = now + 3;
      return true;
    });
  }
  for (Dir d : dir::kAll)
    for (int i = 1; i <= figures.enemies.numberOfEnemies; ++i) p.pool.push_back(figures.enemies.enemyAt(d, i)->randHero);
  for (const char* type : {"spawn", "scoreScreen"})
    for (auto e : eng::events().ofType(type)) {
      e["frame"] = e["frame"].get<long>() - p.started;
      p.run.push_back(e);
    }
  gametest::shutdown();
  fs::remove_all(docs);
  return p;
}

}  // namespace

// A launch that shows its title first (the browser's page) makes the back and side views and
// the enemies after its first frame, once their files are there; a press of play before then
// waits for them, and the run is then the very run an ordinary launch plays: the same heroes
// for the enemies, the same enemies at the same frames of the run, the same score.
TEST(Startup, ATitleFirstLaunchMakesItsFiguresAfterTheTitleAndPlayWaitsForThem) {
  const Played ordinary = playOnce(BRAWLORIX_TEST_RESOURCES, false, nullptr);
  ASSERT_GT(ordinary.pressed, 0);
  EXPECT_EQ(ordinary.started, ordinary.pressed);
  ASSERT_EQ(ordinary.pool.size(), 20u);
  ASSERT_GE(ordinary.run.size(), 9u) << "the run is too short to tell";

  HeldBack resources;
  long brought = 0;
  const Played titleFirst = playOnce(resources.dir.string(), true, [&](long frame) {
    // Play waits, the title showing, until the files come (well after the press) and the
    // figures are made from them.
    if (frame == 60) {
      EXPECT_TRUE(eng::events().ofType("startGame").empty());
      EXPECT_FALSE(startup::figuresReady());
      EXPECT_EQ(eng::events().ofType("figures").size(), 1u);  // the wait, once
      resources.bring();
      brought = frame;
    }
  });
  EXPECT_EQ(brought, 60);
  EXPECT_GT(titleFirst.started, brought);
  EXPECT_LT(titleFirst.started, brought + 30);  // one figure a frame
  EXPECT_EQ(titleFirst.pool, ordinary.pool);
  EXPECT_EQ(titleFirst.run, ordinary.run);
}
