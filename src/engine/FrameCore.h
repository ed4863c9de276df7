#pragma once
// The frame core: the input queued for coming frames (scripted, from the window or from a
// test), handed to the game at the start of its frame and recorded in the input log, the
// scripted suspends and resumes, and one step of the virtual clock.
#include <cstddef>
#include <string>
#include <vector>

#include "App.h"

namespace eng {

class FrameCore {
 public:
  // Nothing queued, nothing handed, not ending.
  void reset();
  // Queue a whole script; false (each bad line said on stderr) when a line does not parse.
  bool loadScript(const std::string& text, const std::string& name);
  void queueInput(ScriptLine line);
  void queueTouch(long frame, TouchPhase phase, double x, double y, long id);

  // Scripted suspends and resumes due by frame `f`, done; true when a resume is still ahead.
  bool lifecycleDue(long f);
  // The app goes to the background (true) or comes back.
  void suspend(bool suspend);
  // One step of the clock, handing the frame its input; returns the frame stepped.
  long step();

  void quit() { quit_ = true; }
  bool quitting() const { return quit_; }
  long lastInputFrame() const { return lastInputFrame_; }
  long lastScriptFrame() const { return lastScriptFrame_; }

 private:
  void dispatchInput(long frame);
  void handOver(ScriptLine& line, long frame);
  std::vector<ScriptLine> queue_;  // input for coming frames, in frame order
  size_t lifecycleLines_ = 0;      // the suspends and resumes in it
  size_t next_ = 0;
  long lastScriptFrame_ = 0;
  long lastInputFrame_ = 0;
  bool quit_ = false;
};

}  // namespace eng
