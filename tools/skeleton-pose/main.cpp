// skeleton-pose FILE --scale S [--skin NAME] --script SCRIPT.json
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "PoseScript.h"

namespace {
int usage() {
  std::fprintf(stderr, "usage: skeleton-pose FILE --scale S [--skin NAME] --script SCRIPT.json\n");
  // Exit code 2 marks a bad command line; an unreadable or invalid script and a failed run give 1.
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string file, scriptPath;
  std::optional<std::string> skin;
  float scale = 1;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop won't read a value as an option;
    // null when the option came last.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--scale") {
      const char* v = value();
      char* end = nullptr;
      // The comma stores the number first, then tests that the whole text was used: "0.5" passes,
      // "0.5x" stops at the x and is refused.
      if (!v || (scale = std::strtof(v, &end), *end != '\0')) return usage();
    } else if (arg == "--skin") {
      const char* v = value();
      if (!v) return usage();
      skin = v;
    } else if (arg == "--script") {
      const char* v = value();
      if (!v) return usage();
      scriptPath = v;
    } else if (file.empty() && arg.rfind("--", 0) != 0) {
      file = arg;
    } else {
      return usage();
    }
  }
  if (file.empty() || scriptPath.empty()) return usage();
  std::ifstream in(scriptPath);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", scriptPath.c_str());
    return 1;
  }
  // With exceptions off, bad JSON comes back as a discarded value.
  nlohmann::json script = nlohmann::json::parse(in, nullptr, false);
  if (script.is_discarded()) {
    std::fprintf(stderr, "%s: not valid JSON\n", scriptPath.c_str());
    return 1;
  }
  skel::PoseRun run = skel::runPoseScript(file, scale, skin, script,
                                          [](const std::string& line) { std::cerr << line << '\n'; });
  // Dumps are printed before the error is looked at, so those made before a failure still come
  // out.
  for (const auto& line : run.dumps) std::cout << line << '\n';
  if (!run.error.empty()) {
    std::fprintf(stderr, "%s\n", run.error.c_str());
    return 1;
  }
  return 0;
}
