// The windowed frame loop: SDL's events turned into touches and lifecycle changes, and the
// fixed-step accumulator that runs 60 simulated frames a second whatever the display does.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include <SDL.h>

#include "App.h"
#include "Display.h"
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

void App::pollWindow() {
  SDL_Event ev;
  auto toContent = [](double wx, double wy) {
    // Window coordinates -> drawable pixels -> content units.
    int ww = 1, wh = 1;
    if (SDL_Window* w = renderer().window()) SDL_GetWindowSize(w, &ww, &wh);
    const DisplayConfig& d = display();
    return d.outputToContent({wx * d.outputWidth / std::max(1, ww), wy * d.outputHeight / std::max(1, wh)});
  };
  long next = clock().frame() + 1;
  if (terminateRequested_()) quit_ = true;
  while (SDL_PollEvent(&ev)) {
    if (!opts_.replay.empty()) {  // a replay in a window: the recording plays, the player watches
      if (ev.type == SDL_QUIT) quit_ = true;
      if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) renderer().refreshOutputSize();
      continue;
    }
    switch (ev.type) {
      // The close button is the game's to answer (a run pauses first): it is handed over
      // like any input, at the next frame.
      case SDL_QUIT:
        if (clock().suspended()) {  // no frame to hand it to: minimised or in the background
          inputLog().closeRequest(next);
          quit_ = true;
        } else {
          queueInput({next, ScriptLine::Close});
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        SDL_Keycode sym = ev.key.keysym.sym;
        bool down = ev.type == SDL_KEYDOWN;
        bool alt = (ev.key.keysym.mod & KMOD_ALT) != 0;
        if (sym == SDLK_F11 || sym == SDLK_F12 || ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt && down)) {
          if (down && !ev.key.repeat) sym == SDLK_F12 ? saveWindowScreenshot() : toggleFullscreen();
          eatenKeys_.insert(sym);  // neither its press nor its release reaches the game
          break;
        }
        if (!down && eatenKeys_.erase(sym)) break;
        if (ev.key.repeat) break;
        std::string name = keyName(sym);
        if (name.empty()) break;
        ScriptLine l{next, ScriptLine::Key};
        l.down = down;
        l.name = name;
        queueInput(std::move(l));
        break;
      }
      case SDL_CONTROLLERDEVICEADDED: openController(ev.cdevice.which); break;
      case SDL_CONTROLLERDEVICEREMOVED: closeController(ev.cdevice.which); break;
      case SDL_CONTROLLERBUTTONDOWN:
        if (const char* b = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(ev.cbutton.button))) {
          ScriptLine l{next, ScriptLine::Pad};
          l.name = b;
          queueInput(std::move(l));
        }
        break;
      case SDL_CONTROLLERAXISMOTION: {
        // A flick of the left stick is a press of the D-pad button of its direction.
        if (ev.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX && ev.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) break;
        int& state = ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? stickX_ : stickY_;
        double v = ev.caxis.value / 32767.0;
        int now = v > 0.6 ? 1 : v < -0.6 ? -1 : std::abs(v) < 0.3 ? 0 : state;
        if (now != state && now != 0) {
          ScriptLine l{next, ScriptLine::Pad};
          bool x = ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX;
          l.name = x ? (now > 0 ? "dpright" : "dpleft") : (now > 0 ? "dpdown" : "dpup");
          queueInput(std::move(l));
        }
        state = now;
        break;
      }
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) renderer().refreshOutputSize();
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_MOVED)
          rememberPlacement();
        // Minimised, hidden (a minimise without a window manager) or out of focus: the app
        // is in the background until it is back.
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED ||
            ev.window.event == SDL_WINDOWEVENT_HIDDEN)
          suspendApp(true);
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_RESTORED ||
            ev.window.event == SDL_WINDOWEVENT_SHOWN) {
          if (clock().suspended()) resetTiming_ = true;
          suspendApp(false);
        }
        break;
      case SDL_APP_WILLENTERBACKGROUND: suspendApp(true); break;
      case SDL_APP_DIDENTERFOREGROUND:
        resetTiming_ = true;
        suspendApp(false);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
        mouseDown_ = true;
        {
          Point p = toContent(ev.button.x, ev.button.y);
          queueTouch(next, TouchPhase::Began, p.x, p.y);
        }
        break;
      case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        {
          Point p = toContent(ev.motion.x, ev.motion.y);
          queueTouch(next, TouchPhase::Moved, p.x, p.y);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        {
          Point p = toContent(ev.button.x, ev.button.y);
          queueTouch(next, TouchPhase::Ended, p.x, p.y);
        }
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        const DisplayConfig& d = display();
        Point p = d.outputToContent({ev.tfinger.x * d.outputWidth, ev.tfinger.y * d.outputHeight});
        TouchPhase ph = ev.type == SDL_FINGERDOWN ? TouchPhase::Began
                        : ev.type == SDL_FINGERUP ? TouchPhase::Ended
                                                  : TouchPhase::Moved;
        // Fingers carry their own ids; the scripted and mouse touch is id 0.
        queueTouch(next, ph, p.x, p.y, long(ev.tfinger.fingerId) + 1);
        break;
      }
      default: break;
    }
  }
}

void App::openController(int deviceIndex) {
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

void App::closeController(int instanceId) {
  auto it = controllers_.find(instanceId);
  if (it == controllers_.end()) return;
  SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
  controllers_.erase(it);
  console("controller disconnected");
}

void App::closeControllers() {
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
  controllers_.clear();
}

// Where the window goes: where the player left it, as long as that is still on a display;
// the first time, about 80% of the display's usable height in the game's shape, centred.
// Also the minimum size: half the display's height, up to 360 pixels, in the game's shape.
WindowPlacement App::windowPlacement(int* minW, int* minH) const {
  double aspect = double(opts_.screenWidth) / opts_.screenHeight;
  SDL_Rect usable{0, 0, 1280, 720};
  SDL_Window* w = renderer().window();
  int di = w ? std::max(0, SDL_GetWindowDisplayIndex(w)) : 0;
  if (SDL_GetDisplayUsableBounds(di, &usable) != 0) SDL_GetDisplayBounds(di, &usable);
  int lowest = std::min(360, std::max(120, usable.h / 2));
  if (minH) *minH = lowest;
  if (minW) *minW = std::max(1, int(std::lround(lowest * aspect)));

  if (const auto& saved = preferences().window) {
    SDL_Rect r{saved->x, saved->y, saved->width, saved->height};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
      SDL_Rect b, overlap;
      if (SDL_GetDisplayBounds(i, &b) == 0 && SDL_IntersectRect(&r, &b, &overlap) && overlap.w >= 64 && overlap.h >= 64)
        return *saved;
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

void App::placeWindow() {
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

void App::rememberPlacement() {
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

void App::savePlacement() {
  if (!placementDirty_) return;
  placementDirty_ = false;
  savePreferences(preferences());
}

void App::toggleFullscreen() {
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
void App::saveWindowScreenshot() {
  std::string name = "screenshot-" + std::to_string(clock().frame()) + ".png";
  std::string path = paths().document(name);
  console(screenshot(path) ? "screenshot: " + path : "screenshot: cannot write " + path);
}

bool App::isFullscreen() const {
  SDL_Window* w = renderer().window();
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
}

int App::runLoop() {
  if (!open_) return 1;
  if (opts_.headless) {
    while (frame()) {
    }
    return 0;
  }
#ifdef __EMSCRIPTEN__
  web::runMainLoop();  // the browser calls windowTick once per display frame
#endif
  while (windowTick()) {
    if (accMs_ < kFrameMs) SDL_Delay(1);
    if (clock().suspended()) SDL_Delay(15);
  }
  return 0;
}

bool App::windowTick() {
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
  accMs_ += std::min(dt, 250.0);  // a stall catches up at most a quarter second
  bool running = true;
  int steps = 0;
  while (accMs_ >= kFrameMs && running) {
    running = frame();
    accMs_ -= kFrameMs;
    if (++steps >= 8) {
      accMs_ = 0;
      break;
    }
  }
  if (steps == 0) {
    pollWindow();
    if (quit_) running = false;
  }
  renderer().draw(*stage().root());
  return running;
}

}  // namespace eng
