#pragma once
// A headless app for one test: a fresh engine on the virtual clock, a scratch folder for
// documents and generated images.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/EventLog.h"
#include "../../Scratch.h"

namespace coretest {

inline std::filesystem::path scratch(const std::string& name) {
  auto dir = testscratch::root() / ("brawlorix-core-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

struct Headless : ::testing::Test {
  std::filesystem::path dir;
  eng::Options opts;
  void SetUp() override {
    dir = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    opts.headless = true;
    opts.documents = (dir / "docs").string();
    opts.resources = (dir / "res").string();
    opts.screenWidth = 320;
    opts.screenHeight = 480;
    opts.seed = 7;
    std::filesystem::create_directories(opts.resources);
  }
  void start() { ASSERT_TRUE(eng::app().init(opts)); }
  void TearDown() override {
    eng::app().shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void step(int n) {
    for (int i = 0; i < n; ++i) eng::app().frame();
  }
};

}  // namespace coretest
