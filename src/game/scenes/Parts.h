#pragma once
// The parts of the game scene as the keys, the pad and the attract mode reach them: each
// through its own small face (its buttons, its focus, its state), never through its fields
// and never through the scene itself. The scene owns the parts and hands this out.
#include <functional>

namespace level1 {

struct RunState;
struct Layers;
class TitleMenu;
class Shop;
class PunchInput;
class Waves;
class EndOfRun;
class Pause;

struct Parts {
  RunState& run;
  Layers& layers;
  TitleMenu& menu;
  Shop& heroShop;
  Shop& arenaShop;
  PunchInput& punches;
  Waves& waves;
  EndOfRun& endOfRun;
  Pause& pause;
  // The daily's note on the title (why it cannot start, or that it is being asked for):
  // answered, Play or not; false when none is up.
  std::function<bool(bool play)> answerDailyNote = [](bool) { return false; };
};

}  // namespace level1
