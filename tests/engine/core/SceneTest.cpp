#include <string>
#include <vector>

#include "Headless.h"
#include "engine/Scene.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Time.h"

using namespace eng;
using coretest::Headless;

namespace {

// A long-lived figure, made once and taken in by every instance of the game scene.
Ref<Group> hero;
int lateCalls = 0;
int instances = 0;

struct GameScene : Scene {
  Ref<Group> layer = Group::create("playLayer");
  int id = ++instances;
  void create(Group& view, const nlohmann::json&) override {
    view.insert(layer);
    layer->insert(hero);
    // Work that would run into freed state if it outlived the instance.
    timers.after(5000, [this] { lateCalls += id; });
    frames.subscribe([this](const FrameEvent&) { if (id == 1 && !this->view()) lateCalls += 100; });
    tweens.to(layer, {.x = 50}, {.time = 10000, .onComplete = [this] { lateCalls += id; }});
  }
  void show(ScenePhase p, const nlohmann::json&) override {
    if (p == ScenePhase::Did && !scenes().previousScene().empty()) scenes().removeScene(scenes().previousScene());
  }
  void hide(ScenePhase p) override {
    if (p == ScenePhase::Will) tweens.cancelAll();  // the scene change's own fade runs on
  }
};

// The reload scene: at its show "did" it removes the previous scene and enters the one named.
struct ReloadScene : Scene {
  void show(ScenePhase p, const nlohmann::json& params) override {
    if (p != ScenePhase::Did) return;
    scenes().removeScene(scenes().previousScene());
    scenes().gotoScene(params.value("var", ""), {.effect = "fade", .time = 200, .params = params});
  }
};

std::vector<std::string> sceneLog() {
  std::vector<std::string> out;
  for (auto& e : events().ofType("scene"))
    out.push_back(std::to_string(e["frame"].get<long>()) + " " + e["name"].get<std::string>() + " " +
                  e["phase"].get<std::string>());
  return out;
}

}  // namespace

using SceneTest = Headless;

TEST_F(SceneTest, ReplayThroughTheReloadSceneRunsTheLifecycleInOrder) {
  start();
  hero = Group::create("hero");
  hero->insert(Rect::create(0, 0, 10, 10));
  lateCalls = 0;
  instances = 0;
  scenes().define("level1", [] { return std::make_unique<GameScene>(); });
  scenes().define("levelLoad", [] { return std::make_unique<ReloadScene>(); });
  scenes().gotoScene("level1");
  step(2);
  scenes().gotoScene("levelLoad", {.effect = "fade", .time = 200, .params = {{"var", "level1"}}});
  step(30);
  EXPECT_EQ(sceneLog(), (std::vector<std::string>{
                            "0 level1 create", "0 level1 show-will", "0 level1 show-did",
                            "2 levelLoad create", "2 level1 hide-will", "2 levelLoad show-will",
                            "14 level1 hide-did", "14 levelLoad show-did", "14 level1 destroy",
                            "14 level1 create", "14 levelLoad hide-will", "14 level1 show-will",
                            "26 levelLoad hide-did", "26 level1 show-did", "26 levelLoad destroy"}));
  EXPECT_EQ(scenes().currentName(), "level1");
  EXPECT_EQ(instances, 2);
  // The new instance holds the same figure, intact; only its view is on the stage.
  auto* now = static_cast<GameScene*>(scenes().current());
  EXPECT_EQ(hero->parent(), now->layer.get());
  EXPECT_EQ(hero->numChildren(), 1u);
  EXPECT_EQ(stage().root()->numChildren(), 1u);
  EXPECT_EQ(now->view()->alpha, 1);
  // The first instance's timer, tween and listener died with it; the second's run on.
  step(300);
  EXPECT_EQ(lateCalls, 2);
}

TEST_F(SceneTest, FadeTakesItsTimeAndRequestsDuringItWait) {
  start();
  scenes().define("a", [] { return std::make_unique<Scene>(); });
  scenes().define("b", [] { return std::make_unique<Scene>(); });
  scenes().gotoScene("a");
  scenes().gotoScene("b", {.effect = "fade", .time = 200});
  Ref<Group> a = scenes().find("a")->view(), b = scenes().find("b")->view();
  step(3);  // 50 ms: a half faded out, b not yet in
  EXPECT_NEAR(a->alpha, 0.5, 1e-9);
  EXPECT_EQ(b->alpha, 0);
  scenes().gotoScene("a");  // waits for the fade
  EXPECT_EQ(scenes().currentName(), "b");
  step(6);  // 150 ms: b half in
  EXPECT_NEAR(b->alpha, 0.5, 1e-9);
  tweens.cancelAll();
  step(3);
  EXPECT_EQ(scenes().currentName(), "a");  // the queued change followed at once
  EXPECT_EQ(scenes().previousScene(), "b");
  EXPECT_FALSE(b->isVisible);
  EXPECT_TRUE(a->isVisible);
  EXPECT_EQ(a->alpha, 1);
  // Unknown names and removing nothing are harmless.
  scenes().gotoScene("nowhere");
  scenes().removeScene("nowhere");
  EXPECT_EQ(scenes().currentName(), "a");
}
