#pragma once
// Small helpers shared by the skeleton tests: writing hand-made skeleton files and running
// pose scripts on them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PoseScript.h"
#include "../Scratch.h"

namespace skeltest {

// BRAWLORIX_SPINE_EXAMPLES overrides where the examples are looked for (an empty folder
// shows how the suite runs without them).
inline std::string examples() {
  const char* env = std::getenv("BRAWLORIX_SPINE_EXAMPLES");
  return env ? env : SPINE_EXAMPLES_DIR;
}
inline bool haveExamples() { return std::filesystem::exists(examples() + "/spineboy-pro.json"); }
// The example exports beside the repository are optional: tests that read them skip without.
#define SKIP_WITHOUT_EXAMPLES() \
  if (!skeltest::haveExamples()) GTEST_SKIP() << skeltest::examples() << " is absent (the examples are optional)"
inline std::string example(const std::string& name) { return examples() + "/" + name + ".json"; }

// Writes `text` to a file of the test's temporary folder and returns its path.
inline std::string writeFile(const std::string& name, const std::string& text) {
  auto dir = testscratch::root() / ("brawlorix-skeleton-tests-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = (dir / name).string();
  std::ofstream(path) << text;
  return path;
}

// Runs a pose script on a skeleton given as JSON text; returns the parsed dumps.
inline std::vector<nlohmann::json> pose(const std::string& skeleton, const nlohmann::json& script,
                                        float scale = 1, std::optional<std::string> skin = {}) {
  std::string file = writeFile(::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                   std::string(".json"), skeleton);
  skel::PoseRun run = skel::runPoseScript(file, scale, skin, script);
  EXPECT_EQ(run.error, "");
  std::vector<nlohmann::json> out;
  for (const auto& line : run.dumps) out.push_back(nlohmann::json::parse(line));
  return out;
}

inline const nlohmann::json& bone(const nlohmann::json& dump, const std::string& name) {
  for (const auto& b : dump["bones"])
    if (b["name"] == name) return b;
  ADD_FAILURE() << "no bone " << name;
  static nlohmann::json none = {{"worldX", 0}, {"worldY", 0}, {"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}};
  return none;
}

inline const nlohmann::json& slot(const nlohmann::json& dump, const std::string& name) {
  for (const auto& s : dump["slots"])
    if (s["name"] == name) return s;
  ADD_FAILURE() << "no slot " << name;
  static nlohmann::json none = {{"attachment", nullptr}, {"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}};
  return none;
}

// Expects a bone's world position and matrix.
inline void expectBone(const nlohmann::json& b, double x, double y, double a, double bb, double c, double d,
                       double tol = 1e-5) {
  EXPECT_NEAR(b["worldX"].get<double>(), x, tol) << b.dump();
  EXPECT_NEAR(b["worldY"].get<double>(), y, tol) << b.dump();
  EXPECT_NEAR(b["a"].get<double>(), a, tol) << b.dump();
  EXPECT_NEAR(b["b"].get<double>(), bb, tol) << b.dump();
  EXPECT_NEAR(b["c"].get<double>(), c, tol) << b.dump();
  EXPECT_NEAR(b["d"].get<double>(), d, tol) << b.dump();
}

}  // namespace skeltest
