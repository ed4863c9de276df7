/*
 * Hands a daily or watched run to the next game scene through one-place slots: arming overwrites
 * what was waiting, and taking empties the slot.
 */
#include "game/scenes/DailyPlay.h"

namespace level1 {

namespace {
std::optional<DailyPlay> armed;
std::optional<WatchPlay> armedWatch;
const DailyPlay* inPlay = nullptr;
}  // namespace

void armDaily(std::optional<DailyPlay> daily) { armed = std::move(daily); }

std::optional<DailyPlay> takeDaily() {
  std::optional<DailyPlay> d = std::move(armed);
  // A moved-from optional still counts as holding a value, so without this reset the next scene
  // would take a daily again.
  armed.reset();
  return d;
}

void armWatch(std::optional<WatchPlay> watch) { armedWatch = std::move(watch); }

std::optional<WatchPlay> takeWatch() {
  std::optional<WatchPlay> w = std::move(armedWatch);
  armedWatch.reset();
  return w;
}

const DailyPlay* dailyInPlay() { return inPlay; }
void setDailyInPlay(const DailyPlay* daily) { inPlay = daily; }

}  // namespace level1
