#pragma once
// App lifecycle: when the window loses focus or the app goes to the background, physics and
// audio are held, along with whatever else registered a hook (the frame clock, which holds
// timers and tweens with it), and they carry on where they were when the app comes back.
// Logs "lifecycle" events (suspend, resume). Holding is separate from the game's own
// pauses: resuming the app never resumes what the game had paused itself.
#include <functional>

union SDL_Event;

namespace eng::lifecycle {

// Hold everything; a second call while suspended does nothing.
void suspend();
void resume();
bool isSuspended();

// Called with true on suspend and false on resume, after physics and audio.
// Returns an id for removeHook.
int addHook(std::function<void(bool suspended)> hook);
void removeHook(int id);

// Feed an SDL event: focus loss and backgrounding suspend, focus gain and foreground resume.
// True when the event was one of those.
bool handle(const SDL_Event& event);
// Watch SDL's event queue for those events as they are queued (the OS may give no time
// after a background notice). Idempotent.
void installWatch();

}  // namespace eng::lifecycle
