/*
 * Holds a run still behind an overlay of buttons and lets it go again after a countdown. state_
 * goes from Off to Shown in pause(), to Counting in resume(), and back to Off when the count ends
 * or Title is pressed; the game clock is released only at those two ends. A tap sets focus_ and
 * calls pressFocused(), so every button press runs through one place. The overlay is built once by
 * make(), then hidden and shown, with its labels read again from the settings at each pause.
 */
#include "game/scenes/Pause.h"

#include <cmath>

#include "engine/Audio.h"
#include "engine/EventLog.h"
#include "engine/Preferences.h"
#include "engine/Stage.h"
#include "engine/System.h"
#include "game/helpers/sfx.h"

namespace level1 {

using namespace eng;

namespace {
const Color kWhite{1, 1, 1, 1};
const Color kOrange = Color::rgb255(242, 120, 75);
const Color kButton = Color::rgb255(40, 34, 70);
const Color kFocus = Color::rgb255(210, 77, 87);
}  // namespace

std::string soundLabel() { return audio().settings().on ? "Sound on" : "Sound off"; }

std::string vibrationLabel() { return preferences().vibration ? "Vibration on" : "Vibration off"; }

std::string volumeLabel(const std::string& what, double v) {
  // Rounded, not cut: 0.29 * 100 comes out just under 29 in a double and would otherwise show as
  // 28%.
  return what + " " + std::to_string(int(std::lround(v * 100))) + "%";
}

void Pause::toggleSound() {
  // The whole settings are copied and handed back with one field changed, so both volumes survive
  // switching the sound off and on.
  Audio::Settings s = audio().settings();
  s.on = !s.on;
  setSound(s);
}

Pause::Pause(RunState& run, Layers& layers, Actions actions) : run_(run), layers_(layers), actions_(std::move(actions)) {}

void Pause::make() {
  // Does nothing once the overlay exists or while there is no view to put it in; pause() checks
  // group afterwards for that second case.
  if (group || !view_) return;
  const double W = layers_.W, H = layers_.H;
  group = Group::create("pauseOverlay");
  group->isVisible = false;
  shade_ = Rect::create(W / 2, H / 2, W, H);
  shade_->fill = Color{0, 0, 0, 0.65};
  shade_->name = "pause.shade";
  shade_->onTouch([](TouchEvent&) { return true; });  // nothing beneath while paused
  group->insert(shade_);
  title_ = makeText("pause.title", "Paused", W / 2, H / 2 - 140, 44, kOrange);
  group->insert(title_);
  count_ = makeText("pause.countdown", "", W / 2, H / 2 - 20, 80, kWhite);
  count_->isVisible = false;
  group->insert(count_);

  auto add = [&](const std::string& name, const std::string& text, double y, std::function<void()> action) {
    // Six buttons 44 apart, the last clear of the first run's hint below the ring.
    Button b{name, Rect::create(W / 2, y, 170, 38), nullptr, std::move(action)};
    b.box->fill = kButton;
    b.box->name = "pause." + name;
    b.box->myName = name;
    b.label = makeText("pause." + name + "Text", text, W / 2, y + 1, 22, kWhite);
    b.face = pill("pause." + name + "Face", W / 2, y, 200, 40, kButton);
    // The handler keeps the button's index, not its address: buttons_ grows as buttons are added
    // and may move its elements.
    size_t index = buttons_.size();
    b.box->onTouch([this, index](TouchEvent& e) {
      Button& btn = buttons_[index];
      // During the countdown a touch is still taken, so it does not reach the game, but it presses
      // nothing.
      if (state_ != State::Shown) return true;
      if (e.phase == TouchPhase::Began) {
        // The touch is bound to the button, so its release arrives here even if the finger has
        // slid off; a release off the button then presses nothing.
        stage().setFocus(btn.box, e.id);
      } else if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) {
        stage().setFocus(nullptr, e.id);
        if (hits(*btn.box, e.x, e.y) || e.phase == TouchPhase::Cancelled) {
          focus_ = int(index);
          pressFocused();
        }
      }
      return true;
    });
    group->insert(b.box);
    group->insert(b.face);
    group->insert(b.label);
    buttons_.push_back(std::move(b));
  };
  add("resume", "Resume", H / 2 - 92, [this] { resume(); });
  add("title", "Title", H / 2 - 48, [this] {
    // The overlay is hidden, the state reset and the clock released before toTitle, so the title
    // does not come back under a paused clock.
    show(false);
    state_ = State::Off;
    eng::clock().unpause();
    if (actions_.toTitle) actions_.toTitle();
  });
  add("sound", soundLabel(), H / 2 - 4, [this] {
    toggleSound();
    refreshSoundLabel();
  });
  // The two volumes step through full, half and off.
  auto step = [](double v) { return v > 0.75 ? 0.5 : v > 0.25 ? 0.0 : 1.0; };
  add("music", volumeLabel("Music", audio().settings().music), H / 2 + 40, [this, step] {
    Audio::Settings s = audio().settings();
    // The limits lie between the three stops, so a value off the stops also fits in: 0.8 goes to
    // 0.5, 0.3 to 0, and 0.2 to 1.
    s.music = step(s.music);
    setSound(s);
    refreshSoundLabel();
  });
  add("effects", volumeLabel("Effects", audio().settings().effects), H / 2 + 84, [this, step] {
    Audio::Settings s = audio().settings();
    s.effects = step(s.effects);
    setSound(s);
    refreshSoundLabel();
  });
  add("vibration", vibrationLabel(), H / 2 + 128, [this] {
    setVibration(!preferences().vibration);
    refreshSoundLabel();
    if (preferences().vibration) vibrate(60, 0.6);  // a taste of it
  });
  view_->insert(group);
}

void Pause::refreshSoundLabel() {
  if (!group) return;
  for (auto& b : buttons_) {
    if (b.name == "sound") b.label->setText(soundLabel());
    if (b.name == "music") b.label->setText(volumeLabel("Music", audio().settings().music));
    if (b.name == "effects") b.label->setText(volumeLabel("Effects", audio().settings().effects));
    if (b.name == "vibration") b.label->setText(vibrationLabel());
  }
}

void Pause::show(bool on) {
  group->isVisible = on;
  // Brought to the front each time, over whatever was inserted into the view since it was last
  // shown.
  group->toFront();
  events().emit("pauseOverlay", {{"phase", on ? "shown" : "hidden"}});
}

// From Off this starts a pause, and from Counting it returns to the buttons. If the overlay is
// already up, only byFocus_ can change: it stays true as long as each reason given was "focus",
// and any other reason clears it for good until the next pause.
void Pause::pause(const std::string& why) {
  if (state_ == State::Counting) {  // paused again during the countdown: back to the overlay
    // The pending tick has to go, or it could carry on the old count in a later one.
    overlay::timers.cancelAll();
    count_->isVisible = false;
  } else if (state_ != State::Off) {
    byFocus_ = byFocus_ && why == "focus";
    return;
  }
  make();
  if (!group) return;
  byFocus_ = why == "focus";
  eng::clock().pause();
  events().emit("runPaused", {{"why", why}, {"score", run_.score}});
  state_ = State::Shown;
  focus_ = 0;
  refreshSoundLabel();
  for (auto& b : buttons_) b.box->isVisible = b.label->isVisible = b.face->isVisible = true;
  title_->isVisible = true;
  showFocus();
  // Coming back from the countdown the group is still visible, so the "shown" event is not sent
  // twice.
  if (!group->isVisible) show(true);
}

void Pause::resume() {
  if (state_ != State::Shown) return;
  state_ = State::Counting;
  byFocus_ = false;
  for (auto& b : buttons_) b.box->isVisible = b.label->isVisible = b.face->isVisible = false;
  title_->isVisible = false;
  // The game clock is still paused here; it is released when the count reaches 0, three seconds
  // later.
  countdownTick(3);
}

void Pause::countdownTick(int value) {
  if (state_ != State::Counting) return;
  if (value == 0) {
    count_->isVisible = false;
    state_ = State::Off;
    show(false);
    eng::clock().unpause();
    return;
  }
  count_->setText(std::to_string(value));
  count_->isVisible = true;
  // The last tween left the number at 0.3, so each new one starts again from full.
  count_->alpha = 1;
  overlay::tweens.to(count_, {.alpha = 0.3}, {.time = 900});
  events().emit("countdown", {{"value", value}, {"for", "pause"}});
  // The count runs on the overlay's own timers because the game clock stands still until it ends.
  overlay::timers.after(1000, [this, value] { countdownTick(value - 1); });
}

void Pause::moveFocus(int step) {
  if (state_ != State::Shown || buttons_.empty()) return;
  int n = int(buttons_.size());
  // The remainder of a negative number is negative in C++, hence the second step: up from button 0
  // of six gives -1, then 5, the last one.
  focus_ = ((focus_ + step) % n + n) % n;
  showFocus();
}

void Pause::showFocus() {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const Color c = int(i) == focus_ ? kFocus : kButton;
    buttons_[i].box->fill = c;
    // The colour goes on the face's second child, so a face with fewer children is left alone.
    if (auto face = buttons_[i].face; face && face->numChildren() > 1) face->child(1)->fill = c;
  }
}

void Pause::pressFocused() {
  if (state_ != State::Shown || focus_ < 0 || focus_ >= int(buttons_.size())) return;
  sfx::play(sfx::kSelect);
  events().emit("action", {{"name", "pause." + buttons_[size_t(focus_)].name}, {"ran", true}});
  // A copy is called, so the function stays alive even if the action changes or clears buttons_.
  auto action = buttons_[size_t(focus_)].action;
  action();
}

}  // namespace level1
