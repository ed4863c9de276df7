#pragma once
// A launch of the real game without the game scene: start-up runs as it does at every
// launch, then frames go by on the virtual clock.
#include <nlohmann/json.hpp>

#include "GameLaunch.h"
#include "engine/EventLog.h"

namespace fs = std::filesystem;
using gametest::freshDocuments;
using gametest::readText;
using gametest::writeText;

struct Launch {
  fs::path docs;
  explicit Launch(fs::path documents, int screenW = 1080, int screenH = 1920, startup::Options so = {})
      : docs(std::move(documents)) {
    ok = gametest::launch({.documents = docs, .screenW = screenW, .screenH = screenH, .start = so, .scene = false});
  }
  ~Launch() { gametest::shutdown(); }
  void frames(int n) { gametest::frames(n); }
  std::vector<nlohmann::json> writes() const { return eng::events().ofType("write"); }
  nlohmann::json json(const std::string& file) const { return nlohmann::json::parse(readText(docs / file)); }
  std::string text(const std::string& file) const { return readText(docs / file); }
  bool ok = false;
};
