#pragma once
// The one piece of state the parts of the game scene share: what the run and the player's
// choices stand at. Each part holds it by reference; nothing else is shared.
namespace level1 {

// What the shops ask: hits for a hero, hits for an arena.
inline constexpr int kHeroPrice = 500;
inline constexpr int kArenaPrice = 1000;

struct RunState {
  int selectedHero = 1;               // the hero worn (and the one browsed in the shop)
  int selectedArena = 1;              // the arena shown (and the one browsed in the shop)
  long bestScore = 0;
  long hits = 0;                      // the balance; the run's knock-outs add to it
  long score = 0;
  int powerStage = 1;                 // 1 to 6
  int powerStep = 15;                 // base growth of the power bar per landed punch
  bool gameActive = false;            // punches, hits and spawns take effect
  bool runStarted = false;            // play was pressed (never cleared in an instance)
  bool poweringUp = false;            // the two seconds of a power-up
  double spawnInterval = 2000;        // ms
  double approachSpeed = 2;           // content units per frame
  int countdownValue = 0;
  int continuesLeft = 1;
  bool offerTimerRunning = true;
  bool demo = false;                  // the bot plays: nothing is saved or submitted
  bool daily = false;                 // the daily challenge: the day's enemies, the player's hero among them
  bool watching = false;              // a board's run played back: nothing is saved or submitted
};

}  // namespace level1
