#include "engine/SystemLifecycle.h"

#include <map>

#include <SDL.h>
#include <nlohmann/json.hpp>

#include "engine/Audio.h"
#include "engine/EventLog.h"
#include "engine/Physics.h"

namespace eng::lifecycle {

namespace {

bool suspended = false;
bool watching = false;
int nextHook = 1;

std::map<int, std::function<void(bool)>>& hooks() {
  static std::map<int, std::function<void(bool)>> h;
  return h;
}

void runHooks(bool s) {
  auto copy = hooks();  // a hook may remove itself
  for (auto& [id, hook] : copy) hook(s);
}

int watch(void*, SDL_Event* e) {
  handle(*e);
  return 1;
}

}  // namespace

void suspend() {
  if (suspended) return;
  suspended = true;
  physics().suspend();
  audio().suspend();
  runHooks(true);
  events().emit("lifecycle", {{"action", "suspend"}});
}

void resume() {
  if (!suspended) return;
  suspended = false;
  physics().unsuspend();
  audio().unsuspend();
  runHooks(false);
  events().emit("lifecycle", {{"action", "resume"}});
}

bool isSuspended() { return suspended; }

int addHook(std::function<void(bool)> hook) {
  int id = nextHook++;
  hooks()[id] = std::move(hook);
  return id;
}

void removeHook(int id) { hooks().erase(id); }

bool handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      suspend();
      return true;
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
      resume();
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
        suspend();
        return true;
      }
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
        resume();
        return true;
      }
      return false;
    default:
      return false;
  }
}

void installWatch() {
  if (watching) return;
  watching = true;
  SDL_AddEventWatch(watch, nullptr);
}

}  // namespace eng::lifecycle
