#pragma once
// The reload scene: entered with {"var": <scene>}; once shown it removes the scene it came
// from and enters <scene> afresh with a fade of 200 ms, passing the same parameters on. A
// replay goes through it so that every run starts in a new instance of the game scene.
#include "engine/Scene.h"
#include "game/scenes/KeptMemory.h"

namespace level1 {

class LevelLoad : public eng::Scene, public KeptMemory<LevelLoad> {
 public:
  void show(eng::ScenePhase phase, const nlohmann::json& params) override;
};

}  // namespace level1
