#pragma once
// The one way the game starts, for the game itself, the tests, the benchmarks, the service's
// tools and its replays: the engine (headless or in a window), the game's scenes, then the
// start-up (which enters the game scene when the scenes are defined). And the first press
// of every scripted run: play on the title menu, found by its tag.
#include <optional>

#include "engine/App.h"
#include "game/startup.h"

namespace game {

struct Start {
  startup::Options services;  // how the house ads behave
  bool scenes = true;         // define the game's scenes, so start-up enters the game scene
  bool startup = true;        // run start-up at all (false: the engine alone)
};

// The scenes and the start-up, on an engine already up (what eng::run's start calls).
void start(const Start& s = {});
// The engine from `engine`, then start(). False when the engine cannot start.
bool launch(const eng::Options& engine, const Start& s = {});
// The end of a launch: start-up's figures and services, then the engine.
void shutdown();

// Queues a press of the title menu's play button (its touch begins at frame `at`, ends at
// the next); the frame the press ends on, or nothing when no play button shows.
std::optional<long> pressPlay(long at);

}  // namespace game
