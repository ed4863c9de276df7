#include "App.h"

#include <algorithm>
#include <csignal>
#include <regex>
#include <ctime>
#include <cstdlib>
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
#include "Audio.h"
#include "Preferences.h"
#include "Recording.h"
#include "Input.h"
#include "InputLog.h"
#include "Physics.h"
#include "Random.h"
#include "Render.h"
#include "Scene.h"
#include "Stage.h"
#include "SystemServices.h"
#include "Text.h"
#include "Time.h"

namespace eng {

#ifdef __EMSCRIPTEN__
constexpr bool kWebPage = true;
#else
constexpr bool kWebPage = false;
#endif
Renderer& renderer() {
  static Renderer r;
  return r;
}

namespace {
volatile std::sig_atomic_t terminateRequested = 0;
}
void onTerminate(int) { terminateRequested = 1; }
bool terminateRequested_() { return terminateRequested != 0; }


App& app() {
  static App a;
  return a;
}

bool App::init(const Options& given, const char* argv0) {
  opts_ = given;
  finishRecording();
  removeReplayDocuments();
  replay_ = {};
  hash_ = kFnvOffset;
  hashed_ = 0;
  if (!opts_.replay.empty() && !loadReplay()) return false;
  // A recording fixes the seed, so that its replay draws the same numbers.
  if (!opts_.record.empty() && !opts_.seed) opts_.seed = static_cast<uint64_t>(std::time(nullptr));
  const Options& o = opts_;
  quit_ = false;
  mouseDown_ = false;
  queue_.clear();
  queue_.reserve(1024);
  lifecycleLines_ = 0;
  next_ = 0;
  lastScriptFrame_ = 0;
  lastInputFrame_ = 0;
  lastCounter_ = 0;
  accMs_ = 0;

  // Start from nothing: a test process runs many apps one after another.
  scenes().reset();
  physics().stop();
  clock().reset();
  stage().reset();
  const bool keepScreen = o.keepLoaded && o.headless && renderer().isOpen() && !renderer().window() &&
                          display().screenWidth == o.screenWidth && display().screenHeight == o.screenHeight;
  if (!keepScreen) renderer().close();
  if (!o.keepLoaded) {
    Texture::clearCache();
    Text::clearFontCache();
  }
  audio().setSettings({});
  events().close();
  events().clear();
  events().frame = 0;
  events().tap = nullptr;
  if (!o.record.empty() || !o.replay.empty())
    events().tap = [this](std::string_view type, const std::string& line) {
      if (type == "console") return;  // the console differs between a window and headless
      std::string l = line;
      // Which free channel a sound gets depends on the device (headless sounds end at once),
      // not on the game.
      if (type == "sound") l = std::regex_replace(l, std::regex(R"("channel":\d+,?)"), "");
      hash_ = fnv1a(fnv1a(hash_, l), "\n");
      ++hashed_;
    };

  setHeadless(o.headless);
  if (!sdlUp_) {
    // A finger gives one touch: no synthetic mouse events from touches, nor the reverse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // SIGINT and SIGTERM end the app (below); SDL would make them a press of the close button,
    // which a run answers with a pause.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(0) != 0) {
      std::cerr << "SDL: " << SDL_GetError() << "\n";
      return false;
    }
    IMG_Init(IMG_INIT_PNG);
    sdlUp_ = true;
  }
  // Headless needs no video driver at all: the software renderer draws on a plain surface.
  if (!o.headless &&
      SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_GAMECONTROLLER) != 0) {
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
  preferences() = loadPreferences();
  audio().setSettings(preferences().sound);

  display().setScreen(o.screenWidth, o.screenHeight);
  input().reset();
  inputLog().start(o.screenWidth, o.screenHeight);
  bool ok;
  if (keepScreen) {
    ok = true;
  } else if (o.headless) {
    ok = renderer().openHeadless(o.screenWidth, o.screenHeight);
  } else {
    // Made at its size from the start; placeWindow() below puts it in its place.
    WindowPlacement first = windowPlacement();
    ok = renderer().openWindow("Brawlorix", std::max(1, first.width), std::max(1, first.height));
  }
  if (!ok) return false;
  // Physics steps as an engine system; audio and physics follow the app's suspend and resume.
  installServices();
  static bool pauseHooked = false;
  if (!pauseHooked) {
    pauseHooked = true;
    clock().onPause([](bool paused) { paused ? audio().hold() : audio().release(); });
  }
  placed_ = placementDirty_ = false;
  if (!o.headless) {
    placeWindow();
    std::signal(SIGINT, onTerminate);
    std::signal(SIGTERM, onTerminate);
  }
  if (SDL_Window* w = renderer().window()) {
    if (SDL_Surface* icon = IMG_Load(paths().resource("Icon-xxxhdpi.png").c_str())) {
      SDL_SetWindowIcon(w, icon);
      SDL_FreeSurface(icon);
    }
  }

  std::string scriptText;
  if (!replay_.script.empty()) {
    scriptText = replay_.script;
  } else if (o.headless && !o.script.empty()) {
    std::string err;
    if (!readTextFile(o.script, "the script", scriptText, err)) {
      std::cerr << err << "\n";
      return false;
    }
  }
  if (!scriptText.empty()) {
    std::vector<std::string> errs;
    queue_ = parseScript(scriptText, &errs);
    for (auto& e : errs) console("script " + e);
    for (auto& l : queue_) {
      lastScriptFrame_ = std::max(lastScriptFrame_, l.frame);
      if (l.kind == ScriptLine::Suspend || l.kind == ScriptLine::Resume) ++lifecycleLines_;
    }
  }
  if (!o.record.empty() && !startRecording()) return false;
  open_ = true;
  return true;
}

bool readTextFile(const std::string& path, const std::string& what, std::string& text, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "cannot read " + what + " " + path + ": it is a directory, not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + what + " " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + what + " " + path;
    return false;
  }
  text = ss.str();
  return true;
}

void App::queueTouch(long frame, TouchPhase phase, double x, double y, long id) {
  ScriptLine l{frame, ScriptLine::Touch, phase, x, y};
  l.id = id;
  queueInput(std::move(l));
}

void App::queueInput(ScriptLine l) {
  auto it = std::upper_bound(queue_.begin() + long(next_), queue_.end(), l,
                             [](const ScriptLine& a, const ScriptLine& b) { return a.frame < b.frame; });
  if (l.kind == ScriptLine::Suspend || l.kind == ScriptLine::Resume) ++lifecycleLines_;
  queue_.insert(it, std::move(l));
}

// Everything the game is handed goes through here, in queue order, and into the input log.
void App::dispatchInput(long f) {
  inputLog().frame = f;
  // Work the game schedules on keys and buttons belongs to the scene on screen, as for touches.
  Scene* sc = scenes().current();
  Scope::Use use(sc ? &sc->scope() : Scope::current());
  while (next_ < queue_.size() && queue_[next_].frame <= f) {
    ScriptLine l = std::move(queue_[next_++]);
    if (l.kind != ScriptLine::Quit) lastInputFrame_ = f;
    switch (l.kind) {
      case ScriptLine::Quit: quit_ = true; break;
      case ScriptLine::Touch:
        inputLog().touch(f, l.phase, l.x, l.y, l.id);
        stage().touch(l.phase, l.x, l.y, l.id);
        break;
      case ScriptLine::Key:
        inputLog().key(f, l.down, l.name);
        // An Escape that nothing takes ends the app, as it always has (a page is left by its
        // tab, not by a key).
        if (!input().key({l.down, l.name}) && l.down && l.name == "escape" && !kWebPage) quit_ = true;
        break;
      case ScriptLine::Close:
        inputLog().closeRequest(f);
        if (!input().close()) quit_ = true;
        break;
      case ScriptLine::Pad:
        inputLog().pad(f, l.name);
        input().pad({l.name});
        break;
      case ScriptLine::Suspend:
      case ScriptLine::Resume: break;  // handled before the frame (lifecycleDue)
    }
  }
  // The queue only grows at its end: drop what has been handed once it is most of it, so
  // live input (a player's, a bot's) keeps within the storage reserved at the start.
  if (next_ > 256 && 2 * next_ >= queue_.size()) {
    queue_.erase(queue_.begin(), queue_.begin() + long(next_));
    next_ = 0;
  }
}

void App::suspendApp(bool suspend) {
  if (clock().suspended() == suspend) return;
  inputLog().lifecycle(clock().frame() + 1, suspend);
  if (suspend) clock().suspend();
  else clock().resume();
}

// Scripted suspends and resumes happen between frames, before the frame they name.
bool App::lifecycleDue(long f) {
  if (lifecycleLines_ == 0) return false;  // the usual case: nothing to look for
  bool resumeAhead = false;
  for (size_t i = next_; i < queue_.size();) {
    ScriptLine& l = queue_[i];
    bool lifecycle = l.kind == ScriptLine::Suspend || l.kind == ScriptLine::Resume;
    if (lifecycle && l.frame <= f) {
      suspendApp(l.kind == ScriptLine::Suspend);
      queue_.erase(queue_.begin() + long(i));
      --lifecycleLines_;
      continue;
    }
    if (l.kind == ScriptLine::Resume) resumeAhead = true;
    ++i;
  }
  return resumeAhead;
}

bool App::frame() {
  if (!open_) return false;
  if (!opts_.headless) pollWindow();
  bool resumeAhead = lifecycleDue(clock().frame() + 1);
  // Headless, a suspend lasts until a scripted resume; without one the run is over.
  if (clock().suspended()) return !quit_ && (!opts_.headless || resumeAhead);
  long f = clock().frame() + 1;
  clock().advance([this](const FrameEvent& e) { dispatchInput(e.frame); });
  outputsFor(f);
  if (quit_) return false;
  if (opts_.headless) {
    if (opts_.frames) return f < *opts_.frames;
    if (!opts_.script.empty() || !opts_.replay.empty()) return f < lastScriptFrame_;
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
  finishRecording();
  if (renderer().window()) {
    rememberPlacement();
    savePlacement();
  }
  closeControllers();
  events().tap = nullptr;
  scenes().reset();
  clock().reset();
  stage().reset();
  Text::clearFontCache();
  renderer().close();
  Texture::clearCache();
  events().close();
  removeReplayDocuments();
  open_ = false;
}

// ---------------------------------------------------------------------------------------
// Recording and replay.

bool App::startRecording() {
  Recording r;
  r.seed = opts_.seed.value_or(0);
  r.screenWidth = opts_.screenWidth;
  r.screenHeight = opts_.screenHeight;
  for (auto& [name, value] : opts_.game) r.options.push_back({name, value});
  // The documents folder as it is now: a replay starts from the same profile.
  std::error_code ec;
  std::vector<std::filesystem::path> names;
  for (auto& e : std::filesystem::directory_iterator(paths().documents, ec))
    if (e.is_regular_file(ec) && files::isPlainName(e.path().filename().string()) &&
        e.path().filename().string()[0] != '.' && e.file_size(ec) <= 64 * 1024)
      names.push_back(e.path());
  std::sort(names.begin(), names.end());
  if (names.size() > 64) names.resize(64);
  for (auto& p : names) {
    std::string text, err;
    if (readTextFile(p.string(), "the document", text, err)) r.files.push_back({p.filename().string(), text});
  }
  record_ = std::fopen(opts_.record.c_str(), "wb");
  if (!record_) {
    std::cerr << "cannot write the recording " << opts_.record << "\n";
    return false;
  }
  recordSum_ = kFnvOffset;
  auto write = [this](const std::string& text) {
    if (!record_) return;
    std::fputs(text.c_str(), record_);
    std::fflush(record_);
    recordSum_ = fnv1a(recordSum_, text);
  };
  write(recordingHeader(r));
  inputLog().sink = [write](const std::string& line) { write(line + "\n"); };
  return true;
}

void App::finishRecording() {
  if (!record_) return;
  inputLog().sink = nullptr;
  std::string last = std::to_string(std::max(1L, clock().frame())) + " quit\n";
  std::fputs(last.c_str(), record_);
  recordSum_ = fnv1a(recordSum_, last);
  std::fputs(recordingTrailer(recordSum_, hashed_, hash_).c_str(), record_);
  bool ok = std::fclose(record_) == 0;
  record_ = nullptr;
  (events().writesToStdout() ? std::cerr : std::cout)
      << (ok ? "recorded " : "could not finish the recording ") << opts_.record << ": " << clock().frame()
      << " frames, " << hashed_ << " events, hash " << hex64(hash_) << std::endl;
}

bool App::loadReplay() {
  std::string text, err;
  if (!readTextFile(opts_.replay, "the recording", text, err)) {
    std::cerr << err << "\n";
    return false;
  }
  auto r = parseRecording(text, &err);
  if (!r) {
    std::cerr << "cannot replay " << opts_.replay << ": " << err << "\n";
    return false;
  }
  for (auto& [name, value] : r->options) {
    auto g = gameOptions().find(name);
    std::string bad = g == gameOptions().end() ? "this game has no such option"
                      : g->second.check ? g->second.check(value)
                                        : "";
    if (!bad.empty()) {
      std::cerr << "cannot replay " << opts_.replay << ": its option " << name << " " << value << ": " << bad << "\n";
      return false;
    }
    opts_.game[name] = value;
  }
  opts_.seed = r->seed;
  opts_.screenWidth = r->screenWidth;
  opts_.screenHeight = r->screenHeight;
  opts_.frames.reset();
  if (opts_.documents.empty()) {
    // A fresh folder holding the profile the recording started from; gone at the end.
    std::string tmpl = (std::filesystem::temp_directory_path() / "brawlorix-replay-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::cerr << "cannot make a folder for the replay's documents\n";
      return false;
    }
    replayDocuments_ = tmpl;
    opts_.documents = tmpl;
    for (auto& [name, body] : r->files) std::ofstream(std::filesystem::path(tmpl) / name, std::ios::binary) << body;
  }
  replay_ = std::move(*r);
  return true;
}

void App::removeReplayDocuments() {
  if (replayDocuments_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(replayDocuments_, ec);
  replayDocuments_.clear();
}

int App::finishSession(int rc) {
  finishRecording();
  if (opts_.replay.empty()) return rc;
  auto& out = events().writesToStdout() ? std::cerr : std::cout;
  out << "replay: " << clock().frame() << " frames, " << hashed_ << " events, hash " << hex64(hash_);
  if (replay_.hasEventHash && (replay_.events != hashed_ || replay_.eventHash != hash_)) {
    out << " (the recording gave " << replay_.events << " events, hash " << hex64(replay_.eventHash)
        << ": they differ)" << std::endl;
    return rc == 0 ? 3 : rc;
  }
  out << (replay_.hasEventHash ? " (as recorded)" : "") << std::endl;
  return rc;
}

namespace {
struct Required {
  std::vector<std::string> files;
  std::string howToMake;
};
Required& required() {
  static Required r;
  return r;
}
}  // namespace

void requireResources(std::vector<std::string> files, std::string howToMake) {
  required() = {std::move(files), std::move(howToMake)};
}

static bool resourcesPresent(const Options& o, const char* argv0) {
  std::string dir = o.resources.empty() ? defaultResourceDir(argv0) : o.resources;
  for (auto& f : required().files) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::path(dir) / f, ec)) continue;
    std::cerr << "brawlorix: the game's resources are missing: " << std::filesystem::absolute(dir, ec).string()
              << " has no " << f << ". " << required().howToMake << "\n";
    return false;
  }
  return true;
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
  events().keep = false;  // the game keeps no events in memory: they go to --events or nowhere
  if (!resourcesPresent(*o, argc > 0 ? argv[0] : nullptr)) return 1;
  if (!app().init(*o, argc > 0 ? argv[0] : nullptr)) return 1;
  if (start) start();
  int rc = app().finishSession(app().runLoop());
  if (finish) finish();
  app().shutdown();
  return rc;
}

}  // namespace eng
