#pragma once
// The one way tests start the real game: headless, in a documents folder of their own, with
// the test build's resources; start-up runs as at every launch and (unless told otherwise)
// enters the game scene. Frames then go by on the virtual clock.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/App.h"
#include "game/Launch.h"
#include "game/scenes/Level1.h"
#include "game/startup.h"
#include "../Scratch.h"

namespace gametest {

namespace fs = std::filesystem;

// An empty folder of its own for each call.
inline fs::path freshDocuments(const std::string& tag) {
  static int n = 0;
  fs::path p = testscratch::root() /
               ("brawlorix-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

inline std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct LaunchOptions {
  fs::path documents;
  int screenW = 1080, screenH = 1920;
  uint64_t seed = 42;
  startup::Options start;  // the house ads' behaviour
  bool scene = true;       // define the scenes, so start-up enters the game scene
  bool startup = true;     // run start-up at all (false: the engine alone)
};

// Init the engine and run start-up. False when the engine cannot start.
inline bool launch(const LaunchOptions& l) {
  eng::Options o;
  o.headless = true;
  o.documents = l.documents.string();
  o.resources = BRAWLORIX_TEST_RESOURCES;
  o.screenWidth = l.screenW;
  o.screenHeight = l.screenH;
  o.seed = l.seed;
  return game::launch(o, {.services = l.start, .scenes = l.scene, .startup = l.startup});
}

inline void shutdown() { game::shutdown(); }

inline void frames(int n) {
  for (int i = 0; i < n; ++i) eng::app().frame();
}

// The game scene when it is the current one.
inline level1::Level1* currentScene() { return dynamic_cast<level1::Level1*>(eng::scenes().current()); }

}  // namespace gametest
