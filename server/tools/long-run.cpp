// board-long-run OUT.json [FRAMES]: plays a long run headless with the demo's bot (its hand a
// swipe towards the enemy that comes within reach, queued as input so the run replays), stops
// punching after FRAMES frames (default 7200, two minutes), and writes the run as a submission
// holds it ({"score", "run"}): a real run of that length for the replay benchmark. The run is
// captured by the run proof itself, as the game's online provider captures a player's.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/App.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Time.h"
#include "game/Launch.h"
#include "game/helpers/Dir.h"
#include "game/scenes/Demo.h"
#include "game/scenes/Level1.h"
#include "online/Proof.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: board-long-run OUT.json [FRAMES]\n";
    return 2;
  }
  const long runFrames = argc > 2 ? std::atol(argv[2]) : 7200;
  fs::path docs = fs::temp_directory_path() / ("board-long-run-" + std::to_string(getpid()));
  fs::remove_all(docs);
  fs::create_directories(docs);
  eng::Options o;
  o.headless = true;
  o.documents = docs.string();
  o.resources = BRAWLORIX_RESOURCES_DIR;
  o.seed = 11;
  const startup::Options services{.rewardedLoaded = false};
  if (!game::launch(o, {.services = services})) return 1;
  auto& app = eng::app();
  const double W = eng::contentWidth(), H = eng::contentHeight();
  for (int i = 0; i < 60; ++i) app.frame();
  level1::Level1* s = level1::Level1::live();
  if (!s || !game::pressPlay(eng::clock().frame() + 1)) return 1;
  app.frame();
  app.frame();
  auto at = [&](long f, eng::TouchPhase p, double x, double y) { app.queueTouch(f, p, x, y); };
  level1::Bot bot;
  online::RunCapture capture;
  long busyUntil = 0;
  for (long n = 0; n < runFrames + 60 * 60; ++n) {
    const long f = eng::clock().frame();
    if (!eng::events().ofType("scoreScreen").empty()) break;
    // The run starts on the frame the press of play reached the game (headless, the house
    // ads close themselves after their frames; no rewarded video is loaded).
    if (!capture.started() && s->run().runStarted) capture.start(false, services.adFrames);
    if (n < runFrames && s->run().gameActive)
      bot.step(s->parts(), f, [&](Dir side) {
        if (f < busyUntil) return false;  // one swipe at a time
        const double x1 = W / 2 + dir::row(side).dx * 60, y1 = H / 2 + dir::row(side).dy * 60;
        at(f + 1, eng::TouchPhase::Began, W / 2, H / 2);
        at(f + 4, eng::TouchPhase::Moved, (W / 2 + x1) / 2, (H / 2 + y1) / 2);
        at(f + 7, eng::TouchPhase::Ended, x1, y1);
        busyUntil = f + 9;
        return true;
      });
    app.frame();
  }
  auto shown = eng::events().ofType("scoreScreen");
  nlohmann::json entry;
  if (!shown.empty() && capture.started())
    entry = {{"score", shown[0]["score"]}, {"run", online::toJson(capture.record())}};
  game::shutdown();
  if (entry.is_null()) {
    std::cerr << "board-long-run: the run did not end on the score screen\n";
    fs::remove_all(docs);
    return 1;
  }
  std::ofstream(argv[1]) << entry.dump() << "\n";
  std::cerr << "score " << shown[0]["score"] << " at frame " << shown[0]["frame"] << "\n";
  fs::remove_all(docs);
  return 0;
}
