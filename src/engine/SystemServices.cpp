#include "engine/SystemServices.h"

#include <SDL.h>

#include "engine/Audio.h"
#include "engine/Display.h"
#include "engine/Files.h"
#include "engine/Physics.h"
#include "engine/System.h"
#include "engine/SystemLifecycle.h"
#include "engine/Time.h"

namespace eng {

void installServices() {
  if (!paths().resources.empty()) files::setResourceDir(paths().resources);
  if (!paths().documents.empty()) files::setDocumentsDir(paths().documents);
  setWindowed(!isHeadless());
  lifecycle::resume();  // a fresh clock is never suspended
  if (!isHeadless()) audio().openDevice();
  clock().addSystem([](const FrameEvent&) { physics().step(); });
  clock().onSuspend([] { lifecycle::suspend(); });
  clock().onResume([] { lifecycle::resume(); });
}

bool handleLifecycleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      clock().suspend();
      return true;
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
      clock().resume();
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
          clock().suspend();
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
          clock().resume();
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

namespace {
int watch(void*, SDL_Event* e) {
  handleLifecycleEvent(*e);
  return 1;
}
}  // namespace

void installLifecycleWatch() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SDL_AddEventWatch(watch, nullptr);
}

}  // namespace eng
