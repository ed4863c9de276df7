/*
 * Carries a session's recording and replay from start to exit code, and writes the screenshots and
 * dumps asked for. Preparation comes first, because it stores the pointer to the options that
 * later steps read, so those options must outlive the session. Then the event log is tapped for
 * the running hash, and a recording gets its header followed by the input lines as they come. At
 * the end the recording is closed, a replay's count and hash are compared with the recorded ones,
 * and output failures gathered along the way decide whether a good exit code stands.
 */
#include "RecordingTools.h"

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "Display.h"
#include "EventLog.h"
#include "Files.h"
#include "InputLog.h"
#include "OptionsInternal.h"
#include "Render.h"
#include "Scene.h"
#include "Stage.h"
#include "Time.h"

namespace eng {

namespace {
// Both sets last for the whole process and are not cleared between sessions. A type left out while
// recording must be left out in the replay as well, or the hashes differ.
std::set<std::string>& unhashedTypes() {
  static std::set<std::string> s;
  return s;
}
std::set<std::string>& unrecordedDocuments() {
  static std::set<std::string> s;
  return s;
}
}  // namespace

void keepOutOfEventHash(const std::string& type) { unhashedTypes().insert(type); }
void keepOutOfRecordings(const std::string& documentName) { unrecordedDocuments().insert(documentName); }

bool RecordingTools::prepare(Options& opts) {
  opts_ = &opts;
  // What the last session left is closed before the reset below, because its trailer still needs
  // the old hash and count. A failure while closing it is then cleared and does not count against
  // the new session.
  finishRecording();
  removeReplayDocuments();
  replay_ = {};
  hash_ = kFnvOffset;
  hashed_ = 0;
  outputFailed_ = false;
  // The replay is loaded first and sets the seed, so recording while replaying keeps the replay's
  // seed instead of taking the clock's.
  if (!opts.replay.empty() && !loadReplay()) return false;
  // A recording fixes the seed, so that its replay draws the same numbers.
  if (!opts.record.empty() && !opts.seed) opts.seed = static_cast<uint64_t>(std::time(nullptr));
  return true;
}

void RecordingTools::hashEvents() {
  if (opts_->record.empty() && opts_->replay.empty()) return;
  // The tap holds this object's address, so the object must stay alive and in place while events
  // can arrive.
  events().tap = [this](std::string_view type, const std::string& line) {
    if (type == "console") return;  // the console differs between a window and headless
    if (unhashedTypes().count(std::string(type))) return;
    // Only this copy is altered, not the logged line: a part such as "channel":3, is cut out
    // before hashing.
    std::string l = line;
    // Which free channel a sound gets depends on the device (headless sounds end at once),
    // not on the game.
    if (type == "sound") l = std::regex_replace(l, std::regex(R"("channel":\d+,?)"), "");
    // The line break is hashed too, so that the lines "ab" and "c" do not count the same as "a"
    // and "bc".
    hash_ = fnv1a(fnv1a(hash_, l), "\n");
    ++hashed_;
  };
}

nlohmann::json RecordingTools::dumpTree() const {
  nlohmann::json out;
  out["frame"] = clock().frame();
  out["content"] = {{"width", contentWidth()}, {"height", contentHeight()}};
  out["screen"] = {{"width", display().screenWidth}, {"height", display().screenHeight}};
  out["scene"] = scenes().currentName();
  nlohmann::json state = nlohmann::json::object();
  // Without a current scene the state stays an empty object, so the key is present either way.
  if (Scene* s = scenes().current()) s->publishState(state);
  out["state"] = state;
  nlohmann::json objs = nlohmann::json::array();
  for (auto& c : stage().root()->children()) {
    if (c->decoration && !DisplayObject::dumpDecorations) continue;
    nlohmann::json j;
    c->dump(j);
    objs.push_back(std::move(j));
  }
  out["objects"] = std::move(objs);
  return out;
}

bool RecordingTools::screenshot(const std::string& file) {
  // Draws first, so the picture shows the stage as it is at this call.
  renderer().draw(*stage().root());
  return renderer().screenshot(file);
}

bool RecordingTools::dump(const std::string& file) {
  std::ofstream out(file);
  if (out) out << dumpTree().dump(1) << "\n";
  // Closed before the test, because buffered text may reach the disk only now, and a failure then
  // shows in the stream's state.
  out.close();
  return bool(out);
}

void RecordingTools::outputsFor(long f) {
  // Screenshots are taken only when headless; otherwise a request is passed over without counting
  // as a failure. Dumps are written in both cases.
  for (auto& [sf, file] : opts_->screenshots)
    if (opts_->headless && sf == f && !screenshot(file)) {
      console("screenshot: cannot write " + file);
      std::cerr << "screenshot: cannot write " << file << "\n";
      outputFailed_ = true;
    }
  for (auto& [df, file] : opts_->dumps)
    if (df == f && !dump(file)) {
      console("dump: cannot write " + file);
      std::cerr << "dump: cannot write " << file << "\n";
      outputFailed_ = true;
    }
}

// ---------------------------------------------------------------------------------------
// Recording.

// The documents folder as it is now, for a recording: a replay starts from the same profile.
static std::vector<std::pair<std::string, std::string>> recordedDocuments() {
  std::error_code ec;
  std::vector<std::filesystem::path> names;
  for (auto& e : std::filesystem::directory_iterator(paths().documents, ec))
    if (e.is_regular_file(ec) && files::isPlainName(e.path().filename().string()) &&
        e.path().filename().string()[0] != '.' && e.file_size(ec) <= 64 * 1024 &&
        !unrecordedDocuments().count(e.path().filename().string()))
      names.push_back(e.path());
  // A directory is listed in no particular order. Sorting makes the header repeatable and lets the
  // cut to 64 keep the same names each time.
  std::sort(names.begin(), names.end());
  if (names.size() > 64) names.resize(64);
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& p : names) {
    std::string text, err;
    if (readTextFile(p.string(), "the document", text, err)) out.push_back({p.filename().string(), text});
  }
  return out;
}

void RecordingTools::writeRecord(const std::string& text) {
  if (!record_) return;
  std::fputs(text.c_str(), record_);
  // Flushed at every call, so a run that dies leaves its input so far in the file, though the
  // parser refuses it for lack of an end line.
  std::fflush(record_);
  recordSum_ = fnv1a(recordSum_, text);
}

bool RecordingTools::startRecording() {
  Recording r;
  r.seed = opts_->seed.value_or(0);
  r.screenWidth = opts_->screenWidth;
  r.screenHeight = opts_->screenHeight;
  for (auto& [name, value] : opts_->game) r.options.push_back({name, value});
  r.files = recordedDocuments();
  // Binary mode keeps the bytes in the file the same as those summed, with no translation of line
  // ends.
  record_ = std::fopen(opts_->record.c_str(), "wb");
  if (!record_) {
    std::cerr << "cannot write the recording " << opts_->record << "\n";
    return false;
  }
  recordSum_ = kFnvOffset;
  writeRecord(recordingHeader(r));
  // Connected only after the header is written, so that no input line can come before it.
  inputLog().sink = [this](const std::string& line) { writeRecord(line + "\n"); };
  return true;
}

void RecordingTools::finishRecording() {
  if (!record_) return;
  // Disconnected first, so that no input can land after the quit line.
  inputLog().sink = nullptr;
  // Script frames count from 1, so a session that ends before its first frame still writes "1
  // quit".
  std::string last = std::to_string(std::max(1L, clock().frame())) + " quit\n";
  std::fputs(last.c_str(), record_);
  recordSum_ = fnv1a(recordSum_, last);
  std::fputs(recordingTrailer(recordSum_, hashed_, hash_).c_str(), record_);
  bool ok = !std::ferror(record_);
  // The error flag is read before closing, while the handle is still valid. fclose stands first in
  // the condition so that it runs even after an earlier error.
  ok = std::fclose(record_) == 0 && ok;
  record_ = nullptr;
  if (!ok) outputFailed_ = true;
  (events().writesToStdout() ? std::cerr : std::cout)
      << (ok ? "recorded " : "could not finish the recording ") << opts_->record << ": " << clock().frame()
      << " frames, " << hashed_ << " events, hash " << hex64(hash_) << std::endl;
}

// ---------------------------------------------------------------------------------------
// Replay.

bool RecordingTools::loadReplay() {
  std::string text, err;
  if (!readTextFile(opts_->replay, "the recording", text, err, kMaxRecordingBytes)) {
    std::cerr << err << "\n";
    return false;
  }
  auto r = parseRecording(text, &err);
  if (!r) {
    std::cerr << "cannot replay " << opts_->replay << ": " << err << "\n";
    return false;
  }
  if (!applyReplayOptions(*r)) return false;
  // A documents folder already named in the options is used as it is, and the recorded documents
  // are then not unpacked.
  if (opts_->documents.empty() && !makeReplayDocuments(*r)) return false;
  replay_ = std::move(*r);
  return true;
}

bool RecordingTools::applyReplayOptions(const Recording& r) {
  for (auto& [name, value] : r.options) {
    auto g = gameOptions().find(name);
    // An option this game does not know, or whose check returns a message, refuses the whole
    // replay, since the run could not be the recorded one without it.
    std::string bad = g == gameOptions().end() ? "this game has no such option"
                      : g->second.check ? g->second.check(value)
                                        : "";
    if (!bad.empty()) {
      std::cerr << "cannot replay " << opts_->replay << ": its option " << name << " " << value << ": " << bad << "\n";
      return false;
    }
    opts_->game[name] = value;
  }
  opts_->seed = r.seed;
  opts_->screenWidth = r.screenWidth;
  opts_->screenHeight = r.screenHeight;
  // A frame limit set earlier is dropped, because the recording's own quit line says where the run
  // ends.
  opts_->frames.reset();
  return true;
}

// A fresh folder holding the profile the recording started from; gone at the end.
bool RecordingTools::makeReplayDocuments(const Recording& r) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "brawlorix-replay-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own buffer, and tmpl holds the
  // real folder name afterwards.
  if (!mkdtemp(tmpl.data())) {
    std::cerr << "cannot make a folder for the replay's documents\n";
    return false;
  }
  replayDocuments_ = tmpl;
  opts_->documents = tmpl;
  for (auto& [name, body] : r.files) std::ofstream(std::filesystem::path(tmpl) / name, std::ios::binary) << body;
  return true;
}

void RecordingTools::removeReplayDocuments() {
  // The name is set only for a folder made by makeReplayDocuments, so one the user chose is never
  // deleted here.
  if (replayDocuments_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(replayDocuments_, ec);
  replayDocuments_.clear();
}

int RecordingTools::finishSession(int rc) {
  // Comes first because closing the recording can itself set outputFailed_, which is read below.
  finishRecording();
  if (!opts_->events.empty() && opts_->events != "-" && !events().healthy()) {
    std::cerr << "could not write the event log " << opts_->events << "\n";
    outputFailed_ = true;
  }
  // What was asked for and not delivered is a failure, whatever the game did.
  if (outputFailed_ && rc == 0) rc = 1;
  if (opts_->replay.empty()) return rc;
  auto& out = events().writesToStdout() ? std::cerr : std::cout;
  out << "replay: " << clock().frame() << " frames, " << hashed_ << " events, hash " << hex64(hash_);
  // A difference in either the count or the hash gives exit code 3, but only if the code is still
  // 0: with a failed screenshot it is already 1 and stays so. A recording without an events line
  // is played with nothing to compare.
  if (replay_.hasEventHash && (replay_.events != hashed_ || replay_.eventHash != hash_)) {
    out << " (the recording gave " << replay_.events << " events, hash " << hex64(replay_.eventHash)
        << ": they differ)" << std::endl;
    return rc == 0 ? 3 : rc;
  }
  out << (replay_.hasEventHash ? " (as recorded)" : "") << std::endl;
  return rc;
}

}  // namespace eng
