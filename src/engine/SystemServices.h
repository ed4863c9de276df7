#pragma once
// Joins the services to the app: the physics world steps on the frame clock, physics and
// audio follow the clock's suspend and resume, files use the app's paths, and in a window the
// sound device opens and the system hooks reach the desktop.
union SDL_Event;

namespace eng {

// Call once at start-up, after the paths and the headless flag are set (and again after
// Clock::clearHooks()).
void installServices();

// Focus loss, minimising and backgrounding suspend the clock; focus gain, restoring and the
// foreground resume it. True when the event was one of those.
bool handleLifecycleEvent(const SDL_Event& event);
// Catch those events as SDL queues them (the OS may give no time after a background
// notice). Idempotent.
void installLifecycleWatch();

}  // namespace eng
