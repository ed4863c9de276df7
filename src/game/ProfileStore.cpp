// The profile's files read and written within bounds, and what this launch knows about them.
#include "game/ProfileStore.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "engine/EventLog.h"
#include "engine/Files.h"
#include "engine/JsonStore.h"
#include "engine/System.h"

namespace profile::store {

Session& session() {
  // Created at first use and shared by the whole process; prepareProfile() assigns a fresh one,
  // which clears the unreadable marks and the told flags.
  static Session s;
  return s;
}

bool isUnreadable(std::string_view name) { return session().unreadable.find(name) != session().unreadable.end(); }

namespace {

// Said once per launch: on the console, and in a window with an alert too. Every case is
// also an "error" event.
void tellPlayer(bool& told, const std::string& line, const char* title, const char* message) {
  if (told) return;
  told = true;
  eng::console(line);
  if (eng::isWindowed()) eng::showAlert(title, message);
}

}  // namespace

void markUnreadable(const std::string& name, const std::string& error) {
  // insert reports false for a name already marked, so a file that keeps failing emits one event.
  // A second failing file gets its own event but no second alert.
  if (!session().unreadable.insert(name).second) return;
  eng::events().emit("error", {{"what", "read"}, {"file", name}, {"error", error}});
  tellPlayer(session().toldUnreadable,
             "the saved profile could not be read (" + name + ": " + error +
                 "); this launch plays on first-run values and leaves the file as it is",
             "Saved game", "Your saved game could not be read. This session starts afresh and nothing is saved over it.");
}

namespace {

bool isProgress(const std::string& name) {
  return name == kHitsFile || name == kBestScoreFile || name == kHeroesFile || name == kArenasFile ||
         name == kPurchaseFile;
}

// Every profile write is logged with its outcome; a failed one also as an "error", and a
// failed save of progress tells the player (once per launch) while the game goes on.
bool logWrite(const std::string& name, const std::string& text, const eng::files::WriteResult& r) {
  // The fields in the order a JSON object keeps them (by name).
  if (r.ok) eng::events().emit("write", {{"file", name}, {"ok", r.ok}, {"text", text}});
  else eng::events().emit("write", {{"error", r.error}, {"file", name}, {"ok", r.ok}, {"text", text}});
  if (r.ok) return true;
  eng::events().emit("error", {{"what", "write"}, {"file", name}, {"error", r.error}});
  if (isProgress(name) && !isUnreadable(name))
    tellPlayer(session().toldSaveFailed, "could not save " + name + " (" + r.error + "); the game goes on",
               "Saving failed", "Your progress could not be saved. The game goes on, but what you win or buy now may be lost.");
  return false;
}

bool isFlagList(const nlohmann::json& v) {
  // An empty list is refused, but length is otherwise free: a 15-entry hero list passes and
  // shapeHeroes extends it.
  if (!v.is_array() || v.empty()) return false;
  for (auto& e : v)
    if (!e.is_number()) return false;
  return true;
}

bool hasNumber(const nlohmann::json& v, const char* member) {
  return v.is_object() && v.contains(member) && v[member].is_number();
}

// What each table must hold for the game to read it.
bool valid(std::string_view name, const nlohmann::json& v) {
  if (name == kHeroesFile || name == kArenasFile) return isFlagList(v);
  if (name == kControlsFile) return hasNumber(v, "swipe");
  if (name == kSettingsFile) return hasNumber(v, "adCounter");
  return true;
}

}  // namespace

// An empty result means missing, unreadable, broken or of the wrong shape. Only the unreadable
// case is marked, so callers that must tell it apart ask isUnreadable() afterwards.
std::optional<nlohmann::json> loadTable(const std::string& name) {
  auto r = eng::jsonStore::read(name);
  if (r.status == eng::jsonStore::LoadStatus::Unreadable) markUnreadable(name, r.error);
  if (r.status != eng::jsonStore::LoadStatus::Ok) return std::nullopt;
  if (!valid(name, r.value)) {
    eng::console("JSON file " + name + " does not hold what the game reads; it is ignored");
    return std::nullopt;
  }
  return std::move(r.value);
}

namespace {

// The text a save writes for the tables the profile keeps (whole numbers in lists and in
// objects, as nlohmann's dump() writes them), appended to `out`; false for anything else.
bool appendAsDumped(const nlohmann::json& v, std::string& out) {
  char digits[24];
  if (v.is_number_integer()) {
    auto [end, ec] = v.is_number_unsigned()
                         ? std::to_chars(digits, digits + sizeof digits, v.get<unsigned long long>())
                         : std::to_chars(digits, digits + sizeof digits, v.get<long long>());
    if (ec != std::errc()) return false;
    out.append(digits, end);
    return true;
  }
  if (v.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& e : v) {
      if (!first) out.push_back(',');
      first = false;
      if (!appendAsDumped(e, out)) return false;
    }
    out.push_back(']');
    return true;
  }
  if (v.is_object()) {
    out.push_back('{');
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      for (char c : key)  // plain names only: nothing that dump() would escape
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80)
          return false;
      if (!first) out.push_back(',');
      first = false;
      out.push_back('"');
      out.append(key);
      out.append("\":");
      if (!appendAsDumped(it.value(), out)) return false;
    }
    out.push_back('}');
    return true;
  }
  return false;
}

}  // namespace

bool holdsAsSaved(std::string_view name, const nlohmann::json& now) {
  // Buffers kept from call to call.
  static std::string onDisk, saved;
  if (!valid(name, now)) return false;
  saved.clear();
  if (!appendAsDumped(now, saved)) return false;
  auto r = eng::files::readDocumentInto(name, onDisk, eng::jsonStore::Limits{}.maxBytes);
  return r.status == eng::files::ReadStatus::Ok && !r.tooLarge && onDisk == saved;
}

bool saveTable(const nlohmann::json& value, const std::string& name) {
  if (isUnreadable(name)) return false;
  // The profile's tables (whole numbers in lists and objects) are written as dump() would
  // write them from a buffer kept from save to save; anything else through the store.
  static std::string text;
  text.clear();
  if (appendAsDumped(value, text)) return logWrite(name, text, eng::files::writeDocument(name, text));
  return logWrite(name, value.dump(), eng::jsonStore::save(value, name));
}

std::optional<std::string> readText(std::string_view name) {
  // One number is a few bytes: a bigger file is no number, and is not read into memory.
  auto r = eng::files::readDocumentChecked(name, 4096);
  if (r.status == eng::files::ReadStatus::Ok) return std::move(r.text);
  if (r.status == eng::files::ReadStatus::Failed) {
    markUnreadable(std::string(name), r.error);
    return std::nullopt;
  }
  if (!isUnreadable(name)) writeDataFile(std::string(name), "0");
  return "0";
}

// Returns the outcome that writeDataFile() discards; buy() needs it to decide whether the purchase
// record can go.
bool writeNumber(const std::string& name, const std::string& text) {
  if (isUnreadable(name)) return false;  // left alone, as above
  return logWrite(name, text, eng::files::writeDocument(name, text));
}

namespace {

// The view points into text, so the string must outlive it; text of spaces alone gives an empty
// view.
std::string_view trimmed(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string_view(text).substr(b, e - b);
}

}  // namespace

long parseCount(const std::string& text) {
  std::string_view t = trimmed(text);
  bool negative = !t.empty() && t.front() == '-';
  std::string_view digits = negative ? t.substr(1) : t;
  // Every character is checked first, since from_chars would stop at the letter in 12x and report
  // 12.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  if (negative) return 0;
  long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // On overflow from_chars leaves value at 0, so the error code must be tested to give the maximum
  // instead.
  if (ec == std::errc::result_out_of_range || value > kMostCount) return kMostCount;
  return value;
}

long clampCount(long v) { return std::clamp(v, 0L, kMostCount); }

long counterOf(const nlohmann::json& v) {
  double d;
  // Tested before the signed case because is_number_integer() is also true for unsigned values,
  // and a large one may not fit a signed type.
  if (v.is_number_unsigned()) d = static_cast<double>(v.get<unsigned long long>());
  else if (v.is_number_integer()) return std::clamp(static_cast<long>(v.get<long long>()), -kMostCounter, kMostCounter);
  else if (v.is_number_float()) d = v.get<double>();
  else return 0;
  if (std::isnan(d)) return 0;
  // Clamped while still a double, since casting an out-of-range double to long is undefined, as is
  // casting the NaN excluded above. Truncation goes toward zero, so -2.7 becomes -2.
  return static_cast<long>(std::clamp(std::trunc(d), double(-kMostCounter), double(kMostCounter)));
}

// Unlike parseCount(), a number outside lo to hi gives missing rather than the nearest bound: 12
// within 0 to 11 is refused.
long parseNumber(const std::optional<std::string>& text, long lo, long hi, long missing) {
  if (!text) return missing;
  std::string_view t = trimmed(*text);
  long value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The end test rejects 3x, which from_chars reads as 3 without an error.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || value < lo || value > hi) return missing;
  return value;
}

Loaded& loaded() {
  static Loaded l;
  return l;
}

}  // namespace profile::store

namespace profile {

using namespace store;

std::string readDataFile(const std::string& name) { return readText(name).value_or("0"); }

void writeDataFile(const std::string& name, const std::string& text) { writeNumber(name, text); }

// An absent file reads as the newly created 0, so missing is returned for it only when 0 lies
// outside lo to hi.
long readNumber(const std::string& name, long lo, long hi, long missing) {
  return parseNumber(readText(name), lo, hi, missing);
}

}  // namespace profile
