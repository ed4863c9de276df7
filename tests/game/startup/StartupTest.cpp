// The enemy pool and the hero's figures as start-up leaves them.
#include <gtest/gtest.h>

#include <set>

#include "Launch.h"
#include "engine/Display.h"
#include "engine/Stage.h"
#include "game/helpers/enemyPool.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/playerSelect.h"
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
