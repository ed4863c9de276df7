#pragma once
// The recording tools of a session: a recording written as the game is played, a recording
// played back (its options, seed, screen and documents), the event log's running hash that
// tells whether a replay is the recorded run, and the harness's screenshots and dumps.
#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "App.h"
#include "Recording.h"

namespace eng {

class RecordingTools {
 public:
  // Before the engine starts: closes what the last session left, and for a replay loads the
  // recording into `opts` (its options, seed, screen and documents); a recording fixes the
  // seed. False (said on stderr) when the replay cannot be played. Keeps `opts` for later.
  bool prepare(Options& opts);
  // While recording or replaying, the event log's lines go into the hash.
  void hashEvents();
  // The recorded input of a replay ("" when this is not one).
  const std::string& replayScript() const { return replay_.script; }
  // Once the documents folder is set: the recording's header, then every input as it comes.
  bool startRecording();
  // The screenshots and dumps asked for this frame.
  void outputsFor(long frame);
  nlohmann::json dumpTree() const;
  bool screenshot(const std::string& file);
  // After the loop: the exit code, with what was asked for and not delivered a failure.
  int finishSession(int rc);
  void finishRecording();
  void removeReplayDocuments();

  // This session's documents are a replay's temporary folder (removed at the end).
  bool ownsDocuments() const { return !replayDocuments_.empty(); }
  uint64_t eventHash() const { return hash_; }
  long hashedEvents() const { return hashed_; }

 private:
  bool loadReplay();
  bool applyReplayOptions(const Recording& r);
  bool makeReplayDocuments(const Recording& r);
  bool dump(const std::string& file);
  void writeRecord(const std::string& text);
  Options* opts_ = nullptr;
  bool outputFailed_ = false;  // a screenshot, dump, recording or the event log could not be written
  std::FILE* record_ = nullptr;
  uint64_t recordSum_ = 0;
  Recording replay_;
  std::string replayDocuments_;  // a temporary documents folder of a replay
  uint64_t hash_ = 0;
  long hashed_ = 0;
};

}  // namespace eng
