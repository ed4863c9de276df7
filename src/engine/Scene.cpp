/*
 * Runs scene changes: gotoScene loads the wanted scene or brings a loaded one back, hides the old
 * one, and finishTransition completes the change, at once for a cut or after the last fade tween.
 * One transition runs at a time, and a request made meanwhile waits in pending_. Lifecycle
 * handlers run with their scene's Scope current. Destroyed scenes move to graveyard_ and are freed
 * by a later collectGarbage, so a handler still on the call stack keeps its object.
 */
#include "Scene.h"

#include "EventLog.h"
#include "Stage.h"

namespace eng {

SceneManager& scenes() {
  static SceneManager m;
  return m;
}

static void logScene(const std::string& name, const char* phase) {
  events().emit("scene", {{"name", name}, {"phase", phase}});
}

void SceneManager::define(const std::string& name, Factory f) { factories_[name] = std::move(f); }
bool SceneManager::isDefined(const std::string& name) const { return factories_.count(name) > 0; }

Scene* SceneManager::find(const std::string& name) const {
  auto it = loaded_.find(name);
  return it == loaded_.end() ? nullptr : it->second.get();
}
Scene* SceneManager::current() const { return find(current_); }
std::string SceneManager::currentName() const { return current_; }
std::string SceneManager::previousScene() const { return previous_; }

namespace {
// Copies only what differs: the same parameters as last time cost nothing.
void keep(nlohmann::json& into, const nlohmann::json& from) {
  if (into != from) into = from;
}
}  // namespace

void SceneManager::gotoScene(const std::string& name, const SceneOptions& o) {
  if (transitioning_) {
    // There is one slot, so of several requests made during a transition the last one wins.
    pending_ = {name, o, true};
    return;
  }
  if (name == current_ && find(name)) return;
  auto fit = factories_.find(name);
  if (fit == factories_.end()) {
    console("scene: no scene named \"" + name + "\"");
    return;
  }
  Scene* next = find(name);
  if (!next) {
    auto made = fit->second();
    if (!made) return;
    next = made.get();
    next->name_ = name;
    next->view_ = Group::create(name);
    // Refilling the node of a destroyed scene spares the map an allocation. The insert moves the
    // node out, which leaves spareNode_ empty again.
    if (spareNode_) {
      spareNode_.key() = name;
      spareNode_.mapped() = std::move(made);
      loaded_.insert(std::move(spareNode_));
    } else {
      loaded_[name] = std::move(made);
    }
    stage().insert(next->view_);
    logScene(name, "create");
    Scope::Use use(&next->scope_);
    next->create(*next->view_, o.params);
  } else {
    stage().insert(next->view_);  // on top
  }
  next->view_->isVisible = true;
  next->view_->alpha = 1;

  from_ = current_;
  to_ = name;
  keep(toParams_, o.params);
  // Set before the hide and show handlers run, so that a gotoScene called inside them is queued
  // instead of starting halfway through this one.
  transitioning_ = true;
  if (Scene* old = find(from_)) {
    logScene(from_, "hide-will");
    Scope::Use use(&old->scope_);
    old->hide(ScenePhase::Will);
  }
  previous_ = from_;
  current_ = name;
  {
    logScene(name, "show-will");
    Scope::Use use(&next->scope_);
    next->show(ScenePhase::Will, o.params);
  }

  if (o.effect == "fade" && o.time > 0) {
    Ref<Group> inView = next->view_;
    Scene* old = find(from_);
    Ref<Group> outView = old ? old->view_ : nullptr;
    // With time = 200 the old view fades out for 100 ms, then its onComplete starts the new view's
    // 100 ms. With no old view the fade in starts at once and the whole transition takes 100 ms.
    double half = o.time / 2;
    inView->alpha = 0;
    auto fadeIn = [this, inView, half] {
      fades_.to(inView, {.alpha = 1}, {.time = half, .onComplete = [this] { finishTransition(); }}, Scope::app());
    };
    if (outView) fades_.to(outView, {.alpha = 0}, {.time = half, .onComplete = fadeIn}, Scope::app());
    else fadeIn();
  } else {
    finishTransition();
  }
}

void SceneManager::finishTransition() {
  transitioning_ = false;
  // Copied because a handler below may start another change, now that transitioning_ is false, and
  // that overwrites from_ and to_.
  std::string from = from_, to = to_;
  keep(shownParams_, toParams_);
  // A scene change from inside the show below overwrites shownParams_ only after it is done
  // with them (a change asked for during a transition waits for its end).
  const nlohmann::json& params = shownParams_;
  if (Scene* old = find(from); old && from != to) {
    old->view_->isVisible = false;
    // A fade leaves the old view at alpha 0; it is hidden by isVisible from here on.
    old->view_->alpha = 1;
    logScene(from, "hide-did");
    Scope::Use use(&old->scope_);
    old->hide(ScenePhase::Did);
  }
  if (Scene* next = find(to)) {
    next->view_->alpha = 1;
    logScene(to, "show-did");
    Scope::Use use(&next->scope_);
    next->show(ScenePhase::Did, params);
  }
  if (pending_.has && !transitioning_) {
    // Emptied before the call: a cut comes back into finishTransition from gotoScene and would
    // otherwise find the same request again. If a handler above has begun a fade, the request
    // stays until that one ends.
    Pending p = std::move(pending_);
    pending_ = {};
    gotoScene(p.name, std::move(p.opts));
  }
}

void SceneManager::destroyScene(const std::string& name) {
  auto it = loaded_.find(name);
  if (it == loaded_.end()) return;
  // Taken out of the map before destroy() runs, so find() no longer returns the scene from inside
  // its own handler.
  std::unique_ptr<Scene> s = std::move(it->second);
  if (spareNode_) loaded_.erase(it);
  else spareNode_ = loaded_.extract(it);
  logScene(name, "destroy");
  {
    Scope::Use use(&s->scope_);
    s->destroy();
  }
  // After destroy(), so that whatever the handler started in this scope is cancelled too.
  s->scope_.cancelAll();
  fades_.cancel(s->view_.get());
  if (s->view_) s->view_->removeSelf();
  if (current_ == name) current_.clear();
  graveyard_.push_back(std::move(s));
}

// A call refused here is dropped, not queued; the caller has to ask again once the transition is
// over.
void SceneManager::removeScene(const std::string& name) {
  if (transitioning_ && (name == to_ || name == from_)) {
    // Not while it takes part in a transition: finish that first.
    return;
  }
  destroyScene(name);
}

void SceneManager::collectGarbage() {
  // Both lists keep their room: freeing a scene may put another in the graveyard.
  dying_.swap(graveyard_);
  dying_.clear();
  if (graveyard_.capacity() < 4) graveyard_.reserve(4);
}

void SceneManager::reset() {
  fades_.clear();
  transitioning_ = false;
  pending_ = {};
  // The names are collected first because destroyScene takes entries out of loaded_, which would
  // break a loop running over it.
  std::vector<std::string> names;
  for (auto& [n, s] : loaded_) names.push_back(n);
  for (auto& n : names) destroyScene(n);
  collectGarbage();
  current_.clear();
  previous_.clear();
}

}  // namespace eng
