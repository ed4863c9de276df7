#pragma once
// The event log: the flight recorder of a run. Code that does a thing writes its event
// where it does it, with one call: eng::events().emit("spawn", {{"dir", "up"}, {"i", 1}}).
// Each event is one JSON object with "frame" and "type" first; the log goes to a JSON Lines
// file (or standard output) when one is set, and stays in memory for tests.
#include <cstdio>
#include <functional>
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
  void emit(std::string_view type, nlohmann::json fields = nlohmann::json::object());

  // The frame number stamped on events; the frame loop sets it.
  long frame = 0;
  // Keep events in memory (on by default; the list is what tests read).
  bool keep = true;
  const std::vector<nlohmann::json>& all() const { return events_; }
  bool writesToStdout() const { return out_ == stdout; }
  std::vector<nlohmann::json> ofType(std::string_view type) const;
  void clear() { events_.clear(); }
  // Called with every event's type and its JSON line as it is emitted (record and replay
  // hash the log through it); empty: nothing.
  std::function<void(std::string_view type, const std::string& line)> tap;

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
