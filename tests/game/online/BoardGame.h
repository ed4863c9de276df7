#pragma once
// The real game with its scene and the online provider on a (fake) board, for the daily, the
// name prompt and watching: a launch, a finger, real time for the network, the event log, and a
// simple player who swipes at whatever comes near.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "FakeBoard.h"
#include "GameLaunch.h"
#include "Replay.h"
#include "engine/Files.h"
#include "online/RunCheck.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Stage.h"
#include "game/scenes/Demo.h"
#include "game/scenes/Level1.h"
#include "game/services/OnlineGameServices.h"
#include "game/startup.h"

namespace boardgame {

using nlohmann::json;

// A launch on `docs` (720 x 1280, no rewarded video), its board at `url` ("" for none), the
// event log from here on, the title settled.
struct Launched {
  Launched(const std::string& url, const gametest::fs::path& docs) {
    if (url.empty()) unsetenv("BRAWLORIX_LEADERBOARD_URL");
    else setenv("BRAWLORIX_LEADERBOARD_URL", url.c_str(), 1);
    gameservices::installOnlineProvider();
    ok = gametest::launch({.documents = docs, .screenW = 720, .screenH = 1280, .start = {.rewardedLoaded = false}});
    eng::events().keep = true;
    eng::events().clear();
    gametest::frames(60);
  }
  ~Launched() {
    gametest::shutdown();
    unsetenv("BRAWLORIX_LEADERBOARD_URL");
  }
  bool ok = false;
};

// A finger of the player's own (not the script's) down and up at a point.
inline void tap(double x, double y) {
  eng::stage().touch(eng::TouchPhase::Began, x, y, 1);
  gametest::frames(1);
  eng::stage().touch(eng::TouchPhase::Ended, x, y, 1);
  gametest::frames(1);
}

// Frames, with real time passing for the network, until `done` (or `seconds`).
inline bool until(const std::function<bool()>& done, int seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    gametest::frames(1);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The last event of that type (and "what"), or null.
inline const json* last(const char* type, const char* what = nullptr) {
  const auto& all = eng::events().all();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->value("type", "") == type && (!what || it->value("what", "") == what)) return &*it;
  return nullptr;
}

// The run under way played to its score screen: swipes (queued as input, so the run's record
// holds them) at the side of what comes near, one at a time, for `seconds`; then the next
// enemy ends it.
inline void playToTheEnd(long seconds) {
  const double W = eng::contentWidth(), H = eng::contentHeight();
  level1::Bot bot;
  long busyUntil = 0;
  for (long f = 0; f < 60 * 300 && !last("scoreScreen"); ++f) {
    gametest::frames(1);
    level1::Level1* scene = level1::Level1::live();
    const long now = eng::clock().frame();
    if (f > 60 * seconds || !scene || !scene->run().gameActive || now < busyUntil) continue;
    bot.step(scene->parts(), now, [&](Dir side) {
      if (now < busyUntil) return false;
      const auto& row = dir::row(side);
      eng::app().queueTouch(now + 1, eng::TouchPhase::Began, W / 2, H / 2);
      eng::app().queueTouch(now + 2, eng::TouchPhase::Ended, W / 2 + row.dx * 60, H / 2 + row.dy * 60);
      busyUntil = now + 3;
      return true;
    });
  }
}

// The first score the board got, as the game sent it (null when none came).
inline json submittedRun(fakeboard::FakeBoard& board) {
  for (auto& r : board.requests())
    if (r.method == "POST" && r.path.find("/scores") != std::string::npos) return json::parse(r.body, nullptr, false);
  return nullptr;
}

// The record replayed as the service replays it, to its score.
inline long replayed(const json& record) {
  std::string why;
  auto run = online::checkRun(record, &why);
  EXPECT_TRUE(run) << why;
  if (!run) return -1;
  const gametest::fs::path docs = gametest::freshDocuments("board-replay");
  long score = -1;
  {
    replay::Replayer r(BRAWLORIX_TEST_RESOURCES, docs.string());
    const replay::Result res = r.replay(*run);
    EXPECT_TRUE(res.ok) << res.error;
    score = res.ok ? res.score : -1;
  }
  eng::files::keepDocumentsInMemory(false);
  startup::shutdown();
  eng::app().shutdown();
  gametest::fs::remove_all(docs);
  return score;
}

}  // namespace boardgame
