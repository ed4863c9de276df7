/*
 * Supplies an empty directory per process and name, and parses files of one JSON value per line,
 * for tests that start the game through runGame.
 */
#pragma once
// The real executable, run as a player's command line would run it.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "../../RunGame.h"
#include "../../Scratch.h"

namespace desk {

using testexe::Run;
using testexe::runGame;

// A second call with the same name in one process wipes what the first left; the pid keeps
// parallel processes apart.
inline std::filesystem::path scratch(const std::string& name) {
  auto dir = testscratch::root() / ("brawlorix-desk-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A file that can't be opened gives an empty vector; a malformed line throws.
inline std::vector<nlohmann::json> readEvents(const std::filesystem::path& p) {
  std::vector<nlohmann::json> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

}  // namespace desk
