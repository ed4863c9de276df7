/*
 * Records each input as a fixed-size entry in a ring buffer and renders the kept entries as script
 * text. The recorders build an entry and pass it to add(), which feeds the sink and then stores
 * it, growing the ring or giving up the oldest entry. start() resets the stored state, while
 * mark() drops what lies before a frame and makes that frame the default origin for text().
 */
#include "InputLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Random.h"

namespace eng {

namespace {
constexpr size_t kInitialRoom = 4096;  // about an hour of steady play's touches
}

InputLog& inputLog() {
  static InputLog log;
  return log;
}

std::string formatNumber(double v) {
  if (!std::isfinite(v)) v = 0;
  if (v == 0) v = 0;  // no "-0"
  // The fewest significant digits that read back as the same double.
  char buf[40];
  // From 1e15 up, whole numbers take the loop below instead and come out short, as "1e+15".
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) {  // whole numbers as whole numbers
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  // Seventeen significant digits bring back any finite double, so the last pass is exact. 250.5
  // gives "3e+02", "2.5e+02" and "250" before "250.5" matches at four digits.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

std::string InputEntry::line() const {
  switch (kind) {
    case Touch: {
      std::string l = "touch " + std::string(eng::name(phase)) + " " + formatNumber(x) + " " + formatNumber(y);
      // parseScript() reads a missing id as 0, so leaving it out loses nothing.
      if (id != 0) l += " " + std::to_string(id);
      return l;
    }
    case KeyDown: return std::string("key down ") + name;
    case KeyUp: return std::string("key up ") + name;
    case Pad: return std::string("pad ") + name;
    case Suspend: return "suspend";
    case Resume: return "resume";
    case Close: return "close";
  }
  return {};
}

void InputLog::start(int screenWidth, int screenHeight) {
  ring_.assign(kInitialRoom, InputEntry{});
  head_ = count_ = 0;
  seed_ = currentSeed();
  seedFixed_ = seedIsFixed();
  width_ = screenWidth;
  height_ = screenHeight;
  mark_ = 1;
  frame = 0;
}

void InputLog::dropOldest() {
  head_ = (head_ + 1) % ring_.size();
  --count_;
}

void InputLog::add(const InputEntry& e) {
  if (sink) sink(std::to_string(e.frame) + " " + e.line());
  if (ring_.empty()) ring_.assign(kInitialRoom, InputEntry{});
  if (count_ == ring_.size()) {
    if (ring_.size() >= kMaxEntries) {
      dropOldest();
    } else {  // unroll the ring into a larger one, oldest first
      // Doubling from 4096 reaches 65536, and the next step is cut to kMaxEntries.
      std::vector<InputEntry> bigger(std::min(kMaxEntries, ring_.size() * 2));
      for (size_t i = 0; i < count_; ++i) bigger[i] = entry(i);
      ring_.swap(bigger);
      head_ = 0;
    }
  }
  // This is the slot after the newest entry. In a full ring of 100000 with head_ at 5,
  // dropOldest() leaves head_ 6 and count_ 99999, so the new entry lands in slot 5, just freed.
  ring_[(head_ + count_) % ring_.size()] = e;
  ++count_;
}

namespace {
InputEntry named(long f, InputEntry::Kind kind, std::string_view name) {
  InputEntry e;
  e.frame = f;
  e.kind = kind;
  // Names longer than 23 bytes are cut to leave room for the terminating zero.
  size_t n = std::min(name.size(), sizeof e.name - 1);
  if (n) std::memcpy(e.name, name.data(), n);
  e.name[n] = 0;
  return e;
}
}  // namespace

void InputLog::touch(long f, TouchPhase phase, double x, double y, long id) {
  InputEntry e;
  e.frame = f;
  e.kind = InputEntry::Touch;
  e.phase = phase;
  e.x = x;
  e.y = y;
  e.id = id;
  add(e);
}

void InputLog::key(long f, bool down, std::string_view keyName) {
  add(named(f, down ? InputEntry::KeyDown : InputEntry::KeyUp, keyName));
}

void InputLog::pad(long f, std::string_view button) { add(named(f, InputEntry::Pad, button)); }

void InputLog::lifecycle(long f, bool suspend) { add(named(f, suspend ? InputEntry::Suspend : InputEntry::Resume, {})); }

void InputLog::closeRequest(long f) { add(named(f, InputEntry::Close, {})); }

void InputLog::mark(long f) {
  // `frame` is 0 until the app sets it, and script frames start at 1.
  if (f < 1) f = std::max(1L, frame);
  mark_ = f;
  seed_ = currentSeed();
  seedFixed_ = seedIsFixed();
  while (count_ && entry(0).frame < f) dropOldest();
}

std::string InputLog::header() const {
  return "# brawlorix input\n# seed " + std::to_string(seed_) + "\n# screen " + std::to_string(width_) + "x" +
         std::to_string(height_) + "\n";
}

std::string InputLog::text(long from, bool withHeader) const {
  if (from < 1) from = mark_;
  std::string out = withHeader ? header() : std::string();
  for (size_t i = 0; i < count_; ++i) {
    const InputEntry& e = entry(i);
    if (e.frame < from) continue;
    // With `from` 120, an entry at frame 123 is written as frame 4.
    out += std::to_string(e.frame - from + 1);
    out += ' ';
    out += e.line();
    out += '\n';
  }
  return out;
}

}  // namespace eng
