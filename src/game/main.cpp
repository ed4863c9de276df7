// Brawlorix: the entry. The engine parses the command line (window or headless harness);
// the start-up then builds the long-lived figures, starts the services and enters the game.
#include <string>

#include "engine/App.h"
#include "engine/Display.h"
#include "game/scenes/Demo.h"
#include "game/Launch.h"

int main(int argc, char** argv) {
  eng::addGameOption("--ads", "loaded|unloaded (whether the house rewarded video is ready)",
                     [](const std::string& v) { return v == "loaded" || v == "unloaded" ? "" : "needs loaded or unloaded"; });
  eng::addGameOption("--ad-frames", "N (headless: frames a shown ad stays up; default 300)", [](const std::string& v) {
    try {
      size_t used = 0;
      long n = std::stol(v, &used);
      return used == v.size() && n >= 1 ? "" : "needs a positive number";
    } catch (...) {
      return "needs a positive number";
    }
  });
  eng::addGameFlag("--demo", "(a bot plays demo runs; any input returns to the title)");
  eng::addGameOption("--attract", "SECONDS (idle time on the title before a demo run; 0: never; default 20 in a window)",
                     [](const std::string& v) {
                       try {
                         size_t used = 0;
                         long n = std::stol(v, &used);
                         return used == v.size() && n >= 0 && n <= 86400 ? "" : "needs 0 to 86400 seconds";
                       } catch (...) {
                         return "needs 0 to 86400 seconds";
                       }
                     });
  // Without its generated content the game would play blind: it stops and says so.
  eng::requireResources({"front.json", "side.json", "back.json", "images/buttons.png", "images/punches.png"},
                        "The content generator makes them: scripts/run builds them, or "
                        "`cmake --build --preset release --target content`; or pass --resources DIR.");
  return eng::run(
      argc, argv,
      [] {
        const auto& g = eng::app().options().game;
        startup::Options o;
        if (auto it = g.find("--ads"); it != g.end()) o.rewardedLoaded = it->second == "loaded";
        if (auto it = g.find("--ad-frames"); it != g.end()) o.adFrames = std::stol(it->second);
        // The attract mode: 20 s in a window; headless only when asked.
        level1::Demo::always = g.count("--demo") > 0;
        level1::Demo::idleFrames = eng::isHeadless() ? 0 : 20 * 60;
        if (auto it = g.find("--attract"); it != g.end()) level1::Demo::idleFrames = std::stol(it->second) * 60;
        game::start({.services = o});
      },
      [] { startup::shutdown(); });
}
