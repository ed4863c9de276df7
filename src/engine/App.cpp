#include "App.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <nlohmann/json.hpp>

#include "Display.h"
#include "OptionsInternal.h"
#include "EventLog.h"
#include "Files.h"
#include "Image.h"
#include "Physics.h"
#include "Random.h"
#include "Render.h"
#include "Scene.h"
#include "Stage.h"
#include "SystemServices.h"
#include "Text.h"
#include "Time.h"

namespace eng {
Renderer& renderer() {
  static Renderer r;
  return r;
}

App& app() {
  static App a;
  return a;
}

bool App::init(const Options& o, const char* argv0) {
  opts_ = o;
  quit_ = false;
  mouseDown_ = false;
  queue_.clear();
  next_ = 0;
  lastScriptFrame_ = 0;
  lastCounter_ = 0;
  accMs_ = 0;

  // Start from nothing: a test process runs many apps one after another.
  scenes().reset();
  physics().stop();
  clock().reset();
  stage().reset();
  renderer().close();
  Texture::clearCache();
  Text::clearFontCache();
  events().close();
  events().clear();
  events().frame = 0;

  setHeadless(o.headless);
  if (!sdlUp_) {
    // A finger gives one touch: no synthetic mouse events from touches, nor the reverse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(0) != 0) {
      std::cerr << "SDL: " << SDL_GetError() << "\n";
      return false;
    }
    IMG_Init(IMG_INIT_PNG);
    sdlUp_ = true;
  }
  // Headless needs no video driver at all: the software renderer draws on a plain surface.
  if (!o.headless && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::cerr << "SDL: " << SDL_GetError() << "\n";
    return false;
  }

  if (!o.events.empty() && !events().open(o.events)) {
    std::cerr << "cannot write the event log " << o.events << "\n";
    return false;
  }
  paths().resources = o.resources.empty() ? defaultResourceDir(argv0) : o.resources;
  paths().documents = o.documents.empty() ? defaultDocumentsDir() : o.documents;
  files::createFolder(paths().documents);
  setFixedSeed(o.seed.has_value(), o.seed.value_or(0));
  seedFromClock();

  display().setScreen(o.screenWidth, o.screenHeight);
  bool ok;
  if (o.headless) {
    ok = renderer().openHeadless(o.screenWidth, o.screenHeight);
  } else {
    int h = 720, w = std::max(1, int(720.0 * o.screenWidth / o.screenHeight + 0.5));
    ok = renderer().openWindow("Brawlorix", w, h);
  }
  if (!ok) return false;
  // Physics steps as an engine system; audio and physics follow the app's suspend and resume.
  installServices();
  if (SDL_Window* w = renderer().window()) {
    if (SDL_Surface* icon = IMG_Load(paths().resource("Icon-xxxhdpi.png").c_str())) {
      SDL_SetWindowIcon(w, icon);
      SDL_FreeSurface(icon);
    }
  }

  if (o.headless && !o.script.empty()) {
    std::ifstream in(o.script);
    if (!in) {
      std::cerr << "cannot read the script " << o.script << "\n";
      return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> errs;
    queue_ = parseScript(ss.str(), &errs);
    for (auto& e : errs) console("script " + e);
    for (auto& l : queue_) lastScriptFrame_ = std::max(lastScriptFrame_, l.frame);
  }
  open_ = true;
  return true;
}

void App::queueTouch(long frame, TouchPhase phase, double x, double y) {
  ScriptLine l{frame, ScriptLine::Touch, phase, x, y};
  auto it = std::upper_bound(queue_.begin() + long(next_), queue_.end(), l,
                             [](const ScriptLine& a, const ScriptLine& b) { return a.frame < b.frame; });
  queue_.insert(it, l);
}

void App::dispatchInput(long f) {
  while (next_ < queue_.size() && queue_[next_].frame <= f) {
    ScriptLine l = queue_[next_++];
    if (l.kind == ScriptLine::Quit) {
      quit_ = true;
      continue;
    }
    stage().touch(l.phase, l.x, l.y, 0);
  }
}

bool App::frame() {
  if (!open_) return false;
  if (!opts_.headless) pollWindow();
  if (clock().suspended()) return !quit_;
  long f = clock().frame() + 1;
  clock().advance([this](const FrameEvent& e) { dispatchInput(e.frame); });
  outputsFor(f);
  if (quit_) return false;
  if (opts_.headless) {
    if (opts_.frames) return f < *opts_.frames;
    if (!opts_.script.empty()) return f < lastScriptFrame_;
    return f < 600;
  }
  return true;
}

nlohmann::json App::dumpTree() const {
  nlohmann::json out;
  out["frame"] = clock().frame();
  out["content"] = {{"width", contentWidth()}, {"height", contentHeight()}};
  out["screen"] = {{"width", display().screenWidth}, {"height", display().screenHeight}};
  out["scene"] = scenes().currentName();
  nlohmann::json state = nlohmann::json::object();
  if (Scene* s = scenes().current()) s->publishState(state);
  out["state"] = state;
  nlohmann::json objs = nlohmann::json::array();
  for (auto& c : stage().root()->children()) {
    nlohmann::json j;
    c->dump(j);
    objs.push_back(std::move(j));
  }
  out["objects"] = std::move(objs);
  return out;
}

bool App::screenshot(const std::string& file) {
  renderer().draw(*stage().root());
  return renderer().screenshot(file);
}

void App::outputsFor(long f) {
  for (auto& [sf, file] : opts_.screenshots)
    if (opts_.headless && sf == f && !screenshot(file)) console("screenshot: cannot write " + file);
  for (auto& [df, file] : opts_.dumps)
    if (df == f) {
      std::ofstream out(file);
      if (out) out << dumpTree().dump(1) << "\n";
      else console("dump: cannot write " + file);
    }
}
void App::shutdown() {
  scenes().reset();
  clock().reset();
  stage().reset();
  Text::clearFontCache();
  renderer().close();
  Texture::clearCache();
  events().close();
  open_ = false;
}

int run(int argc, char** argv, std::function<void()> start, std::function<void()> finish) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string err;
  bool help = std::find(args.begin(), args.end(), "--help") != args.end();
  auto o = help ? std::nullopt : parseOptions(args, &err);
  if (!o) {
    (help ? std::cout : std::cerr) << (help ? std::string() : "brawlorix: " + err + "\n")
              << "usage: brawlorix [--headless] [--frames N] [--seed N] [--screen WxH] [--documents DIR]\n"
                 "                 [--resources DIR] [--script FILE] [--events FILE|-]\n"
                 "                 [--screenshot F:FILE]... [--dump F:FILE]...\n";
    for (auto& [name, g] : gameOptions()) (help ? std::cout : std::cerr) << "  " << name << " " << g.usage << "\n";
    return help ? 0 : 2;
  }
  if (!app().init(*o, argc > 0 ? argv[0] : nullptr)) return 1;
  if (start) start();
  int rc = app().runLoop();
  if (finish) finish();
  app().shutdown();
  return rc;
}

}  // namespace eng
