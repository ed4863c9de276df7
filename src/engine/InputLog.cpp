#include "InputLog.h"

#include <charconv>
#include <cmath>

#include "Random.h"

namespace eng {

InputLog& inputLog() {
  static InputLog log;
  return log;
}

std::string formatNumber(double v) {
  if (!std::isfinite(v)) v = 0;
  if (v == 0) v = 0;  // no "-0"
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void InputLog::start(int screenWidth, int screenHeight) {
  entries_.clear();
  seed_ = currentSeed();
  seedFixed_ = seedIsFixed();
  width_ = screenWidth;
  height_ = screenHeight;
  mark_ = 1;
  frame = 0;
}

void InputLog::add(long f, std::string line) {
  if (sink) sink(std::to_string(f) + " " + line);
  if (entries_.size() >= kMaxEntries) entries_.pop_front();
  entries_.push_back({f, std::move(line)});
}

void InputLog::touch(long f, TouchPhase phase, double x, double y, long id) {
  std::string l = "touch " + std::string(name(phase)) + " " + formatNumber(x) + " " + formatNumber(y);
  if (id != 0) l += " " + std::to_string(id);
  add(f, std::move(l));
}

void InputLog::key(long f, bool down, std::string_view keyName) {
  add(f, std::string(down ? "key down " : "key up ") + std::string(keyName));
}

void InputLog::pad(long f, std::string_view button) { add(f, "pad " + std::string(button)); }

void InputLog::lifecycle(long f, bool suspend) { add(f, suspend ? "suspend" : "resume"); }

void InputLog::closeRequest(long f) { add(f, "close"); }

void InputLog::mark(long f) {
  if (f < 1) f = std::max(1L, frame);
  mark_ = f;
  seed_ = currentSeed();
  seedFixed_ = seedIsFixed();
  while (!entries_.empty() && entries_.front().frame < f) entries_.pop_front();
}

std::string InputLog::header() const {
  return "# brawlorix input\n# seed " + std::to_string(seed_) + "\n# screen " + std::to_string(width_) + "x" +
         std::to_string(height_) + "\n";
}

std::string InputLog::text(long from, bool withHeader) const {
  if (from < 1) from = mark_;
  std::string out = withHeader ? header() : std::string();
  for (auto& e : entries_) {
    if (e.frame < from) continue;
    out += std::to_string(e.frame - from + 1);
    out += ' ';
    out += e.line;
    out += '\n';
  }
  return out;
}

}  // namespace eng
