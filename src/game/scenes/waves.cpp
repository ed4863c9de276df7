// Enemy waves: the pooled enemies taken into the scene's layers, and the spawn chain.
#include "game/scenes/Level1.h"

namespace level1 {

using namespace eng;

namespace {
const char* const kSides[] = {"up", "right", "down", "left"};
}

void Level1::insertEnemyPool() {
  for (int i = 1; i <= enemyPool::numberOfEnemies; ++i)
    for (const char* side : kSides)
      if (auto e = enemyPool::insertEnemies(side, i)) enemies[side].push_back(e);
  if (enemyPool::enemyUpGroup) enemyBackLayer->insert(enemyPool::enemyUpGroup);
  if (enemyPool::enemyRightLeftDownGroup) enemyFrontLayer->insert(enemyPool::enemyRightLeftDownGroup);
}

Ref<enemyPool::Enemy> Level1::enemy(const std::string& dir, int i) const {
  auto it = enemies.find(dir);
  if (it == enemies.end() || i < 1 || i > static_cast<int>(it->second.size())) return nullptr;
  return it->second[i - 1];
}

void Level1::spawnEnemy() {
  if (!gameActive) return;
  // Enemies walking in come with the run's rules.
}

}  // namespace level1
