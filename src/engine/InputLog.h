#pragma once
// The input log: every input the app hands to the game, in the order and at the frame it is
// handed (scripted lines, the mouse, fingers, keys, game-controller buttons, and the app's
// suspends and resumes), kept in memory and rendered as text in the script format of
// --script, so that what was played can be played again:
//
//   # brawlorix input
//   # seed 42
//   # screen 1080x1920
//   120 touch began 160 300
//   123 touch moved 160 250.5
//   126 touch ended 160 201
//   300 key down left
//   301 key up left
//   420 pad start
//
// Frames are the app's frames (1 for the first). Coordinates are content units, written with
// as many digits as it takes to read back the same double. A finger other than the mouse or
// the script's (id 0) carries its id as a fifth word of its touch line.
//
// Memory stays flat: the game calls mark() when a run starts, which forgets everything before
// the current frame, and the log never keeps more than kMaxEntries (the oldest go first; the
// frame of the oldest entry kept is firstFrame()). A sink, when set, receives every line as
// it is recorded, whatever the log keeps (the --record file).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Events.h"

namespace eng {

// One input as handed to the game. Plain data, so recording one allocates nothing; the text
// is made only when the log is rendered.
struct InputEntry {
  enum Kind : uint8_t { Touch, KeyDown, KeyUp, Pad, Suspend, Resume, Close };
  long frame = 0;
  Kind kind = Touch;
  TouchPhase phase = TouchPhase::Began;
  double x = 0, y = 0;
  long id = 0;
  char name[24] = {};  // the key or button name
  // The command without its frame: "touch began 160 300", "key down left".
  std::string line() const;
};

class InputLog {
 public:
  static constexpr size_t kMaxEntries = 100000;

  // Start over for a new app: forget everything; the seed in effect and the screen go into
  // the header.
  void start(int screenWidth, int screenHeight);

  void touch(long frame, TouchPhase phase, double x, double y, long id = 0);
  void key(long frame, bool down, std::string_view name);
  void pad(long frame, std::string_view button);
  void lifecycle(long frame, bool suspend);
  void closeRequest(long frame);  // the window's close button

  // Forget everything before `frame` (default: the frame being played); called by the game
  // when a run starts. markFrame() is the frame of the last mark (1 when none).
  void mark(long frame = -1);
  long markFrame() const { return mark_; }
  // The frame of the oldest entry still kept, or 0 when the log is empty.
  long firstFrame() const { return count_ ? entry(0).frame : 0; }

  // The header lines ("# brawlorix input", "# seed N", "# screen WxH"), each ending in '\n'.
  std::string header() const;
  // The entries from frame `from` on (default: the last mark), renumbered so that `from`
  // is frame 1, with the header first when `withHeader`.
  std::string text(long from = -1, bool withHeader = true) const;
  size_t size() const { return count_; }
  // The i-th entry kept, oldest first (i < size()).
  const InputEntry& entry(size_t i) const { return ring_[(head_ + i) % ring_.size()]; }

  // The seed in effect at the start, or at the last mark (the generator's latest seeding).
  uint64_t seed() const { return seed_; }
  bool seedFixed() const { return seedFixed_; }
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }

  // Every recorded line ("F command") also goes here as it happens; empty: nowhere.
  std::function<void(const std::string& line)> sink;

  // The frame being played now, as the app sets it (mark() and the recorders use it).
  long frame = 0;

 private:
  void add(const InputEntry& e);
  void dropOldest();
  // A ring of entries: room for a long run is made at the start, so recording in steady
  // play allocates nothing; it grows (up to kMaxEntries) only past that.
  std::vector<InputEntry> ring_;
  size_t head_ = 0, count_ = 0;
  uint64_t seed_ = 0;
  bool seedFixed_ = false;
  int width_ = 0, height_ = 0;
  long mark_ = 1;
};

InputLog& inputLog();

// A number as the shortest text that reads back as the same double ("160", "250.5").
std::string formatNumber(double v);

}  // namespace eng
