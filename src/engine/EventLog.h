#pragma once
// The event log: the flight recorder of a run. Code that does a thing writes its event
// where it does it, with one call: eng::events().emit("spawn", {{"dir", "up"}, {"i", 1}}).
// Each event is one JSON object with "frame" and "type" first.
//
// Where events go: a JSON Lines file (or standard output) when one is open, and the in-memory
// list when `keep` is on (what tests read through all() and ofType()). With neither, emit()
// returns at once and formats nothing; code that builds costly fields can ask active() first.
// The game's own entry turns `keep` off, so a window or headless game holds no events in
// memory however long it runs.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng {

class EventLog {
 public:
  // Write to this file ("-" for standard output); an empty path writes nowhere.
  bool open(const std::string& path);
  void close();
  void emit(std::string_view type, nlohmann::json fields);
  void emit(std::string_view type) { emit(type, nlohmann::json()); }
  // Whether anything receives events now: a file, standard output or the in-memory list.
  bool active() const { return out_ != nullptr || keep; }

  // The frame number stamped on events; the frame loop sets it.
  long frame = 0;
  // Keep events in memory: on by default for tests, which read every event of a run; the
  // game's entry turns it off.
  bool keep = true;
  const std::vector<nlohmann::json>& all() const { return events_; }
  bool writesToStdout() const { return out_ == stdout; }
  std::vector<nlohmann::json> ofType(std::string_view type) const;
  void clear() { events_.clear(); }

  ~EventLog();

 private:
  std::FILE* out_ = nullptr;
  bool ownsFile_ = false;
  std::vector<nlohmann::json> events_;
};

EventLog& events();

// One console line: standard output (standard error while the event log itself goes to
// standard output, so that stays pure JSON Lines) and a "console" event.
void console(std::string_view line);

}  // namespace eng
