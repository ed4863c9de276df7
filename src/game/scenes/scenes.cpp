/*
 * Registers the scene names "level1" and "levelLoad" with factories; each factory call builds a
 * fresh scene object.
 */
#include "game/scenes/Level1.h"
#include "game/scenes/LevelLoad.h"
#include "game/startup.h"

namespace level1 {

void defineScenes() {
  eng::scenes().define("level1", [] { return std::make_unique<Level1>(startup::figures()); });
  eng::scenes().define("levelLoad", [] { return std::make_unique<LevelLoad>(); });
}

}  // namespace level1
