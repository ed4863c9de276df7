#pragma once
// The real game, headless, in a fresh documents folder: start-up runs as at every launch and
// enters the game scene; touches go in through the harness's input queue, one per frame.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GameLaunch.h"
#include "engine/App.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "game/helpers/Dir.h"
#include "game/scenes/Level1.h"
#include "game/startup.h"

// Directions print by name in test messages.
inline std::ostream& operator<<(std::ostream& o, Dir d) { return o << dir::name(d); }

namespace scenetest {

namespace fs = std::filesystem;

using gametest::readText;

struct Game : ::testing::Test {
  fs::path docs;
  std::map<std::string, std::string> preset;  // documents written before the launch
  int screenW = 1080, screenH = 1920;
  startup::Options startOptions;  // the house ads' behaviour for this launch
  double W = 0, H = 0;

  void SetUp() override { docs = gametest::freshDocuments("scenes"); }
  void TearDown() override {
    gametest::shutdown();
    std::error_code ec;
    fs::remove_all(docs, ec);
  }

  // Start the app: the preset files, then start-up, which enters the game scene.
  void launch() {
    for (auto& [file, text] : preset) gametest::writeText(docs / file, text);
    ASSERT_TRUE(gametest::launch({.documents = docs, .screenW = screenW, .screenH = screenH, .start = startOptions}));
    W = eng::contentWidth();
    H = eng::contentHeight();
  }

  void frames(int n) { gametest::frames(n); }
  // One touch, delivered in the next frame.
  void touch(eng::TouchPhase phase, double x, double y) {
    eng::app().queueTouch(eng::clock().frame() + 1, phase, x, y);
    frames(1);
  }
  // A finger down and up on a point (two frames).
  void tap(double x, double y) {
    touch(eng::TouchPhase::Began, x, y);
    touch(eng::TouchPhase::Ended, x, y);
  }

  level1::Level1& scene() {
    auto* s = gametest::currentScene();
    if (!s) throw std::runtime_error("the game scene is not current");
    return *s;
  }
  nlohmann::json state() { return eng::app().dumpTree()["state"]; }

  // The dumped object of that name (depth first), or null.
  nlohmann::json find(const std::string& name) {
    nlohmann::json tree = eng::app().dumpTree()["objects"];
    return findIn(tree, name);
  }
  static nlohmann::json findIn(const nlohmann::json& list, const std::string& name) {
    for (auto& o : list) {
      if (o.value("name", "") == name) return o;
      if (o.contains("children")) {
        auto r = findIn(o["children"], name);
        if (!r.is_null()) return r;
      }
    }
    return nullptr;
  }

  std::vector<nlohmann::json> ofType(const char* type) { return eng::events().ofType(type); }
  std::vector<nlohmann::json> writesOf(const std::string& file) {
    std::vector<nlohmann::json> out;
    for (auto& w : ofType("write"))
      if (w["file"] == file) out.push_back(w);
    return out;
  }
  std::string doc(const std::string& file) { return readText(docs / file); }
  nlohmann::json docJson(const std::string& file) { return nlohmann::json::parse(doc(file)); }
};

}  // namespace scenetest
