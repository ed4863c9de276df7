/*
 * Holds physics and audio together and releases them together; one flag turns a repeated suspend
 * or resume into a no-op.
 */
#include "engine/SystemLifecycle.h"

#include "engine/Audio.h"
#include "engine/Physics.h"

namespace eng::lifecycle {

namespace {
bool suspended = false;
}

void suspend() {
  if (suspended) return;
  suspended = true;
  physics().suspend();
  audio().suspend();
}

void resume() {
  if (!suspended) return;
  suspended = false;
  physics().unsuspend();
  audio().unsuspend();
}

bool isSuspended() { return suspended; }

}  // namespace eng::lifecycle
