#include "engine/SystemServices.h"

#include "engine/Audio.h"
#include "engine/Display.h"
#include "engine/Physics.h"
#include "engine/System.h"
#include "engine/SystemLifecycle.h"
#include "engine/Time.h"

namespace eng {

void installServices() {
  setWindowed(!isHeadless());
#ifdef __EMSCRIPTEN__
  // The page opens the sound device after its first frame (web::runMainLoop): a page has no
  // sound before the player's first touch, and its title comes sooner.
#else
  if (!isHeadless()) audio().openDevice();
#endif
  lifecycle::resume();  // a fresh clock is never suspended

  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  clock().addSystem([](const FrameEvent&) { physics().step(); });
  clock().onSuspend([] { lifecycle::suspend(); });
  clock().onResume([] { lifecycle::resume(); });
}

}  // namespace eng
