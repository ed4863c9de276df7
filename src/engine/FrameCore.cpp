#include "FrameCore.h"

#include <algorithm>
#include <iostream>

#include "Input.h"
#include "InputLog.h"
#include "Scene.h"
#include "Stage.h"
#include "Time.h"

namespace eng {

#ifdef __EMSCRIPTEN__
constexpr bool kWebPage = true;
#else
constexpr bool kWebPage = false;
#endif

void FrameCore::reset() {
  quit_ = false;
  queue_.clear();
  queue_.reserve(1024);
  lifecycleLines_ = 0;
  next_ = 0;
  lastScriptFrame_ = 0;
  lastInputFrame_ = 0;
}

bool FrameCore::loadScript(const std::string& text, const std::string& name) {
  std::vector<std::string> errs;
  queue_ = parseScript(text, &errs);
  for (auto& e : errs) std::cerr << "script " << e << "\n";
  if (!errs.empty()) {
    std::cerr << "cannot play the script " << name << ": " << errs.size() << " lines do not parse\n";
    return false;
  }
  for (auto& l : queue_) {
    lastScriptFrame_ = std::max(lastScriptFrame_, l.frame);
    if (l.kind == ScriptLine::Suspend || l.kind == ScriptLine::Resume) ++lifecycleLines_;
  }
  return true;
}

void FrameCore::queueTouch(long frame, TouchPhase phase, double x, double y, long id) {
  ScriptLine l{frame, ScriptLine::Touch, phase, x, y};
  l.id = id;
  queueInput(std::move(l));
}

void FrameCore::queueInput(ScriptLine l) {
  auto it = std::upper_bound(queue_.begin() + long(next_), queue_.end(), l,
                             [](const ScriptLine& a, const ScriptLine& b) { return a.frame < b.frame; });
  if (l.kind == ScriptLine::Suspend || l.kind == ScriptLine::Resume) ++lifecycleLines_;
  queue_.insert(it, std::move(l));
}

long FrameCore::step() {
  long f = clock().frame() + 1;
  clock().advance([this](const FrameEvent& e) { dispatchInput(e.frame); });
  return f;
}

// Everything the game is handed goes through here, in queue order, and into the input log.
void FrameCore::dispatchInput(long f) {
  inputLog().frame = f;
  // Work the game schedules on keys and buttons belongs to the scene on screen, as for touches.
  Scene* sc = scenes().current();
  Scope::Use use(sc ? &sc->scope() : Scope::current());
  while (next_ < queue_.size() && queue_[next_].frame <= f) {
    ScriptLine l = std::move(queue_[next_++]);
    if (l.kind != ScriptLine::Quit) lastInputFrame_ = f;
    handOver(l, f);
  }
  // The queue only grows at its end: drop what has been handed once it is most of it, so
  // live input (a player's, a bot's) keeps within the storage reserved at the start.
  if (next_ > 256 && 2 * next_ >= queue_.size()) {
    queue_.erase(queue_.begin(), queue_.begin() + long(next_));
    next_ = 0;
  }
}

void FrameCore::handOver(ScriptLine& l, long f) {
  switch (l.kind) {
    case ScriptLine::Quit: quit_ = true; break;
    case ScriptLine::Touch:
      inputLog().touch(f, l.phase, l.x, l.y, l.id);
      stage().touch(l.phase, l.x, l.y, l.id);
      break;
    case ScriptLine::Key:
      inputLog().key(f, l.down, l.name);
      // An Escape that nothing takes ends the app, as it always has (a page is left by its
      // tab, not by a key).
      if (!input().key({l.down, l.name}) && l.down && l.name == "escape" && !kWebPage) quit_ = true;
      break;
    case ScriptLine::Close:
      inputLog().closeRequest(f);
      if (!input().close()) quit_ = true;
      break;
    case ScriptLine::Pad:
      inputLog().pad(f, l.name);
      input().pad({l.name});
      break;
    case ScriptLine::Suspend:
    case ScriptLine::Resume: break;  // handled before the frame (lifecycleDue)
  }
}

void FrameCore::suspend(bool suspend) {
  if (clock().suspended() == suspend) return;
  inputLog().lifecycle(clock().frame() + 1, suspend);
  if (suspend) clock().suspend();
  else clock().resume();
}

// Scripted suspends and resumes happen between frames, before the frame they name.
bool FrameCore::lifecycleDue(long f) {
  if (lifecycleLines_ == 0) return false;  // the usual case: nothing to look for
  bool resumeAhead = false;
  for (size_t i = next_; i < queue_.size();) {
    ScriptLine& l = queue_[i];
    bool lifecycle = l.kind == ScriptLine::Suspend || l.kind == ScriptLine::Resume;
    if (lifecycle && l.frame <= f) {
      suspend(l.kind == ScriptLine::Suspend);
      queue_.erase(queue_.begin() + long(i));
      --lifecycleLines_;
      continue;
    }
    if (l.kind == ScriptLine::Resume) resumeAhead = true;
    ++i;
  }
  return resumeAhead;
}

}  // namespace eng
