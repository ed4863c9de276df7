#pragma once
// Keys and game-controller buttons, as the app hands them to the game (after touches, at the
// start of a frame, in the order they came). The window turns SDL's keys and controllers into
// these; scripts and replays give the same ones ("F key down left", "F pad start").
//
//   keys_ = eng::input().listen({.key = [this](const eng::KeyEvent& k) { return onKey(k); },
//                                .pad = [this](const eng::PadEvent& p) { return onPad(p); }});
//
// Listeners are asked newest first; one that returns true stops the event. A listening lasts
// as long as the returned handle.
//
// Key names are SDL's, in lower case with '_' for spaces: "left", "w", "space", "return",
// "escape", "p", "m", "keypad_enter". Controller buttons are SDL's game-controller names: "a",
// "b", "x", "y", "back", "start", "dpup", "dpdown", "dpleft", "dpright", "leftshoulder", ...;
// a flick of the left stick comes as the D-pad button of its direction.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

struct KeyEvent {
  bool down = true;
  std::string name;
};
struct PadEvent {
  std::string button;
};

struct InputListeners {
  std::function<bool(const KeyEvent&)> key;
  std::function<bool(const PadEvent&)> pad;
  // The window's close button (or the system asking the app to quit). True: the game took
  // it (for example to pause a run first) and the app goes on; false or none: the app quits.
  std::function<bool()> close;
};

class Input {
 public:
  class Listening;
  using Handle = std::shared_ptr<Listening>;
  [[nodiscard]] Handle listen(InputListeners l);

  bool key(const KeyEvent& e);
  bool pad(const PadEvent& e);
  bool close();  // true: a listener took the close request

  // Which keys are held now (down and not yet up), as handed to the game.
  bool isDown(const std::string& name) const;
  void reset();  // no listeners, no key held

 private:
  std::vector<std::weak_ptr<Listening>> list_;
  std::vector<std::string> held_;
};

class Input::Listening {
 public:
  explicit Listening(InputListeners l) : l_(std::move(l)) {}
 private:
  friend class Input;
  InputListeners l_;
};

Input& input();

}  // namespace eng
