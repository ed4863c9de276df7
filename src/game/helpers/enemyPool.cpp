#include "game/helpers/enemyPool.h"

#include <cassert>

#include <nlohmann/json.hpp>

#include "engine/Display.h"
#include "engine/Random.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/playerSelect.h"

namespace enemyPool {

void Enemy::dumpFields(nlohmann::json& out) const {
  SpineHelper::dumpFields(out);
  out["dir"] = dir::name(dir);
  out["i"] = place;
  out["randHero"] = randHero;
  out["originalX"] = originalX;
  out["originalY"] = originalY;
  out["isActive"] = isActive;
}

void Pool::create() {
  assert(numberOfEnemies == 0 && "the pool is built once per launch (release() before another)");
  const double W = eng::contentWidth(), H = eng::contentHeight();
  struct SideSetup {
    const char* view;
    const char* animation;
    eng::Ref<eng::Group> group;
    double x, y;
    bool flipX;
  };
  const SideSetup setups[4] = {
      {"front", "idle", enemyUpGroup, W / 2, H / 2 - 140 + 22, false},
      {"side", "side", enemyRightLeftDownGroup, W / 2 + 140, H / 2 + 22, false},
      {"back", "back", enemyRightLeftDownGroup, W / 2, H / 2 + 140 + 22, false},
      {"side", "side", enemyRightLeftDownGroup, W / 2 - 140, H / 2 + 22, true},
  };
  for (Dir side : dir::kAll) {
    const auto s = static_cast<size_t>(side);
    const SideSetup& set = setups[s];
    for (int place = 1; place <= kPerSide; ++place) {
      int h = static_cast<int>(eng::random().range(1, heroSettings::heroCount()));
      auto e = SpineHelper::create<Enemy>({.spineJson = playerSelect::skeletonFile(set.view), .scale = 0.25,
                                           .sheets = playerSelect::viewSheets(set.view),
                                           .skin = std::string(heroSettings::skin(h, 1)),
                                           .animationName = set.animation, .displayGroup = set.group});
      e->name = "enemy." + std::string(dir::name(side)) + "." + std::to_string(place);
      e->myName = "enemy";
      e->dir = side;
      e->flipX = set.flipX;
      e->originalX = set.x;
      e->originalY = set.y;
      e->x = e->originalX;
      e->y = e->originalY;
      e->randHero = h;
      e->isActive = false;
      e->place = place;
      e->alpha = 0;
      e->stopAnimation();
      enemies_[s][static_cast<size_t>(place - 1)] = e;
    }
  }
  numberOfEnemies = kPerSide;
}

eng::Ref<Enemy> Pool::enemyAt(Dir side, int place) const {
  if (place < 1 || place > kPerSide) return nullptr;
  return enemies_[static_cast<size_t>(side)][static_cast<size_t>(place - 1)];
}

void Pool::release() {
  for (auto& side : enemies_)
    for (auto& e : side) e.reset();
  enemyUpGroup->detachAll();
  enemyRightLeftDownGroup->detachAll();
  numberOfEnemies = 0;
}

}  // namespace enemyPool
