#pragma once
// The keyboard and the game controller in the game scene, screen by screen:
//   title       Space/Enter (pad A, Start) presses the focused button (play at first); the
//               arrows move the focus over the seven buttons (the daily above the rows);
//               Esc quits; M the sound
//   shops       Left/Right (D-pad) browse, Space/Enter (A) presses Ok or Buy, Esc (B) leaves
//   run         arrows and WASD (D-pad, face buttons) punch through the very path a swipe of
//               that direction takes; Esc, P (Start) pause; M the sound
//   pause       Esc, P (Start, B) resume; Up/Down move the focus, Space/Enter (A) press it
//   continue    Space/Enter (A) watch the video, N (B) no; Esc, P pause
//   score       Space/Enter (A, Start) replay; Left/Right move the focus to share and back;
//               Esc back to the title
//   house ad    every key and button is the ad's; Space/Enter/Esc (A, B, Start) close it
//               once its X shows, as a click on the X does
// Menu buttons are pressed through their own touch handlers, with a touch of their own at
// their centre, so a key press does exactly what a tap does. The parts are reached through
// their small key faces (their buttons, their focus), never through their fields.
#include <optional>
#include <string>

#include "engine/DisplayObject.h"
#include "game/helpers/Dir.h"
#include "game/scenes/Parts.h"

namespace level1 {

class Shop;

class KeyControls {
 public:
  explicit KeyControls(const Parts& parts) : parts_(parts) {}
  bool onKey(bool down, const std::string& name);
  bool onPad(const std::string& button);

 private:
  enum class Screen { Title, Shop, Run, Pause, Offer, Score, Busy };
  Screen screen() const;
  bool press(const eng::Ref<eng::DisplayObject>& button);
  void focusTitle(int dx, int dy);
  void focusScore(int step);
  bool confirm();  // Space, Enter, pad A
  bool back();     // Esc
  bool punch(Dir d, bool pad);
  bool browse(int step);
  Shop& openShop() const;  // the shop that is down (the arenas' when neither is)

  const Parts parts_;
  int titleFocus_ = 0;  // 0 to 5: play, controls, arena; leaderboard, heroes, rate; 6 the daily
  int titleColumn_ = 0; // the column the focus left for the daily
  int scoreFocus_ = 0;  // 0 replay, 1 share
};

// A key's direction: the arrows and WASD.
std::optional<Dir> keyDirection(const std::string& name);
// A controller button's direction: the D-pad, and the face buttons by where they sit
// (Y up, B right, A down, X left).
std::optional<Dir> padDirection(const std::string& button);

}  // namespace level1
