#include "game/scenes/Keys.h"

#include <string_view>
#include <utility>

#include "engine/App.h"
#include "engine/Stage.h"
#include "game/scenes/EndOfRun.h"
#include "game/scenes/Pause.h"
#include "game/scenes/PunchInput.h"
#include "game/scenes/RunState.h"
#include "game/scenes/Shop.h"
#include "game/scenes/TitleMenu.h"
#include "game/services/AdService.h"

namespace level1 {

using namespace eng;

namespace {
// The touch id of a key's press: apart from the mouse (0) and fingers (1 and up).
constexpr long kKeyTouch = -2;
}  // namespace

std::optional<Dir> keyDirection(const std::string& k) {
  // The arrow keys carry the directions' own names; WASD stands beside them.
  if (auto d = dir::fromName(k)) return d;
  static constexpr std::pair<std::string_view, Dir> kLetters[] = {
      {"w", Dir::Up}, {"d", Dir::Right}, {"s", Dir::Down}, {"a", Dir::Left}};
  for (const auto& [letter, d] : kLetters)
    if (k == letter) return d;
  return std::nullopt;
}

std::optional<Dir> padDirection(const std::string& b) {
  if (b == "dpup" || b == "y") return Dir::Up;
  if (b == "dpright" || b == "b") return Dir::Right;
  if (b == "dpdown" || b == "a") return Dir::Down;
  if (b == "dpleft" || b == "x") return Dir::Left;
  return std::nullopt;
}

KeyControls::Screen KeyControls::screen() const {
  if (parts_.pause.paused()) return parts_.pause.countingDown() ? Screen::Busy : Screen::Pause;
  const auto& end = parts_.endOfRun;
  if (end.scoring()) return Screen::Score;
  if (end.offering()) return Screen::Offer;
  if (parts_.run.runStarted) return Screen::Run;
  if (parts_.heroShop.isOpen() || parts_.arenaShop.isOpen()) return Screen::Shop;
  if (parts_.heroShop.isClosed() && parts_.arenaShop.isClosed()) return Screen::Title;
  return Screen::Busy;  // a shop sliding
}

Shop& KeyControls::openShop() const { return parts_.heroShop.isOpen() ? parts_.heroShop : parts_.arenaShop; }

// True means that the touch was sent, not that the button acted on it. A button that is null or
// off the display gives false.
bool KeyControls::press(const Ref<DisplayObject>& b) {
  if (!b || !b->isInTree()) return false;
  Bounds r = b->contentBounds();
  double x = (r.xMin + r.xMax) / 2, y = (r.yMin + r.yMax) / 2;
  stage().touch(TouchPhase::Began, x, y, kKeyTouch);
  stage().touch(TouchPhase::Ended, x, y, kKeyTouch);
  return true;
}

void KeyControls::focusTitle(int dx, int dy) {
  // Three rows from the top: the daily alone, then play, controls, arenas, then the
  // leaderboard, heroes, rating; up and down go round, the daily keeps the column it came from.
  const bool onDaily = titleFocus_ == TitleMenu::kDailyButton;
  int col = onDaily ? titleColumn_ : titleFocus_ % 3, row = onDaily ? 0 : titleFocus_ / 3 + 1;
  if (row != 0) col = (col + dx + 3) % 3;
  row = (row + dy + 3) % 3;
  titleColumn_ = col;
  titleFocus_ = row == 0 ? TitleMenu::kDailyButton : (row - 1) * 3 + col;
  if (auto b = parts_.menu.button(titleFocus_)) parts_.menu.showFocus(*b);
}

void KeyControls::focusScore(int step) {
  scoreFocus_ = (scoreFocus_ + step + 2) % 2;
  parts_.endOfRun.showScoreFocus(scoreFocus_);
}

bool KeyControls::confirm() {
  switch (screen()) {
    case Screen::Title: return parts_.answerDailyNote(true) || press(parts_.menu.button(titleFocus_));
    case Screen::Shop: return press(openShop().readyButton());
    case Screen::Pause: parts_.pause.pressFocused(); return true;
    case Screen::Offer: return press(parts_.endOfRun.answer(true));
    case Screen::Score: return press(parts_.endOfRun.scoreButton(scoreFocus_));
    default: return false;
  }
}

bool KeyControls::back() {
  switch (screen()) {
    case Screen::Title:
      if (parts_.answerDailyNote(false)) return true;  // the daily's note closes first
      app().quit();
      return true;  // one more press from the title quits
    case Screen::Pause: parts_.pause.resume(); return true;
    case Screen::Run:
    case Screen::Offer: parts_.pause.pause("key"); return true;
    case Screen::Score: return press(parts_.endOfRun.scoreButton(0));
    case Screen::Shop: openShop().leave(); return true;
    default: return true;  // a slide: nothing, and no quitting either
  }
}

bool KeyControls::punch(Dir d, bool pad) { return parts_.punches.keyPunch(d, pad ? Via::Pad : Via::Key); }

bool KeyControls::browse(int step) { return press(openShop().browseButton(step)); }

bool KeyControls::onKey(bool down, const std::string& k) {
  if (!down) return true;
  const bool enter = k == "return" || k == "space" || k == "keypad_enter";
  // A house ad on screen takes every key; Enter, Space and Esc close it once its X shows.
  if (ads::service().takeKey(enter || k == "escape")) return true;
  if (k == "m") {
    Pause::toggleSound();
    parts_.pause.refreshSoundLabel();
    return true;
  }
  if (k == "escape") return back();
  Screen now = screen();
  if (k == "p") {
    if (now == Screen::Run || now == Screen::Offer) parts_.pause.pause("key");
    else if (now == Screen::Pause) parts_.pause.resume();
    return true;
  }
  if (enter) return confirm();
  if (k == "n" && now == Screen::Offer) return press(parts_.endOfRun.answer(false));
  auto d = keyDirection(k);
  if (!d) return false;
  switch (now) {
    case Screen::Run: return punch(*d, false);
    case Screen::Title:
      focusTitle(*d == Dir::Right ? 1 : *d == Dir::Left ? -1 : 0, *d == Dir::Down ? 1 : *d == Dir::Up ? -1 : 0);
      return true;
    case Screen::Shop:
      if (*d == Dir::Left || *d == Dir::Right) return browse(*d == Dir::Right ? 1 : -1);
      return true;
    case Screen::Pause:
      if (*d == Dir::Up || *d == Dir::Down) parts_.pause.moveFocus(*d == Dir::Down ? 1 : -1);
      return true;
    case Screen::Score:
      if (*d == Dir::Left || *d == Dir::Right) focusScore(1);
      return true;
    default: return true;
  }
}

bool KeyControls::onPad(const std::string& b) {
  // A house ad takes every button; A, B, Start and Back close it once its X shows.
  if (ads::service().takeKey(b == "a" || b == "b" || b == "start" || b == "back")) return true;
  Screen now = screen();
  if (b == "start") {
    switch (now) {
      case Screen::Run:
      case Screen::Offer: parts_.pause.pause("pad"); return true;
      case Screen::Pause: parts_.pause.resume(); return true;
      default: return confirm();
    }
  }
  if (b == "back") return back();
  if (now == Screen::Run) {
    if (auto d = padDirection(b)) return punch(*d, true);
    return false;
  }
  if (b == "a") return confirm();
  if (now == Screen::Pause && b == "b") {
    parts_.pause.resume();
    return true;
  }
  if (now == Screen::Offer && b == "b") return press(parts_.endOfRun.answer(false));
  if (now == Screen::Shop && b == "b") return back();
  if (b == "dpleft" || b == "dpright" || b == "dpup" || b == "dpdown") {
    std::string key = b.substr(2);  // the same as the arrow keys
    return onKey(true, key);
  }
  return false;
}

}  // namespace level1
