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
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng {

// The fields of one event, written where the event happens: {{"dir", dir}, {"i", i}}. A field
// only refers to its value (the call's own arguments, alive until the call returns), so
// building the list costs nothing; the log turns it into JSON only when something reads it.
class EventField {
 public:
  template <class T>
  EventField(std::string_view key, const T& value) : key_(key) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
      kind_ = Bool;
      b_ = value;
    } else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, char> && !std::is_same_v<V, wchar_t> &&
                         !std::is_same_v<V, char8_t> && !std::is_same_v<V, char16_t> &&
                         !std::is_same_v<V, char32_t>) {
      if constexpr (std::is_signed_v<V>) {
        kind_ = Int;
        i_ = value;
      } else {
        kind_ = Unsigned;
        u_ = value;
      }
    } else if constexpr (std::is_floating_point_v<V>) {
      kind_ = Float;
      d_ = value;
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      kind_ = String;
      s_ = std::string_view(value);
    } else if constexpr (std::is_same_v<V, nlohmann::json>) {
      kind_ = Json;
      j_ = &value;
    } else {
      kind_ = Owned;  // anything else (lists, other JSON types) converts as JSON would
      owned_ = nlohmann::json(value);
    }
  }
  // A nested value written in braces: {"size", {{"w", 1}, {"h", 2}}}.
  EventField(std::string_view key, nlohmann::json value) : key_(key), kind_(Owned), owned_(std::move(value)) {}
  EventField(std::string_view key, const char* value) : key_(key), kind_(String), s_(value) {}

  std::string_view key() const { return key_; }
  nlohmann::json value() const;
  // A scalar or a string (not a JSON value), which the log writes without the JSON library.
  bool isPlain() const;
  // Appends the value as JSON; false when it is not plain or needs escaping beyond quotes.
  bool appendPlain(std::string& out) const;

 private:
  enum Kind { Bool, Int, Unsigned, Float, String, Json, Owned };
  std::string_view key_;
  Kind kind_ = Owned;
  union {
    bool b_;
    long long i_;
    unsigned long long u_;
    double d_;
    const nlohmann::json* j_;
  };
  std::string_view s_;
  nlohmann::json owned_;
};
using EventFields = std::initializer_list<EventField>;

class EventLog {
 public:
  // Write to this file ("-" for standard output); an empty path writes nowhere.
  bool open(const std::string& path);
  // False when the file could not take every line (a full disk), or could not be closed.
  bool close();
  // Whether every line so far was written (flushes first).
  bool healthy();
  void emit(std::string_view type, EventFields fields = {});
  // How many events were emitted since the start, read or not (benchmarks tell quiet frames).
  unsigned long emitted() const { return emitted_; }
  // An event whose fields are already JSON (an object).
  template <class J>
    requires std::is_same_v<std::remove_cvref_t<J>, nlohmann::json>
  void emit(std::string_view type, J&& fields) {
    ++emitted_;
    if (active() && wanted(type)) write(type, nlohmann::json(std::forward<J>(fields)));
  }
  // Whether anything receives events now: a file, standard output or the in-memory list.
  bool active() const { return out_ != nullptr || keep || tap != nullptr; }

  // The frame number stamped on events; the frame loop sets it.
  long frame = 0;
  // Keep events in memory: on by default for tests, which read every event of a run; the
  // game's entry turns it off.
  bool keep = true;
  const std::vector<nlohmann::json>& all() const { return events_; }
  bool writesToStdout() const { return out_ == stdout; }
  std::vector<nlohmann::json> ofType(std::string_view type) const;
  void clear() { events_.clear(); }
  // Called with every event's type and its JSON line as it is emitted (record and replay
  // hash the log through it); empty: nothing.
  std::function<void(std::string_view type, const std::string& line)> tap;
  // With only the in-memory list receiving events, keep just the types this accepts (empty:
  // every type); the others are counted and dropped before they are made into JSON.
  std::function<bool(std::string_view type)> keepOnly;

  ~EventLog();

 private:
  void write(std::string_view type, nlohmann::json fields);
  bool formatLine(std::string_view type, EventFields fields);  // into line_; false: use JSON
  void sendLine(std::string_view type);                          // line_ to the tap and the file
  std::string line_;  // the line being written, its storage reused from event to event
  bool wanted(std::string_view type) const { return out_ || tap || !keepOnly || keepOnly(type); }
  std::FILE* out_ = nullptr;
  bool ownsFile_ = false;
  bool failed_ = false;  // a line could not be written
  unsigned long emitted_ = 0;
  std::vector<nlohmann::json> events_;
};

EventLog& events();

// One console line: standard output (standard error while the event log itself goes to
// standard output, so that stays pure JSON Lines) and a "console" event.
void console(std::string_view line);

}  // namespace eng
