#pragma once
// The app: command line, the frame loop (window or headless), the scripted input and the
// outputs of the headless harness (event log, screenshots, display dumps).
//
//   brawlorix [--headless] [--frames N] [--seed N] [--screen WxH] [--documents DIR]
//             [--resources DIR] [--script FILE] [--events FILE|-] [--screenshot F:FILE]...
//             [--dump F:FILE]...
//
// The game's entry passes its start-up (which defines scenes and enters the first) to run():
//   int main(int argc, char** argv) { return eng::run(argc, argv, [] { startGame(); }); }
// Tests drive the same loop step by step through App.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Events.h"
#include "Preferences.h"
#include "Recording.h"

namespace eng {

struct ScriptLine {
  long frame = 0;
  enum Kind { Touch, Quit, Key, Pad, Suspend, Resume, Close } kind = Touch;
  TouchPhase phase = TouchPhase::Began;
  double x = 0, y = 0;
  long id = 0;        // touch: the finger (0: the mouse or the script)
  bool down = false;  // key: pressed (true) or released
  std::string name;   // key: its name ("left", "space", "f"); pad: the button ("a", "start")
};
// The highest frame a script may name (about 190 days at 60 fps); later ones are refused.
inline constexpr long kMaxScriptFrame = 1000000000;
// Parse a script (one command a line, '#' comments):
//   F touch began|moved|ended|cancelled X Y [ID]   F tap X Y   F swipe X0 Y0 X1 Y1
//   F key down|up NAME   F pad BUTTON   F suspend   F resume   F close   F quit
// (close: the window's close button, which the game may answer; quit: the run ends.)
// The compound commands (tap, swipe) come out as their touches. Bad lines are reported in
// `errors` (line number: why: text) and skipped.
std::vector<ScriptLine> parseScript(const std::string& text, std::vector<std::string>* errors = nullptr);

struct Options {
  bool headless = false;
  std::optional<long> frames;
  std::optional<uint64_t> seed;
  int screenWidth = 1080, screenHeight = 1920;
  std::string documents, resources;
  std::string script;  // file
  std::string events;  // file or "-"
  std::string record;  // file: what is played is recorded there as it is played
  std::string replay;  // file: a recording played back
  std::vector<std::pair<long, std::string>> screenshots, dumps;
  // Options the game added with addGameOption, by name ("--ads" -> "loaded"; flags "1").
  std::map<std::string, std::string> game;
  // Keep what the last app of this process loaded (the pictures' sizes and pixels, the fonts,
  // a headless screen of the same size): a process that starts app after app on the same
  // files, as the leaderboard's replays do, reads them once. Everything else starts afresh.
  bool keepLoaded = false;
};

// A command-line option of the game's own, taking one value. `check` returns an error text
// for a bad value ("" when it is fine); `usage` is shown by --help.
void addGameOption(const std::string& name, std::string usage,
                   std::function<std::string(const std::string&)> check = {});
// A command-line switch of the game's own, taking no value ("--demo"): "1" in Options::game.
void addGameFlag(const std::string& name, std::string usage);
// Files the game cannot run without, relative to the resource folder. When one is missing,
// run() stops before opening anything, with one message naming the folder and `howToMake`.
void requireResources(std::vector<std::string> files, std::string howToMake);
// Events of this type stay out of a recording's event hash (what they say depends on the
// network, not on the run).
void keepOutOfEventHash(const std::string& type);
// Documents a recording never copies (a secret, or files the run does not read).
void keepOutOfRecordings(const std::string& documentName);
// Parse the command line; on an error returns nullopt and sets `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error);

class FrameCore;
class RecordingTools;
class WindowHost;

// The face of the three parts a session is made of: the frame core (the input queue and the
// clock's steps, FrameCore.h), the recording tools (record, replay, the event hash, dumps and
// screenshots, RecordingTools.h) and the window host (placement, controllers, fullscreen,
// the real-time loop, WindowHost.h). Headless there is no window to host.
class App {
 public:
  App();
  ~App();
  // Reset the engine (clock, schedulers, stage, scenes, caches, event log), apply the options
  // (paths, seed, display, event log) and open the renderer. Returns false on failure.
  bool init(const Options& o, const char* argv0 = nullptr);
  // Run one frame: input, clock, outputs. Returns false once the run should end.
  bool frame();
  // Run to the end (headless: as fast as possible; window: paced at 60 fps).
  int runLoop();
  // One pass of the window loop: events, the simulated frames now due on the real clock
  // (at most 8), one drawn frame. Returns false once the game should end. A host that owns
  // the loop (a browser) calls this once per display frame.
  bool windowTick();
  void shutdown();
  // After the loop: closes a recording, and for a replay prints the event log's hash and
  // whether it is the recorded one. Returns the exit code (3: a replay that differs).
  int finishSession(int rc);

  // Scripted or test input for a coming frame (content coordinates). Everything queued is
  // handed to the game at the start of its frame, in queue order, and recorded in inputLog().
  void queueTouch(long frame, TouchPhase phase, double x, double y, long id = 0);
  void queueInput(ScriptLine line);
  // The game asks to end (a last Escape on the title). A page is left by its tab, never by a key.
  void quit();
  // In a window, how many simulated frames go by per frame of real time (1, or more to watch
  // a recorded run faster); headless frames run as fast as they can whatever it is.
  void setSpeed(int framesPerFrame) { speed_ = framesPerFrame < 1 ? 1 : framesPerFrame; }
  int speed() const { return speed_; }
  // The frame at which the game was last handed any input (touch, key, pad, close), or 0.
  long lastInputFrame() const;
  // Whether the player has a touch screen (known once it was touched, in a page).
  bool hasTouchScreen() const;
  const Options& options() const { return opts_; }

  // The window (no-ops headless): F11 and Alt+Enter toggle desktop fullscreen, letterboxed;
  // F12 saves a picture of the window in the documents folder.
  void toggleFullscreen();
  bool isFullscreen() const;

  // A running hash of the event log (FNV-1a, 64 bits, over every line but "console" ones),
  // kept while recording or replaying; the app prints it at the end.
  uint64_t eventHash() const;
  long hashedEvents() const;

  // The display tree as JSON, as --dump writes it.
  nlohmann::json dumpTree() const;
  bool screenshot(const std::string& file);

 private:
  bool resetEngine();  // true: the headless screen of the last app is kept
  bool startSdl();
  void hearSignals();
  bool openSession(const char* argv0);
  bool openScreen(bool keepScreen);
  bool loadScript();
  bool headlessGoesOn(long frame) const;
  Options opts_;
  int speed_ = 1;
  bool open_ = false;
  bool sdlUp_ = false;
  std::unique_ptr<FrameCore> core_;
  std::unique_ptr<RecordingTools> tools_;
  std::unique_ptr<WindowHost> window_;
};
App& app();

// SIGINT or SIGTERM arrived in a window: the app ends at its next tick.
void onTerminate(int);
bool terminateRequested_();
int terminateSignal_();

// The whole text of a file; false with a sentence in `error` when it cannot be read (a
// directory, say).
bool readTextFile(const std::string& path, const std::string& what, std::string& text, std::string& error,
                  size_t maxBytes = 64 * 1024 * 1024);

// Parse arguments, init, call start(), run, shut down. Returns the process exit code.
// `finish` runs after the loop, before the engine shuts down (the game releases what it holds).
int run(int argc, char** argv, std::function<void()> start, std::function<void()> finish = {});

}  // namespace eng
