#include "game/scenes/LevelLoad.h"

#include "engine/EventLog.h"

namespace level1 {

void LevelLoad::show(eng::ScenePhase phase, const nlohmann::json& params) {
  if (phase != eng::ScenePhase::Did) return;
  if (std::string prev = eng::scenes().previousScene(); !prev.empty()) eng::scenes().removeScene(prev);
  if (!params.is_object() || !params.contains("var") || !params["var"].is_string()) {
    eng::console("levelLoad: no scene to enter");
    return;
  }
  // The options kept from one reload to the next: the same parameters are not copied again.
  static eng::SceneOptions next{.effect = "fade", .time = 200};
  if (next.params != params) next.params = params;
  eng::scenes().gotoScene(params["var"].get<std::string>(), next);
}

}  // namespace level1
