#pragma once
// The run proof on the game's side: its capture while a run is played, and its application
// to a fresh game that plays the run again.
//
// Capture: on the frame the press of play is handed to the game, the run's start is taken
// (the seed, the screen, the hero, the controls, the enemy pool's rows, how the house ads
// behave) and the input log is marked at the next frame; the record's input is the log from
// that mark on. Application: the run's hero, controls, pool rows and services are set on a
// game whose start-up has run, before its game scene is entered.
#include <array>
#include <cassert>

#include "game/helpers/Dir.h"
#include "online/Run.h"

namespace online {

// Where the enemy at `place` (1 to 5) of a side sits in RunRecord::pool.
constexpr int poolSlot(Dir side, int place) {
  assert(place >= 1 && place <= 5);
  return static_cast<int>(side) * 5 + place - 1;
}

// The heroes the pooled enemies wear now, by poolSlot (0 for an enemy not built).
std::array<int, kPoolSize> poolRows();
// The pooled enemies wear these heroes (each 1 to 56) from now on.
void setPoolRows(const std::array<int, kPoolSize>& rows);

// The run being played, from its start.
class RunCapture {
 public:
  // The run starts: called on the frame the press of play reaches the game. `rewardedVideos`
  // and `adFrames` say how the house ads behave in this launch.
  void start(bool rewardedVideos, long adFrames);
  bool started() const { return started_; }
  // The record of the run so far (its input up to this frame). Only after start().
  RunRecord record() const;

 private:
  RunRecord run_;
  long from_ = 0;  // the input log's frame the run's input starts at
  bool started_ = false;
};

// The run's hero, controls, enemy pool and services, set on a game after its start-up and
// before its game scene is created (a replay).
void applyRun(const RunRecord& run);

// A run of the board watched in this game, from its title: applyRun's setting of the run, but
// the profile kept in memory while it plays (the player's files are not touched), the game's
// own board left in place (a watched run submits nothing), and the game's ads, profile and
// enemies back as they were once the watched scene goes. Enters the watched scene.
// `attract`: the title's attract mode plays it (any input, or its end, brings the title back).
void watchRun(const RunRecord& run, const std::string& name, long boardScore, bool attract = false);

}  // namespace online
