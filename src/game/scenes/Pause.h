#pragma once
// The pause of a run: the world stops as a whole (the engine's pause: physics, timers, tweens,
// the figures, the music) behind an overlay with its buttons: resume, back to the title, and
// the sound (on or off, the music's and the effects' volumes) and the vibration. Resuming counts 3-2-1 before the enemies move again. A pause made because the app
// went to the background counts down by itself when it comes back; one the player made waits
// for them. The overlay's own fades and countdown run on the overlay's clock.
#include <functional>
#include <string>

#include "engine/Shapes.h"
#include "engine/Text.h"
#include "engine/Time.h"
#include "game/scenes/RunState.h"
#include "game/scenes/SceneKit.h"

namespace level1 {

class Pause {
 public:
  struct Actions {
    std::function<void()> toTitle;  // the run ends here and the title comes back
  };
  Pause(RunState& run, Layers& layers, Actions actions);

  // Where the overlay goes: the top of the scene view, built at the first pause.
  void build(eng::Group& view) { view_ = &view; }

  // Pauses the run; `why` goes into the event ("key", "pad", "focus", "close", "button").
  void pause(const std::string& why);
  // From the overlay: the countdown, then the run goes on.
  void resume();
  bool paused() const { return state_ != State::Off; }
  bool countingDown() const { return state_ == State::Counting; }
  bool pausedByFocus() const { return byFocus_; }

  // The overlay's buttons for keys and pads: move the focus, press the focused one.
  void moveFocus(int step);
  void pressFocused();
  // The sound on or off, from any screen (M, the sound buttons); the label follows.
  static void toggleSound();
  void refreshSoundLabel();

  eng::Ref<eng::Group> group;

 private:
  enum class State { Off, Shown, Counting };
  struct Button {
    std::string name;
    eng::Ref<eng::Rect> box;
    eng::Ref<eng::Text> label;
    std::function<void()> action;
    eng::Ref<eng::Group> face;  // the round face drawn over the box (a decoration)
  };
  void make();
  void show(bool on);
  void countdownTick(int value);
  void showFocus();

  RunState& run_;
  Layers& layers_;
  Actions actions_;
  eng::Group* view_ = nullptr;
  State state_ = State::Off;
  bool byFocus_ = false;
  int focus_ = 0;
  std::vector<Button> buttons_;
  eng::Ref<eng::Rect> shade_;
  eng::Ref<eng::Text> title_, count_;
};

// The sound toggle's label: "Sound on" or "Sound off"; a volume's: "Music 50%".
std::string soundLabel();
std::string volumeLabel(const std::string& what, double volume);
std::string vibrationLabel();

}  // namespace level1
