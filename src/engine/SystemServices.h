#pragma once
// Joins the services to the app: the physics world steps on the frame clock (once a frame,
// after the per-frame listeners), physics and audio follow the clock's suspend and resume,
// and in a window the sound device opens and the system hooks reach the desktop.
namespace eng {

// Call at the end of App::init, once the paths and the headless flag are set. Safe to call
// for every app a process runs: the clock hooks are added the first time only.
void installServices();

}  // namespace eng
