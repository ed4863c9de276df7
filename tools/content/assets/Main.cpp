// gen-assets: writes the interface sheets, pictures, sounds and font of the game.
//
//   gen-assets <resources> [--preview out.png]
//
// Deterministic: the same sources always write the same files; files whose
// content is unchanged are left untouched.
#include "Audio.h"
#include "Font.h"
#include "Interface.h"
#include "Pictures.h"
#include "Preview.h"
#include "common/Sheet.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: gen-assets <resources> [--preview out.png]\n";
    return 2;
  }
  const std::string root = argv[1];
  std::string preview;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--preview" && i + 1 < argc) preview = argv[++i];
    else {
      std::cerr << "gen-assets: unknown argument " << a << "\n";
      return 2;
    }
  }
  try {
    for (const char* dir : {"audio", "fonts", "images/backgrounds", "images/particles"})
      std::filesystem::create_directories(root + "/" + dir);
    // Independent outputs, written side by side; each is deterministic on its own.
    std::vector<std::function<void()>> jobs = assets::pictureJobs(root);
    jobs.push_back([&] { assets::writeSheets(root); });
    jobs.push_back([&] { assets::writeSounds(root); });
    jobs.push_back([&] {
      content::writeFileIfChanged(root + "/fonts/ArcadeClassic.ttf", assets::buildFont("ArcadeClassic"));
      content::writeFileIfChanged(root + "/fonts/LICENSE", assets::fontLicence("ArcadeClassic"));
    });
    std::vector<std::future<void>> running;
    for (auto& job : jobs) running.push_back(std::async(std::launch::async, job));
    for (auto& r : running) r.get();  // rethrows the first failure
    if (!preview.empty()) assets::writePreview(root, preview);
  } catch (const std::exception& e) {
    std::cerr << "gen-assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
