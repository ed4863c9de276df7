/*
 * Builds a fixed set of enemies, hands them out by side and place, and drops them again.
 * drawHeroes fixes the random choices and the content size, then each buildNext turns the next
 * index into one stopped enemy; built_ carries the progress between calls. release returns the
 * pool to the state drawHeroes requires.
 */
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
  drawHeroes();
  while (buildNext()) {
  }
}

void Pool::drawHeroes() {
  assert(numberOfEnemies == 0 && built_ < 0 && "the pool is built once per launch (release() before another)");
  width_ = eng::contentWidth();
  height_ = eng::contentHeight();
  // All draws happen here, so spreading the building over several frames cannot mix them with
  // other random draws.
  for (int& h : heroes_) h = static_cast<int>(eng::random().range(1, heroSettings::heroCount()));
  built_ = 0;
}

bool Pool::buildNext() {
  // Refuses both before the draws (-1) and once all twenty are made.
  if (built_ < 0 || built_ >= 4 * kPerSide) return false;
  const double W = width_, H = height_;
  struct SideSetup {
    const char* view;
    const char* animation;
    eng::Ref<eng::Group> group;
    double x, y;
    bool flipX;
  };
  // Rows follow Dir's numeric values, because side indexes them. With content of 320 by 480, the
  // first row gives (160, 122) and the second (300, 262).
  const SideSetup setups[4] = {
      {"front", "idle", enemyUpGroup, W / 2, H / 2 - 140 + 22, false},
      {"side", "side", enemyRightLeftDownGroup, W / 2 + 140, H / 2 + 22, false},
      {"back", "back", enemyRightLeftDownGroup, W / 2, H / 2 + 140 + 22, false},
      {"side", "side", enemyRightLeftDownGroup, W / 2 - 140, H / 2 + 22, true},
  };
  const int k = built_++;
  // For k = 7, 7 / 5 picks the second side in kAll and 7 % 5 + 1 gives place 3.
  const Dir side = dir::kAll[static_cast<size_t>(k / kPerSide)];
  const int place = k % kPerSide + 1;
  const SideSetup& set = setups[static_cast<size_t>(side)];
  const int h = heroes_[static_cast<size_t>(k)];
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
  // Cancels the frame step that create started, so the fields set above reach the figure only
  // after playAnimation.
  e->stopAnimation();
  enemies_[static_cast<size_t>(side)][static_cast<size_t>(place - 1)] = e;
  if (built_ == 4 * kPerSide) numberOfEnemies = kPerSide;
  // The call that makes the twentieth enemy already returns false, so false does not mean that
  // nothing was built.
  return built_ < 4 * kPerSide;
}

eng::Ref<Enemy> Pool::enemyAt(Dir side, int place) const {
  // Places count from 1 while the array counts from 0; only the place is checked, not the side.
  if (place < 1 || place > kPerSide) return nullptr;
  return enemies_[static_cast<size_t>(side)][static_cast<size_t>(place - 1)];
}

void Pool::release() {
  for (auto& side : enemies_)
    for (auto& e : side) e.reset();
  enemyUpGroup->detachAll();
  enemyRightLeftDownGroup->detachAll();
  numberOfEnemies = 0;
  // Together with the zero count, this satisfies the assert in drawHeroes, so the pool can be
  // built again.
  built_ = -1;
}

}  // namespace enemyPool
