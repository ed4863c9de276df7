#pragma once
// Scenes: named, made by factories, with the lifecycle create(view) -> show will/did ->
// hide will/did -> destroy. Each scene instance owns a Scope: its timers, tweens and frame
// subscriptions are cancelled when it is destroyed. The manager makes that scope current
// while it calls the scene's handlers and while touches are delivered.
//
//   scenes().define("level1", [] { return std::make_unique<Level1>(); });
//   scenes().gotoScene("levelLoad", {.effect = "fade", .time = 200, .params = {{"var", "level1"}}});
//   scenes().removeScene(scenes().previousScene());
//
// Every step logs a "scene" event (name, phase: create, show-will, show-did, hide-will,
// hide-did, destroy).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DisplayObject.h"
#include "Time.h"

namespace eng {

enum class ScenePhase { Will, Did };

class Scene {
 public:
  virtual ~Scene() = default;
  // Build the scene into its view (the scene's root group).
  virtual void create(Group& view, const nlohmann::json& params) {}
  virtual void show(ScenePhase phase, const nlohmann::json& params) {}
  virtual void hide(ScenePhase phase) {}
  virtual void destroy() {}
  // The scene's shared state, published in the display dump under "state".
  virtual void publishState(nlohmann::json& out) const {}

  const std::string& sceneName() const { return name_; }
  const Ref<Group>& view() const { return view_; }
  Scope& scope() { return scope_; }

 private:
  friend class SceneManager;
  std::string name_;
  Ref<Group> view_;
  Scope scope_;
};

struct SceneOptions {
  std::string effect;  // "fade" or "" (cut)
  double time = 0;     // ms of the whole transition
  nlohmann::json params = nlohmann::json::object();
};

class SceneManager {
 public:
  using Factory = std::function<std::unique_ptr<Scene>()>;
  void define(const std::string& name, Factory f);
  bool isDefined(const std::string& name) const;

  // Enter a scene: loaded and created if it is not loaded; the current scene is hidden. With
  // "fade" the old view fades out over the first half of `time` and the new one in over the
  // second. A request made while a transition runs is carried out when it ends.
  void gotoScene(const std::string& name, const SceneOptions& o = {});
  // Destroy a loaded scene (not the one being shown). Unknown names do nothing.
  void removeScene(const std::string& name);

  std::string currentName() const;
  std::string previousScene() const;  // "" when there is none
  Scene* current() const;
  Scene* find(const std::string& name) const;
  bool isTransitioning() const { return transitioning_; }

  // The scene fades run on their own tweens (the game's tweens.cancelAll() leaves them).
  Tweens& transitions() { return fades_; }
  // Destroy every scene (start-up, tests); definitions stay.
  void reset();
  // Free destroyed scenes (the clock calls this between frames, so a scene removed from
  // inside another scene's handler is never freed under its own feet).
  void collectGarbage();

 private:
  void finishTransition();
  void destroyScene(const std::string& name);
  std::map<std::string, Factory> factories_;
  using Loaded = std::map<std::string, std::unique_ptr<Scene>>;
  Loaded loaded_;
  Loaded::node_type spareNode_;  // a destroyed scene's entry, for the next scene loaded
  std::string current_, previous_;
  bool transitioning_ = false;
  std::string from_, to_;
  // The parameters of the scene being entered, and those its show is called with; each kept
  // from one scene change to the next (a replay passes the same ones, and copies nothing).
  nlohmann::json toParams_, shownParams_;
  std::vector<std::unique_ptr<Scene>> graveyard_, dying_;
  struct Pending { std::string name; SceneOptions opts; bool has = false; } pending_;
  Tweens fades_;
};
SceneManager& scenes();

}  // namespace eng
