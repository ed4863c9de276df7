// The windowed frame loop: SDL's events turned into touches and lifecycle changes, and the
// fixed-step accumulator that runs 60 simulated frames a second whatever the display does.
#include <algorithm>

#include <SDL.h>

#include "App.h"
#include "Display.h"
#include "Render.h"
#include "Stage.h"
#include "Time.h"
#ifdef __EMSCRIPTEN__
#include "Web.h"
#endif

namespace eng {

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
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT: quit_ = true; break;
      case SDL_KEYDOWN:
#ifndef __EMSCRIPTEN__  // a page is left by its tab, not by a key
        if (ev.key.keysym.sym == SDLK_ESCAPE) quit_ = true;
#endif
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) renderer().refreshOutputSize();
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED)
          suspendApp(true);
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_RESTORED) {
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
  double dt = lastCounter_ ? (now - lastCounter_) * 1000.0 / freq : 0;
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
