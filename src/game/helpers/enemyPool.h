#pragma once
// The enemy pool: twenty skeleton actors, five per side, built once per launch and reused by
// every run. Each wears the stage 1 skin of a roster hero drawn at random and waits stopped
// and transparent at (-100, -100) until the game plays it.
#include <array>
#include <string>

#include "engine/DisplayObject.h"
#include "engine/Time.h"
#include "game/helpers/Dir.h"
#include "game/helpers/SpineHelper.h"

namespace enemyPool {

// An enemy: the actor with the fields the pool and the waves add.
struct Enemy : SpineHelper {
  Dir dir = Dir::Up;  // the side it comes from; never changes
  int place = 0;      // 1 to 5 within its side (the dump's "i"); never changes
  int randHero = 0;   // roster row whose stage 1 skin it wears: drawn at the pool's build; a
                      // replay sets the run's rows before its game scene (online::setPoolRows)
  double originalX = 0, originalY = 0;  // start position; never changes
  bool isActive = false;                // on the field
  // While it wears a daily's hero (level1::Waves::wearPool): the hero it wore before.
  bool wearsDaily = false;
  int ownHero = 0;

  // Set by the waves at every spawn.
  int approachStage = 1;  // 1 to 4: which of the approach stops it walks to
  double position = 120;
  int canMoveSeconds = 10;
  double transitionSpeed = 2;
  eng::Ref<eng::DisplayObject> body;  // its body sensor
  bool everHadBody = false;
  eng::Subscription approach;         // its per-frame approach step

  void dumpFields(nlohmann::json& out) const override;
  double* property(std::string_view name) override { return SpineHelper::property(name); }
};

// The twenty enemies and their two groups: start-up owns them (startup::Figures) and hands
// them to every game scene.
struct Pool {
  static constexpr int kPerSide = 5;
  int numberOfEnemies = 0;  // enemies per side: 5 once built, 0 before
  eng::Ref<eng::Group> enemyUpGroup = eng::Group::create("enemyUpGroup");  // the five from above (behind the hero)
  eng::Ref<eng::Group> enemyRightLeftDownGroup = eng::Group::create("enemyRightLeftDownGroup");  // the fifteen others

  // Builds the twenty enemies: five places on each side.
  void create();
  // The same in steps, for a launch that shows its title before the enemies: the heroes the
  // twenty wear are drawn at once (the very draws create() makes, in its order), then each
  // buildNext() makes one enemy, side by side and place by place, until it returns false.
  // numberOfEnemies stays 0 until the twentieth is made.
  void drawHeroes();
  bool buildNext();
  // The enemy of a side at a place (1 to 5). Nothing before create() or for a place out of
  // range.
  eng::Ref<Enemy> enemyAt(Dir side, int place) const;
  // Drop the twenty actors and empty the groups (end of the app, or between test runs).
  void release();

 private:
  std::array<std::array<eng::Ref<Enemy>, kPerSide>, 4> enemies_;
  std::array<int, 4 * kPerSide> heroes_{};  // drawn by drawHeroes(), side by side
  int built_ = -1;                          // enemies made so far; -1 before the draws
  double width_ = 0, height_ = 0;           // the content's size when the draws were made
};

}  // namespace enemyPool
