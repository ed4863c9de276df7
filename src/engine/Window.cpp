#include "WindowHost.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include <SDL.h>
#include <SDL_image.h>

#include "Display.h"
#include "Files.h"
#include "FrameCore.h"
#include "RecordingTools.h"
#include "EventLog.h"
#include "InputLog.h"
#include "Preferences.h"
#include "Render.h"
#include "Stage.h"
#include "Time.h"
#ifdef __EMSCRIPTEN__
#include "Web.h"
#endif

namespace eng {

// SDL's key name in lower case with '_' for spaces ("left", "space", "keypad_enter").
static std::string keyName(SDL_Keycode sym) {
  std::string n = SDL_GetKeyName(sym);
  for (auto& c : n) c = c == ' ' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
  return n;
}

void WindowHost::reset(const Options& opts) {
  opts_ = &opts;
  mouseDown_ = false;
  lastCounter_ = 0;
  accMs_ = 0;
}

void WindowHost::opened() {
  placed_ = placementDirty_ = false;
  if (!opts_->headless) placeWindow();
  if (SDL_Window* w = renderer().window()) {
    if (SDL_Surface* icon = IMG_Load(paths().resource("Icon-xxxhdpi.png").c_str())) {
      SDL_SetWindowIcon(w, icon);
      SDL_FreeSurface(icon);
    }
  }
}

void WindowHost::close() {
  if (renderer().window()) {
    rememberPlacement();
    savePlacement();
  }
  closeControllers();
}

// Window coordinates -> drawable pixels -> content units.
Point WindowHost::toContent(double wx, double wy) const {
  int ww = 1, wh = 1;
  if (SDL_Window* w = renderer().window()) SDL_GetWindowSize(w, &ww, &wh);
  const DisplayConfig& d = display();
  return d.outputToContent({wx * d.outputWidth / std::max(1, ww), wy * d.outputHeight / std::max(1, wh)});
}

void WindowHost::poll() {
  SDL_Event ev;
  long next = clock().frame() + 1;
  if (terminateRequested_()) core_.quit();
  while (SDL_PollEvent(&ev)) {
    if (!opts_->replay.empty()) {  // a replay in a window: the recording plays, the player watches
      onReplayEvent(ev);
      continue;
    }
    switch (ev.type) {
      // The close button is the game's to answer (a run pauses first): it is handed over
      // like any input, at the next frame.
      case SDL_QUIT:
        if (clock().suspended()) {  // no frame to hand it to: minimised or in the background
          inputLog().closeRequest(next);
          core_.quit();
        } else {
          core_.queueInput({next, ScriptLine::Close});
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: onKey(ev.key, ev.type == SDL_KEYDOWN, next); break;
      case SDL_CONTROLLERDEVICEADDED: openController(ev.cdevice.which); break;
      case SDL_CONTROLLERDEVICEREMOVED: closeController(ev.cdevice.which); break;
      case SDL_CONTROLLERBUTTONDOWN:
        if (const char* b = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(ev.cbutton.button))) {
          ScriptLine l{next, ScriptLine::Pad};
          l.name = b;
          core_.queueInput(std::move(l));
        }
        break;
      case SDL_CONTROLLERAXISMOTION: onStick(ev.caxis, next); break;
      case SDL_WINDOWEVENT: onWindow(ev.window); break;
      case SDL_APP_WILLENTERBACKGROUND: core_.suspend(true); break;
      case SDL_APP_DIDENTERFOREGROUND:
        resetTiming_ = true;
        core_.suspend(false);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONUP: onMouse(ev, next); break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: onFinger(ev.tfinger, ev.type, next); break;
      default: break;
    }
  }
}

void WindowHost::onReplayEvent(const SDL_Event& ev) {
  if (ev.type == SDL_QUIT) core_.quit();
  if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) renderer().refreshOutputSize();
}

void WindowHost::onKey(const SDL_KeyboardEvent& key, bool down, long next) {
  SDL_Keycode sym = key.keysym.sym;
  bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  if (sym == SDLK_F11 || sym == SDLK_F12 || ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt && down)) {
    if (down && !key.repeat) sym == SDLK_F12 ? saveWindowScreenshot() : toggleFullscreen();
    eatenKeys_.insert(sym);  // neither its press nor its release reaches the game
    return;
  }
  if (!down && eatenKeys_.erase(sym)) return;
  if (key.repeat) return;
  std::string name = keyName(sym);
  if (name.empty()) return;
  ScriptLine l{next, ScriptLine::Key};
  l.down = down;
  l.name = name;
  core_.queueInput(std::move(l));
}

// A flick of the left stick is a press of the D-pad button of its direction.
void WindowHost::onStick(const SDL_ControllerAxisEvent& axis, long next) {
  if (axis.axis != SDL_CONTROLLER_AXIS_LEFTX && axis.axis != SDL_CONTROLLER_AXIS_LEFTY) return;
  int& state = axis.axis == SDL_CONTROLLER_AXIS_LEFTX ? stickX_ : stickY_;
  double v = axis.value / 32767.0;
  int now = v > 0.6 ? 1 : v < -0.6 ? -1 : std::abs(v) < 0.3 ? 0 : state;
  if (now != state && now != 0) {
    ScriptLine l{next, ScriptLine::Pad};
    bool x = axis.axis == SDL_CONTROLLER_AXIS_LEFTX;
    l.name = x ? (now > 0 ? "dpright" : "dpleft") : (now > 0 ? "dpdown" : "dpup");
    core_.queueInput(std::move(l));
  }
  state = now;
}

void WindowHost::onWindow(const SDL_WindowEvent& window) {
  const auto e = window.event;
  if (e == SDL_WINDOWEVENT_SIZE_CHANGED) renderer().refreshOutputSize();
  if (e == SDL_WINDOWEVENT_SIZE_CHANGED || e == SDL_WINDOWEVENT_MOVED) rememberPlacement();
  // Minimised, hidden (a minimise without a window manager) or out of focus: the app
  // is in the background until it is back.
  if (e == SDL_WINDOWEVENT_FOCUS_LOST || e == SDL_WINDOWEVENT_MINIMIZED || e == SDL_WINDOWEVENT_HIDDEN)
    core_.suspend(true);
  if (e == SDL_WINDOWEVENT_FOCUS_GAINED || e == SDL_WINDOWEVENT_RESTORED || e == SDL_WINDOWEVENT_SHOWN) {
    if (clock().suspended()) resetTiming_ = true;
    core_.suspend(false);
  }
}

// The left button is the touch of id 0 while it is held; touches' own mouse events are left out.
void WindowHost::onMouse(const SDL_Event& ev, long next) {
  if (ev.type == SDL_MOUSEMOTION) {
    if (ev.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return;
    Point p = toContent(ev.motion.x, ev.motion.y);
    core_.queueTouch(next, TouchPhase::Moved, p.x, p.y, 0);
    return;
  }
  if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) return;
  bool down = ev.type == SDL_MOUSEBUTTONDOWN;
  if (!down && !mouseDown_) return;
  mouseDown_ = down;
  Point p = toContent(ev.button.x, ev.button.y);
  core_.queueTouch(next, down ? TouchPhase::Began : TouchPhase::Ended, p.x, p.y, 0);
}

void WindowHost::onFinger(const SDL_TouchFingerEvent& finger, Uint32 type, long next) {
  const DisplayConfig& d = display();
  Point p = d.outputToContent({finger.x * d.outputWidth, finger.y * d.outputHeight});
  TouchPhase ph = type == SDL_FINGERDOWN ? TouchPhase::Began
                  : type == SDL_FINGERUP ? TouchPhase::Ended
                                         : TouchPhase::Moved;
  // Fingers carry their own ids; the scripted and mouse touch is id 0.
  core_.queueTouch(next, ph, p.x, p.y, long(finger.fingerId) + 1);
}

void WindowHost::openController(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (!c) return;
  SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  if (controllers_.count(id)) {
    SDL_GameControllerClose(c);  // already open (added at start and announced again)
    return;
  }
  controllers_[id] = c;
  const char* name = SDL_GameControllerName(c);
  console(std::string("controller connected: ") + (name ? name : "unnamed"));
}

void WindowHost::closeController(int instanceId) {
  auto it = controllers_.find(instanceId);
  if (it == controllers_.end()) return;
  SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
  controllers_.erase(it);
  console("controller disconnected");
}

void WindowHost::closeControllers() {
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
  controllers_.clear();
}

// Where the window goes: where the player left it, as long as that is still on a display;
// the first time, about 80% of the display's usable height in the game's shape, centred.
// Also the minimum size: half the display's height, up to 360 pixels, in the game's shape.
WindowPlacement WindowHost::windowPlacement(int* minW, int* minH) const {
#ifdef __EMSCRIPTEN__
  // In the page the canvas is the screen the page measured: page.js sizes and places it.
  if (minW) *minW = 1;
  if (minH) *minH = 1;
  return {0, 0, std::max(1, opts_->screenWidth), std::max(1, opts_->screenHeight), false};
#endif
  double aspect = double(opts_->screenWidth) / opts_->screenHeight;
  SDL_Rect usable{0, 0, 1280, 720};
  SDL_Window* w = renderer().window();
  int di = w ? std::max(0, SDL_GetWindowDisplayIndex(w)) : 0;
  if (SDL_GetDisplayUsableBounds(di, &usable) != 0) SDL_GetDisplayBounds(di, &usable);
  int lowest = std::min(360, std::max(120, usable.h / 2));
  if (minH) *minH = lowest;
  if (minW) *minW = std::max(1, int(std::lround(lowest * aspect)));

  if (const auto& saved = preferences().window) {
    std::vector<DisplayArea> displays;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
      SDL_Rect b;
      if (SDL_GetDisplayUsableBounds(i, &b) == 0 || SDL_GetDisplayBounds(i, &b) == 0) displays.push_back({b.x, b.y, b.w, b.h});
    }
    if (auto fitted = fitPlacement(*saved, displays, std::max(1, int(std::lround(lowest * aspect))), lowest)) {
      fitted->fullscreen = saved->fullscreen;
      return *fitted;
    }
  }
  int h = std::max(lowest, int(usable.h * 0.8));
  int wd = std::max(1, int(std::lround(h * aspect)));
  if (wd > usable.w) {  // a very wide game on a narrow display: fit the width instead
    wd = int(usable.w * 0.8);
    h = std::max(1, int(std::lround(wd / aspect)));
  }
  return {usable.x + (usable.w - wd) / 2, usable.y + (usable.h - h) / 2, wd, h, false};
}

void WindowHost::placeWindow() {
  SDL_Window* w = renderer().window();
  if (!w) return;
  int minW = 1, minH = 1;
  WindowPlacement p = windowPlacement(&minW, &minH);
  SDL_SetWindowMinimumSize(w, minW, minH);
  SDL_SetWindowSize(w, std::max(p.width, 1), std::max(p.height, 1));
  SDL_SetWindowPosition(w, p.x, p.y);
  if (p.fullscreen) SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
  renderer().refreshOutputSize();
  placed_ = true;
}

void WindowHost::rememberPlacement() {
  SDL_Window* w = renderer().window();
  if (!w || !placed_) return;
  Uint32 flags = SDL_GetWindowFlags(w);
  WindowPlacement p = preferences().window.value_or(WindowPlacement{});
  p.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  // The windowed size and place are kept while fullscreen, for coming back; the size events
  // of a switch (which may arrive late) are not the player's.
  bool settling = SDL_GetTicks64() < settleUntil_;
  if (!p.fullscreen && !settling && !(flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))) {
    SDL_GetWindowPosition(w, &p.x, &p.y);
    SDL_GetWindowSize(w, &p.width, &p.height);
  }
  if (p.width <= 0 || p.height <= 0) return;
  bool changed = !preferences().window || preferences().window->x != p.x || preferences().window->y != p.y ||
                 preferences().window->width != p.width || preferences().window->height != p.height ||
                 preferences().window->fullscreen != p.fullscreen;
  preferences().window = p;
  if (changed) placementDirty_ = true;
}

void WindowHost::savePlacement() {
  if (!placementDirty_) return;
  placementDirty_ = false;
  savePreferences(preferences());
}

void WindowHost::toggleFullscreen() {
  SDL_Window* w = renderer().window();
  if (!w) return;
  rememberPlacement();  // the windowed size, before it changes
  bool full = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (!preferences().window) preferences().window = WindowPlacement{};
  WindowPlacement& p = *preferences().window;
  if (full && p.width > 0 && p.height > 0) {  // back to the window the player had
    SDL_SetWindowSize(w, p.width, p.height);
    SDL_SetWindowPosition(w, p.x, p.y);
  }
  settleUntil_ = SDL_GetTicks64() + 500;
  renderer().refreshOutputSize();
  console(std::string(full ? "window: windowed " : "window: fullscreen ") + std::to_string(display().outputWidth) +
          "x" + std::to_string(display().outputHeight));
  p.fullscreen = !full;
  placementDirty_ = true;
  savePlacement();
}

// F12: a picture of the window as it is drawn, into the documents folder.
void WindowHost::saveWindowScreenshot() {
  std::string name = "screenshot-" + std::to_string(clock().frame()) + ".png";
  std::string path = paths().document(name);
  console(tools_.screenshot(path) ? "screenshot: " + path : "screenshot: cannot write " + path);
}

bool WindowHost::isFullscreen() const {
  SDL_Window* w = renderer().window();
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
}

int WindowHost::run(App& app) {
#ifdef __EMSCRIPTEN__
  web::runMainLoop();  // the browser calls windowTick once per display frame
#endif
  while (tick(app)) {
    if (accMs_ < kFrameMs) SDL_Delay(1);
    if (clock().suspended()) SDL_Delay(15);
  }
  return 0;
}

bool WindowHost::tick(App& app) {
  const double freq = double(SDL_GetPerformanceFrequency());
  uint64_t now = SDL_GetPerformanceCounter();
  // The first tick owes one frame: the first picture presented is the first frame's, as a
  // headless screenshot of frame 1 shows it (figures posed, every picture of theirs there),
  // never the tree as start-up left it before anything ran.
  double dt = lastCounter_ ? (now - lastCounter_) * 1000.0 / freq : kFrameMs;
  lastCounter_ = now;
  if (resetTiming_) {
    dt = 0;
    resetTiming_ = false;
  }
  accMs_ += std::min(dt, 250.0) * app.speed();  // a stall catches up at most a quarter second
  bool running = true;
  int steps = 0;
  while (accMs_ >= kFrameMs && running) {
    running = app.frame();
    accMs_ -= kFrameMs;
    if (++steps >= 8 * app.speed()) {
      accMs_ = 0;
      break;
    }
  }
  if (steps == 0) {
    poll();
    if (core_.quitting()) running = false;
  }
  renderer().draw(*stage().root());
  return running;
}

}  // namespace eng
