#pragma once
// The window host: the window's place and size (kept in the preferences), fullscreen, the
// game controllers, SDL's events turned into queued input and lifecycle changes, and the
// real-time loop that runs 60 simulated frames a second whatever the display does.
#include <cstdint>
#include <map>
#include <set>

#include <SDL.h>

#include "App.h"
#include "Geometry.h"

namespace eng {

class FrameCore;
class RecordingTools;

class WindowHost {
 public:
  WindowHost(FrameCore& core, RecordingTools& tools) : core_(core), tools_(tools) {}
  // A new session: no button held, the real clock from scratch.
  void reset(const Options& opts);
  // The size the window opens at (placed() then puts it in its place).
  WindowPlacement firstPlacement() const { return windowPlacement(); }
  // The window is open (or the headless screen): put it in its place, with its icon.
  void opened();
  // SDL's events, queued as input for the next frame.
  void poll();
  // One pass of the loop (see App::windowTick) and the whole loop.
  bool tick(App& app);
  int run(App& app);
  void toggleFullscreen();
  bool isFullscreen() const;
  // The end of the session: the placement saved, the controllers closed.
  void close();

 private:
  void onKey(const SDL_KeyboardEvent& key, bool down, long next);
  void onStick(const SDL_ControllerAxisEvent& axis, long next);
  void onWindow(const SDL_WindowEvent& window);
  void onMouse(const SDL_Event& ev, long next);
  void onFinger(const SDL_TouchFingerEvent& finger, Uint32 type, long next);
  void onReplayEvent(const SDL_Event& ev);
  Point toContent(double wx, double wy) const;
  void openController(int deviceIndex);
  void closeController(int instanceId);
  void closeControllers();
  void placeWindow();
  WindowPlacement windowPlacement(int* minW = nullptr, int* minH = nullptr) const;
  void rememberPlacement();
  void savePlacement();
  void saveWindowScreenshot();
  FrameCore& core_;
  RecordingTools& tools_;
  const Options* opts_ = nullptr;
  bool mouseDown_ = false;
  bool resetTiming_ = false;
  uint64_t lastCounter_ = 0;  // the real clock at the previous window tick (0: none yet)
  double accMs_ = 0;          // real time not yet simulated
  std::set<int> eatenKeys_;           // keys the window took (F11): their releases stay too
  std::map<int, void*> controllers_;  // open game controllers by joystick instance id
  int stickX_ = 0, stickY_ = 0;       // the left stick's last flick (-1, 0, 1)
  bool placed_ = false, placementDirty_ = false;
  uint64_t settleUntil_ = 0;  // SDL ticks: size events before this follow a fullscreen switch
};

}  // namespace eng
