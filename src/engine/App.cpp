// The session's face: init and shutdown, one frame, the loop, and the command line's run.
#include "App.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <nlohmann/json.hpp>

#include "Display.h"
#include "FrameCore.h"
#include "RecordingTools.h"
#include "WindowHost.h"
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

// Built on first use, so it does not depend on the order in which static objects of different
// source files are constructed.
Renderer& renderer() {
  static Renderer r;
  return r;
}

namespace {
volatile std::sig_atomic_t terminateRequested = 0;
}
void onTerminate(int sig) { terminateRequested = sig; }
bool terminateRequested_() { return terminateRequested != 0; }
int terminateSignal_() { return static_cast<int>(terminateRequested); }


App& app() {
  static App a;
  return a;
}

App::App()
    : core_(std::make_unique<FrameCore>()),
      tools_(std::make_unique<RecordingTools>()),
      window_(std::make_unique<WindowHost>(*core_, *tools_)) {}
App::~App() = default;

bool App::init(const Options& given, const char* argv0) {
  opts_ = given;
  if (!tools_->prepare(opts_)) return false;
  core_->reset();
  window_->reset(opts_);
  const bool keepScreen = resetEngine();
  tools_->hashEvents();
  if (!startSdl() || !openSession(argv0) || !openScreen(keepScreen)) return false;
  // Physics steps as an engine system; audio and physics follow the app's suspend and resume.
  installServices();
  static bool pauseHooked = false;
  if (!pauseHooked) {
    pauseHooked = true;
    clock().onPause([](bool paused) { paused ? audio().hold() : audio().release(); });
  }
  window_->opened();
  hearSignals();
  if (!loadScript()) return false;
  if (!opts_.record.empty() && !tools_->startRecording()) return false;
  open_ = true;
  return true;
}

// A window, a replay (its documents folder is a temporary one) and a recording end cleanly
// on SIGINT and SIGTERM.
void App::hearSignals() {
  if (opts_.headless && !tools_->ownsDocuments() && opts_.record.empty()) return;
  std::signal(SIGINT, onTerminate);
  std::signal(SIGTERM, onTerminate);
#ifndef __EMSCRIPTEN__
  // A process forked from the game (the message box of an alert is one) ends on these
  // signals as any program does, instead of inheriting the game's handler.
  static bool atfork = [] {
    return pthread_atfork(nullptr, nullptr, [] {
             std::signal(SIGINT, SIG_DFL);
             std::signal(SIGTERM, SIG_DFL);
           }) == 0;
  }();
  (void)atfork;
#endif
}

// Start from nothing: a test process runs many apps one after another.
bool App::resetEngine() {
  const Options& o = opts_;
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
  return keepScreen;
}

bool App::startSdl() {
  setHeadless(opts_.headless);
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
  if (!opts_.headless &&
      SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_GAMECONTROLLER) != 0) {
    std::cerr << "SDL: " << SDL_GetError() << "\n";
    return false;
  }
  return true;
}

// The event log, the folders, the seed, the preferences, the screen's size and the input.
bool App::openSession(const char* argv0) {
  const Options& o = opts_;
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
  return true;
}

bool App::openScreen(bool keepScreen) {
  if (keepScreen) return true;
  if (opts_.headless) return renderer().openHeadless(opts_.screenWidth, opts_.screenHeight);
  // Made at its size from the start; the window host then puts it in its place.
  WindowPlacement first = window_->firstPlacement();
  return renderer().openWindow("Brawlorix", std::max(1, first.width), std::max(1, first.height));
}

// The input of a replay, or headless the --script file.
bool App::loadScript() {
  std::string text;
  if (!tools_->replayScript().empty()) {
    text = tools_->replayScript();
  } else if (opts_.headless && !opts_.script.empty()) {
    std::string err;
    if (!readTextFile(opts_.script, "the script", text, err)) {
      std::cerr << err << "\n";
      return false;
    }
  }
  return text.empty() || core_->loadScript(text, opts_.script);
}

bool readTextFile(const std::string& path, const std::string& what, std::string& text, std::string& error,
                  size_t maxBytes) {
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
  // Read in pieces, never more than the limit (a device or a sparse file has no end).
  std::string out;
  char buf[64 * 1024];
  while (in) {
    in.read(buf, sizeof buf);
    out.append(buf, static_cast<size_t>(in.gcount()));
    if (out.size() > maxBytes) {
      error = "cannot read " + what + " " + path + ": it is larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
  }
  if (in.bad()) {
    error = "cannot read " + what + " " + path;
    return false;
  }
  text = std::move(out);
  return true;
}

void App::queueTouch(long frame, TouchPhase phase, double x, double y, long id) {
  core_->queueTouch(frame, phase, x, y, id);
}
void App::queueInput(ScriptLine l) { core_->queueInput(std::move(l)); }
// A page is left by its tab, never by a key: in the browser the game never asks to end.
#ifdef __EMSCRIPTEN__
void App::quit() {}
#else
void App::quit() { core_->quit(); }
#endif
long App::lastInputFrame() const { return core_->lastInputFrame(); }
bool App::hasTouchScreen() const {
#ifdef __EMSCRIPTEN__
  // A page knows before the first touch: its main pointer is a finger.
  if (EM_ASM_INT({ return window.matchMedia && window.matchMedia('(pointer: coarse)').matches ? 1 : 0; })) return true;
#endif
  return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetNumTouchDevices() > 0;
}
uint64_t App::eventHash() const { return tools_->eventHash(); }
long App::hashedEvents() const { return tools_->hashedEvents(); }
nlohmann::json App::dumpTree() const { return tools_->dumpTree(); }
bool App::screenshot(const std::string& file) { return tools_->screenshot(file); }
int App::finishSession(int rc) { return tools_->finishSession(rc); }
void App::toggleFullscreen() { window_->toggleFullscreen(); }
bool App::isFullscreen() const { return window_->isFullscreen(); }
bool App::windowTick() { return window_->tick(*this); }

bool App::frame() {
  if (!open_) return false;
  if (!opts_.headless) window_->poll();
  bool resumeAhead = core_->lifecycleDue(clock().frame() + 1);
  // Headless, a suspend lasts until a scripted resume; without one the run is over.
  if (clock().suspended()) return !core_->quitting() && (!opts_.headless || resumeAhead);
  long f = core_->step();
  tools_->outputsFor(f);
  if (core_->quitting()) return false;
  return !opts_.headless || headlessGoesOn(f);
}

// Headless, a run lasts its --frames, or its script (or replay), or ten seconds.
bool App::headlessGoesOn(long f) const {
  if (opts_.frames) return f < *opts_.frames;
  if (!opts_.script.empty() || !opts_.replay.empty()) return f < core_->lastScriptFrame();
  return f < 600;
}

int App::runLoop() {
  if (!open_) return 1;
  if (!opts_.headless) return window_->run(*this);
  while (frame()) {
    if (terminateRequested_()) return 128 + terminateSignal_();
  }
  return 0;
}

void App::shutdown() {
  tools_->finishRecording();
  window_->close();
  events().tap = nullptr;
  scenes().reset();
  clock().reset();
  stage().reset();
  Text::clearFontCache();
  renderer().close();
  Texture::clearCache();
  events().close();
  tools_->removeReplayDocuments();
  open_ = false;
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
  // Replaces the earlier list. It has to be called before run(), which checks the files ahead of
  // init(); with no list the check passes.
  required() = {std::move(files), std::move(howToMake)};
}

static bool resourcesPresent(const Options& o, const char* argv0) {
  std::string dir = o.resources.empty() ? defaultResourceDir(argv0) : o.resources;
  for (auto& f : required().files) {
    std::error_code ec;
    // A picture counts in any of its densities: a page ships only the one its screen uses.
    if (std::filesystem::is_regular_file(std::filesystem::path(dir) / f, ec) ||
        std::filesystem::is_regular_file(std::filesystem::path(dir) / variantName(f, "@2x"), ec))
      continue;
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
                 "                 [--screenshot F:FILE]... [--dump F:FILE]...\n"
                 "                 [--record FILE | --replay FILE]\n";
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
