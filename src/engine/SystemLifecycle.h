#pragma once
// App lifecycle of the services: while the app is suspended (focus lost, in the background)
// the physics world takes no steps and audio is held; on return both carry on where they
// were. Holding is separate from the game's own pauses: resuming the app never resumes a
// world or a sound the game had paused itself. The frame clock drives these calls and logs
// the "lifecycle" events (see installServices() in SystemServices.h).
namespace eng::lifecycle {

// Hold physics and audio; a second call while suspended does nothing.
void suspend();
void resume();
bool isSuspended();

}  // namespace eng::lifecycle
