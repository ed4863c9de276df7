// Brawlorix: the entry. The engine parses the command line (window or headless harness);
// the start-up then builds the long-lived figures, starts the services and enters the game.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/App.h"
#include "engine/Display.h"
#include "game/Profile.h"
#include "game/ProfileLock.h"
#include "game/scenes/Demo.h"
#include "game/Launch.h"
#ifdef BRAWLORIX_ONLINE
#include "game/services/OnlineGameServices.h"
#endif

namespace {
// An option's check: a whole number from `lo` to `hi` (of `unit`), written out in full.
std::function<std::string(const std::string&)> wholeNumber(long lo, long hi, std::string unit) {
  return [lo, hi, unit = std::move(unit)](const std::string& v) -> std::string {
    const std::string wanted = "needs " + std::to_string(lo) + " to " + std::to_string(hi) + " " + unit;
    try {
      size_t used = 0;
      long n = std::stol(v, &used);
      return used == v.size() && n >= lo && n <= hi ? "" : wanted;
    } catch (...) {
      return wanted;
    }
  };
}
}  // namespace

int main(int argc, char** argv) {
  eng::addGameOption("--ads", "loaded|unloaded (whether the house rewarded video is ready)",
                     [](const std::string& v) { return v == "loaded" || v == "unloaded" ? "" : "needs loaded or unloaded"; });
  eng::addGameOption("--ad-frames", "N (headless: frames a shown ad stays up; default 300)",
                     wholeNumber(1, 36000, "frames"));
  eng::addGameFlag("--demo", "(a bot plays demo runs; any input returns to the title)");
  eng::addGameOption("--attract", "SECONDS (idle time on the title before a demo run; 0: never; default 20 in a window)",
                     wholeNumber(0, 86400, "seconds"));
  // The online board's identity holds the player's secret, and its outbox is the network's
  // business: a recording holds neither (a replay never talks to the board).
  eng::keepOutOfRecordings(profile::kLeaderboardPlayerFile);
  eng::keepOutOfRecordings(profile::kLeaderboardOutboxFile);
  // Without its generated content the game would play blind: it stops and says so.
#ifdef __EMSCRIPTEN__
  // The page brings the back and side views after the title.
  eng::requireResources({"front.json", "images/buttons.png", "images/punches.png"},
#else
  eng::requireResources({"front.json", "side.json", "back.json", "images/buttons.png", "images/punches.png"},
#endif
                        "The content generator makes them: scripts/run builds them, or "
                        "`cmake --build --preset release --target content`; or pass --resources DIR.");
  eng::addGameOption("--ads-close", "touch|frames (how a shown house ad closes: by the player's touch, as in a window, "
                     "or headless after --ad-frames)",
                     [](const std::string& v) { return v == "touch" || v == "frames" ? "" : "needs touch or frames"; });
  auto onOff = [](const std::string& v) { return v == "on" || v == "off" ? "" : "needs on or off"; };
  eng::addGameOption("--interstitials", "on|off (the house interstitials, over the settings)", onOff);
  eng::addGameOption("--rewarded-videos", "on|off (the house rewarded videos, over the settings)", onOff);
  // A recording holds everything that decides the run: in a window a shown ad closes by the
  // player's touch, and the ad settings the environment gives are written as options.
  std::vector<std::string> args(argv, argv + argc);
  auto given = [&](const char* name) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == name || a.rfind(std::string(name) + "=", 0) == 0; });
  };
  if (given("--record")) {
    if (!given("--headless") && !given("--ads-close")) args.insert(args.end(), {"--ads-close", "touch"});
    for (auto [env, option] : {std::pair{"BRAWLORIX_INTERSTITIALS", "--interstitials"}, {"BRAWLORIX_REWARDED_VIDEOS", "--rewarded-videos"}})
      if (const char* v = std::getenv(env); v && !given(option)) {
        const std::string s = v;
        args.insert(args.end(), {option, s == "0" || s == "false" || s == "off" || s == "no" ? "off" : "on"});
      }
  }
  std::vector<char*> argvRecorded;
  for (auto& a : args) argvRecorded.push_back(a.data());
#ifdef BRAWLORIX_ONLINE
  gameservices::installOnlineProvider();  // the world board, when a URL names one
#endif
  static bool secondCopy = false;
  const int rc = eng::run(
      static_cast<int>(argvRecorded.size()), argvRecorded.data(),
      [] {
        // One copy a documents folder: a second one would lose the first one's updates.
        if (std::string why; !profile::lockDocuments(&why)) {
          std::cerr << "brawlorix: " << why << "\n";
          secondCopy = true;
          eng::app().quit();
          return;
        }
        const auto& g = eng::app().options().game;
        startup::Options o;
        if (auto it = g.find("--ads"); it != g.end()) o.rewardedLoaded = it->second == "loaded";
        if (auto it = g.find("--ad-frames"); it != g.end()) o.adFrames = std::stol(it->second);
        if (auto it = g.find("--ads-close"); it != g.end()) o.adsCloseByTouch = it->second == "touch";
        if (auto it = g.find("--interstitials"); it != g.end()) o.interstitials = it->second == "on";
        if (auto it = g.find("--rewarded-videos"); it != g.end()) o.rewardedVideos = it->second == "on";
#ifdef __EMSCRIPTEN__
        // The page shows the title first and brings the back and side views after it.
        o.figuresAfterTitle = true;
#endif
        // The attract mode: 20 s in a window; headless only when asked.
        level1::Demo::always = g.count("--demo") > 0;
        level1::Demo::idleFrames = eng::isHeadless() ? 0 : 20 * 60;
        if (auto it = g.find("--attract"); it != g.end()) level1::Demo::idleFrames = std::stol(it->second) * 60;
        game::start({.services = o});
      },
      [] {
        if (!secondCopy) startup::shutdown();
        profile::unlockDocuments();
      });
  return secondCopy ? 1 : rc;
}
