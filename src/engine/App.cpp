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
#include "EventLog.h"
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

// ---------------------------------------------------------------------------------------

std::vector<ScriptLine> parseScript(const std::string& text, std::vector<std::string>* errors) {
  std::vector<ScriptLine> out;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (errors) errors->push_back(std::to_string(lineNo) + ": " + why + ": " + line);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    std::string body = line.substr(0, line.find('#'));
    std::istringstream ls(body);
    std::vector<std::string> w;
    for (std::string t; ls >> t;) w.push_back(t);
    if (w.empty()) continue;
    long f = 0;
    try {
      size_t used = 0;
      f = std::stol(w[0], &used);
      if (used != w[0].size() || f < 1) throw std::invalid_argument("frame");
    } catch (...) {
      fail("bad frame number");
      continue;
    }
    auto nums = [&](size_t from, size_t n, std::vector<double>& v) {
      if (w.size() != from + n) return false;
      try {
        for (size_t i = from; i < from + n; ++i) {
          size_t used = 0;
          v.push_back(std::stod(w[i], &used));
          if (used != w[i].size()) return false;
        }
      } catch (...) {
        return false;
      }
      return true;
    };
    std::vector<double> v;
    const std::string& cmd = w.size() > 1 ? w[1] : std::string();
    if (cmd == "touch" && w.size() >= 3) {
      static const std::pair<const char*, TouchPhase> phases[] = {{"began", TouchPhase::Began},
                                                                  {"moved", TouchPhase::Moved},
                                                                  {"ended", TouchPhase::Ended},
                                                                  {"cancelled", TouchPhase::Cancelled}};
      const std::pair<const char*, TouchPhase>* ph = nullptr;
      for (auto& p : phases)
        if (w[2] == p.first) ph = &p;
      if (!ph || !nums(3, 2, v)) {
        fail("bad touch");
        continue;
      }
      out.push_back({f, ScriptLine::Touch, ph->second, v[0], v[1]});
    } else if (cmd == "tap") {
      if (!nums(2, 2, v)) {
        fail("bad tap");
        continue;
      }
      out.push_back({f, ScriptLine::Touch, TouchPhase::Began, v[0], v[1]});
      out.push_back({f + 1, ScriptLine::Touch, TouchPhase::Ended, v[0], v[1]});
    } else if (cmd == "swipe") {
      if (!nums(2, 4, v)) {
        fail("bad swipe");
        continue;
      }
      out.push_back({f, ScriptLine::Touch, TouchPhase::Began, v[0], v[1]});
      out.push_back({f + 3, ScriptLine::Touch, TouchPhase::Moved, (v[0] + v[2]) / 2, (v[1] + v[3]) / 2});
      out.push_back({f + 6, ScriptLine::Touch, TouchPhase::Ended, v[2], v[3]});
    } else if (cmd == "quit" && w.size() == 2) {
      out.push_back({f, ScriptLine::Quit});
    } else {
      fail("unknown command");
    }
  }
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
  return out;
}

static bool splitFrameFile(const std::string& s, std::pair<long, std::string>& out) {
  size_t c = s.find(':');
  if (c == std::string::npos || c == 0 || c + 1 >= s.size()) return false;
  try {
    size_t used = 0;
    long f = std::stol(s.substr(0, c), &used);
    if (used != c || f < 1) return false;
    out = {f, s.substr(c + 1)};
  } catch (...) {
    return false;
  }
  return true;
}

namespace {
struct GameOption {
  std::string usage;
  std::function<std::string(const std::string&)> check;
};
std::map<std::string, GameOption>& gameOptions() {
  static std::map<std::string, GameOption> m;
  return m;
}
}  // namespace

void addGameOption(const std::string& name, std::string usage, std::function<std::string(const std::string&)> check) {
  gameOptions()[name] = {std::move(usage), std::move(check)};
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error) {
  Options o;
  auto err = [&](const std::string& e) -> std::optional<Options> {
    if (error) *error = e;
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i], val;
    bool hasInline = false;
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      val = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasInline = true;
    }
    auto value = [&]() -> bool {
      if (hasInline) return true;
      if (i + 1 >= args.size()) return false;
      val = args[++i];
      return true;
    };
    auto number = [&](long long& n) {
      try {
        size_t used = 0;
        n = std::stoll(val, &used);
        return used == val.size();
      } catch (...) {
        return false;
      }
    };
    long long n = 0;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--frames") {
      if (!value() || !number(n) || n < 1) return err("--frames needs a positive number");
      o.frames = n;
    } else if (a == "--seed") {
      if (!value() || !number(n) || n < 0) return err("--seed needs a whole number");
      o.seed = static_cast<uint64_t>(n);
    } else if (a == "--screen") {
      int w = 0, h = 0;
      char x = 0, extra = 0;
      if (!value() || std::sscanf(val.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 1 || h < 1 ||
          w > 16384 || h > 16384)
        return err("--screen needs WIDTHxHEIGHT, e.g. 1080x1920");
      o.screenWidth = w;
      o.screenHeight = h;
    } else if (a == "--documents") {
      if (!value()) return err("--documents needs a directory");
      o.documents = val;
    } else if (a == "--resources") {
      if (!value()) return err("--resources needs a directory");
      o.resources = val;
    } else if (a == "--script") {
      if (!value()) return err("--script needs a file");
      o.script = val;
    } else if (a == "--events") {
      if (!value()) return err("--events needs a file or -");
      o.events = val;
    } else if (a == "--screenshot" || a == "--dump") {
      std::pair<long, std::string> ff;
      if (!value() || !splitFrameFile(val, ff)) return err(a + " needs FRAME:FILE");
      (a == "--dump" ? o.dumps : o.screenshots).push_back(ff);
    } else if (auto g = gameOptions().find(a); g != gameOptions().end()) {
      if (!value()) return err(a + " needs a value: " + g->second.usage);
      if (g->second.check)
        if (std::string bad = g->second.check(val); !bad.empty()) return err(a + ": " + bad);
      o.game[a] = val;
    } else {
      return err("unknown option " + a);
    }
  }
  return o;
}

// ---------------------------------------------------------------------------------------

bool App::init(const Options& o, const char* argv0) {
  opts_ = o;
  quit_ = false;
  mouseDown_ = false;
  queue_.clear();
  next_ = 0;
  lastScriptFrame_ = 0;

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
  {
    std::error_code ec;
    std::filesystem::create_directories(paths().documents, ec);
  }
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
        if (ev.key.keysym.sym == SDLK_ESCAPE) quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) renderer().refreshOutputSize();
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED)
          clock().suspend();
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_RESTORED) {
          if (clock().suspended()) resetTiming_ = true;
          clock().resume();
        }
        break;
      case SDL_APP_WILLENTERBACKGROUND: clock().suspend(); break;
      case SDL_APP_DIDENTERFOREGROUND:
        resetTiming_ = true;
        clock().resume();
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
        stage().touch(ph, p.x, p.y, long(ev.tfinger.fingerId) + 1);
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
  const double freq = double(SDL_GetPerformanceFrequency());
  Uint64 last = SDL_GetPerformanceCounter();
  double acc = 0;
  bool running = true;
  while (running) {
    Uint64 now = SDL_GetPerformanceCounter();
    double dt = (now - last) * 1000.0 / freq;
    last = now;
    if (resetTiming_) {
      dt = 0;
      resetTiming_ = false;
    }
    acc += std::min(dt, 250.0);  // a stall catches up at most a quarter second
    int steps = 0;
    while (acc >= kFrameMs && running) {
      running = frame();
      acc -= kFrameMs;
      if (++steps >= 8) {
        acc = 0;
        break;
      }
    }
    if (steps == 0) {
      pollWindow();
      if (quit_) running = false;
    }
    renderer().draw(*stage().root());
    if (acc < kFrameMs) SDL_Delay(1);
    if (clock().suspended()) SDL_Delay(15);
  }
  return 0;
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
