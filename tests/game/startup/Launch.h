#pragma once
// A launch of the real game, headless, with its own documents folder: start-up runs as it
// does at every launch, then frames go by on the virtual clock.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/App.h"
#include "engine/EventLog.h"
#include "game/startup.h"

namespace fs = std::filesystem;

inline fs::path freshDocuments(const std::string& tag) {
  static int n = 0;
  fs::path p = fs::temp_directory_path() /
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

inline void writeText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

struct Launch {
  fs::path docs;
  explicit Launch(fs::path documents, int screenW = 1080, int screenH = 1920,
                  startup::Options so = {}) : docs(std::move(documents)) {
    eng::Options o;
    o.headless = true;
    o.documents = docs.string();
    o.resources = BRAWLORIX_TEST_RESOURCES;
    o.screenWidth = screenW;
    o.screenHeight = screenH;
    o.seed = 42;
    ok = eng::app().init(o);
    if (ok) startup::run(so);
  }
  ~Launch() {
    startup::shutdown();
    eng::app().shutdown();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) eng::app().frame();
  }
  std::vector<nlohmann::json> writes() const { return eng::events().ofType("write"); }
  nlohmann::json json(const std::string& file) const { return nlohmann::json::parse(readText(docs / file)); }
  std::string text(const std::string& file) const { return readText(docs / file); }
  bool ok = false;
};
