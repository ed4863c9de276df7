#pragma once
// Watching a run of the board: the game scene plays the record as the service's replay does
// (the title settles for a second, play is pressed, the record's input follows frame by
// frame) under a small overlay: "Watching", the player's name, the score so far; x1, x2, x4
// and Skip (to the end); any other touch or key offers to leave. At the end it tells whether
// the run reached the board's score ("recorded on another version" when it did not).
//
// The record's own touches and keys pass through the overlay to the game; the watcher's are
// told apart by being none of those queued for their frame.
#include <functional>
#include <string>
#include <vector>

#include "engine/DisplayObject.h"
#include "engine/Input.h"
#include "engine/Text.h"
#include "engine/Time.h"
#include "game/scenes/DailyPlay.h"
#include "game/scenes/RunState.h"

namespace level1 {

class Watching {
 public:
  // `leave` takes the game back to the title.
  Watching(RunState& run, const WatchPlay& play, std::function<void()> leave);
  ~Watching();
  // The scene shows: the overlay goes up and the record starts after the title settles.
  void start();
  // The score screen of the watched run.
  void ended(long score);
  int speed() const { return speed_; }
  void setSpeed(int framesPerFrame);
  void skip();
  bool offering() const { return static_cast<bool>(offer_); }
  void offerLeave();
  // For tests: the overlay's score line.
  std::string scoreShown() const { return score_ ? score_->text() : std::string(); }

  static constexpr long kMenuFrames = 60;  // as the service's replay lets the title settle

 private:
  void step();
  bool fromRecord(const eng::TouchEvent& e) const;
  bool fromRecord(const std::string& kind, const std::string& what, bool down) const;
  void button(const std::string& name, const std::string& label, double x, double y, double w,
              std::function<void()> action);
  void closeOffer();

  struct Expected {
    long frame;
    int kind;  // eng::ScriptLine::Kind
    int phase;
    double x, y;
    bool down;
    std::string name;
  };
  RunState& run_;
  const WatchPlay& play_;
  std::function<void()> leave_;
  eng::Ref<eng::Group> root_, offer_;
  eng::Ref<eng::Text> score_, status_;
  eng::Subscription frames_;
  eng::Input::Handle input_;
  std::vector<Expected> expected_;
  long shownAt_ = -1, pressAt_ = -1, lastInput_ = 0, endedAt_ = -1;
  int speed_ = 1;
  bool over_ = false;
};

}  // namespace level1
