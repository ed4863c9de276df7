// The end of a run: the defeat, the continue offer with its countdown, and the score screen.
#include "game/scenes/Level1.h"

namespace level1 {

// The continue dialog and the score screen are built when a run ends; until a run can end,
// there is nothing to close or to show.
void Level1::didWatchVideo(const std::string&) {}

void Level1::endRun() { gameActive = false; }

}  // namespace level1
