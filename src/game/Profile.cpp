#include "game/Profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "engine/EventLog.h"
#include "engine/Files.h"
#include "engine/JsonStore.h"
#include "engine/System.h"

namespace profile {

namespace {

// The files.
constexpr const char* kHeroesFile = "boughtCharacters.json";
constexpr const char* kArenasFile = "boughtArenas.json";
constexpr const char* kControlsFile = "controls.json";
constexpr const char* kSettingsFile = "defSet.json";
constexpr const char* kBestScoreFile = "highScore1.data";
constexpr const char* kHitsFile = "hits.data";
constexpr const char* kHeroFile = "m.data";
constexpr const char* kArenaFile = "selectedArena.data";
constexpr const char* kLeaderboardFile = "leaderboard.json";
// A purchase in progress: written before its two files and removed after them, so a purchase
// cut short is completed at the next start-up.
constexpr const char* kPurchaseFile = "purchase.json";

// The hit balance and the best score never pass this (no play comes near it), so adding a
// knock-out can never overflow; a file holding more reads as this. Where a long has only 32
// bits (the web build), the cap is 999,999,999.
constexpr long long kMostCountWide = 999'999'999'999LL;
constexpr long kMostCount = std::numeric_limits<long>::max() >= kMostCountWide ? static_cast<long>(kMostCountWide)
                                                                                : 999'999'999L;
// The interstitial counter, likewise, either way.
constexpr long kMostCounter = 1'000'000'000L;

// What this launch knows beyond the files; start-up begins it afresh.
struct Session {
  // Files that are there but could not be read: never written in this launch, so whatever
  // they hold survives until they can be read again.
  std::set<std::string> unreadable;
  bool toldUnreadable = false;
  bool toldSaveFailed = false;
};
Session& session() {
  static Session s;
  return s;
}

bool isUnreadable(const std::string& name) { return session().unreadable.count(name) > 0; }

// Said once per launch: on the console, and in a window with an alert too. Every case is
// also an "error" event.
void tellPlayer(bool& told, const std::string& line, const char* title, const char* message) {
  if (told) return;
  told = true;
  eng::console(line);
  if (eng::isWindowed()) eng::showAlert(title, message);
}

void markUnreadable(const std::string& name, const std::string& error) {
  if (!session().unreadable.insert(name).second) return;
  eng::events().emit("error", {{"what", "read"}, {"file", name}, {"error", error}});
  tellPlayer(session().toldUnreadable,
             "the saved profile could not be read (" + name + ": " + error +
                 "); this launch plays on first-run values and leaves the file as it is",
             "Saved game", "Your saved game could not be read. This session starts afresh and nothing is saved over it.");
}

bool isProgress(const std::string& name) {
  return name == kHitsFile || name == kBestScoreFile || name == kHeroesFile || name == kArenasFile ||
         name == kPurchaseFile;
}

// Every profile write is logged with its outcome; a failed one also as an "error", and a
// failed save of progress tells the player (once per launch) while the game goes on.
bool logWrite(const std::string& name, const std::string& text, const eng::files::WriteResult& r) {
  nlohmann::json e = {{"file", name}, {"text", text}, {"ok", r.ok}};
  if (!r.ok) e["error"] = r.error;
  eng::events().emit("write", e);
  if (r.ok) return true;
  eng::events().emit("error", {{"what", "write"}, {"file", name}, {"error", r.error}});
  if (isProgress(name) && !isUnreadable(name))
    tellPlayer(session().toldSaveFailed, "could not save " + name + " (" + r.error + "); the game goes on",
               "Saving failed", "Your progress could not be saved. The game goes on, but what you win or buy now may be lost.");
  return false;
}

bool isFlagList(const nlohmann::json& v) {
  if (!v.is_array() || v.empty()) return false;
  for (auto& e : v)
    if (!e.is_number()) return false;
  return true;
}

bool hasNumber(const nlohmann::json& v, const char* member) {
  return v.is_object() && v.contains(member) && v[member].is_number();
}

// What each table must hold for the game to read it.
bool valid(const std::string& name, const nlohmann::json& v) {
  if (name == kHeroesFile || name == kArenasFile) return isFlagList(v);
  if (name == kControlsFile) return hasNumber(v, "swipe");
  if (name == kSettingsFile) return hasNumber(v, "adCounter");
  return true;
}

// A table through the store: nothing for a missing file, a file that is not valid JSON (or
// too large or deep), or one whose value lacks what the game reads. A file that cannot be read
// at all gives nothing too, and is never written in this launch.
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

// A file that could not be read in this launch is left alone: its saves are skipped.
bool saveTable(const nlohmann::json& value, const std::string& name) {
  if (isUnreadable(name)) return false;
  return logWrite(name, value.dump(), eng::jsonStore::save(value, name));
}

// A number file's text: a missing one is created holding "0"; one that cannot be read gives
// nothing (and is left alone for the launch).
std::optional<std::string> readText(const std::string& name) {
  // One number is a few bytes: a bigger file is no number, and is not read into memory.
  auto r = eng::files::readDocumentChecked(name, 4096);
  if (r.status == eng::files::ReadStatus::Ok) return std::move(r.text);
  if (r.status == eng::files::ReadStatus::Failed) {
    markUnreadable(name, r.error);
    return std::nullopt;
  }
  if (!isUnreadable(name)) writeDataFile(name, "0");
  return "0";
}

std::string_view trimmed(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string_view(text).substr(b, e - b);
}

// A count (hits, best score) as its nearest valid value: a negative number reads as 0, one past
// the most as the most; text that is no whole number reads as 0.
long parseCount(const std::string& text) {
  std::string_view t = trimmed(text);
  bool negative = !t.empty() && t.front() == '-';
  std::string_view digits = negative ? t.substr(1) : t;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  if (negative) return 0;
  long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range || value > kMostCount) return kMostCount;
  return value;
}

long clampCount(long v) { return std::clamp(v, 0L, kMostCount); }

// A JSON number as a whole counter within bounds, whatever its type (a float of 1e300, an
// unsigned beyond the signed range).
long counterOf(const nlohmann::json& v) {
  double d;
  if (v.is_number_unsigned()) d = static_cast<double>(v.get<unsigned long long>());
  else if (v.is_number_integer()) return std::clamp(static_cast<long>(v.get<long long>()), -kMostCounter, kMostCounter);
  else if (v.is_number_float()) d = v.get<double>();
  else return 0;
  if (std::isnan(d)) return 0;
  return static_cast<long>(std::clamp(std::trunc(d), double(-kMostCounter), double(kMostCounter)));
}

// Set entries from..to (1-based) to 0, growing the list as needed.
void zeroRange(nlohmann::json& list, size_t from, size_t to) {
  while (list.size() < to) list.push_back(0);
  for (size_t i = from; i <= to; ++i) list[i - 1] = 0;
}

// The first-run contents and the steps that bring a table of an earlier version to the
// current shape. `save` is called after every step that changed the table.
template <class Save>
void shapeHeroes(std::optional<nlohmann::json>& heroes, Save save) {
  if (!heroes) {
    heroes = nlohmann::json::array({1});  // 15 heroes in the first version
    zeroRange(*heroes, 2, 15);
    save(*heroes);
  }
  if (heroes->size() < 47) {
    zeroRange(*heroes, 16, 47);
    save(*heroes);
  }
  if (heroes->size() < 56) {
    zeroRange(*heroes, 48, 56);
    save(*heroes);
  }
}

template <class Save>
void shapeArenas(std::optional<nlohmann::json>& arenas, Save save) {
  if (!arenas) {
    arenas = nlohmann::json::array({1, 1, 1, 1});  // 8 arenas in the first version
    zeroRange(*arenas, 5, 8);
    save(*arenas);
  }
  if (arenas->size() < 11) {
    zeroRange(*arenas, 9, 11);
    save(*arenas);
  }
}

template <class Save>
void shapeControls(std::optional<nlohmann::json>& controls, Save save) {
  if (controls) return;
  controls = nlohmann::json{{"swipe", 1}};
  save(*controls);
}

template <class Save>
void shapeSettings(std::optional<nlohmann::json>& settings, Save save) {
  if (!settings) {
    settings = nlohmann::json{{"adCounter", 3}};
    save(*settings);
  }
  if (!settings->contains("appID")) {
    (*settings)["appID"] = 0;
    save(*settings);
  }
}

auto saverOf(const char* file) {
  return [file](const nlohmann::json& v) { saveTable(v, file); };
}
constexpr auto kNoSave = [](const nlohmann::json&) {};

// A table as the scene reads it: what the file holds, or its first-run content unsaved.
template <class Shape>
nlohmann::json readTable(const char* file, Shape shape) {
  if (auto v = loadTable(file)) return *v;
  std::optional<nlohmann::json> fresh;
  shape(fresh, kNoSave);
  return *fresh;
}

// What the game scene read at its create.
struct Loaded {
  long bestScore = 0, hits = 0;
  int hero = 1, arena = 1;
  Owned heroes, arenas;
  nlohmann::json controls, settings;
};
Loaded& loaded() {
  static Loaded l;
  return l;
}

nlohmann::json memberOrNull(const nlohmann::json& table, const char* member) {
  return table.contains(member) ? table[member] : nlohmann::json(nullptr);
}

}  // namespace

bool Owned::owns(int n) const {
  return flags_.is_array() && n >= 1 && n <= static_cast<int>(flags_.size()) && flags_[n - 1] == 1;
}

void Owned::own(int n) {
  if (!flags_.is_array()) flags_ = nlohmann::json::array();
  while (static_cast<int>(flags_.size()) < n) flags_.push_back(0);
  flags_[n - 1] = 1;
}

std::string readDataFile(const std::string& name) { return readText(name).value_or("0"); }

namespace {
bool writeNumber(const std::string& name, const std::string& text) {
  if (isUnreadable(name)) return false;  // left alone, as above
  return logWrite(name, text, eng::files::writeDocument(name, text));
}
}  // namespace

void writeDataFile(const std::string& name, const std::string& text) { writeNumber(name, text); }

namespace {

// An index or a number in lo..hi; anything else (or an unreadable file) reads as `missing`.
long parseNumber(const std::optional<std::string>& text, long lo, long hi, long missing) {
  if (!text) return missing;
  std::string_view t = trimmed(*text);
  long value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || value < lo || value > hi) return missing;
  return value;
}

}  // namespace

long readNumber(const std::string& name, long lo, long hi, long missing) {
  return parseNumber(readText(name), lo, hi, missing);
}

int readSelectedHero() {
  long v = readNumber(kHeroFile, 0, kHeroCount);
  int hero = v == 0 ? 1 : static_cast<int>(v);
  // A hero the player does not own (an edited file, a lost purchase) is never worn.
  return loaded().heroes.owns(hero) ? hero : 1;
}

int readSelectedArena() {
  long v = readNumber(kArenaFile, 0, kArenaCount);
  return v == 0 ? 1 : static_cast<int>(v);
}

namespace {

// A purchase that a crash cut short, completed: the record names the table, the entry and the
// hit balance before and after. It is only acted on while the hits file still holds one of
// those two balances; anything else means the record is stale, and it is dropped.
void finishPurchase() {
  auto r = eng::jsonStore::read(kPurchaseFile);
  if (r.status == eng::jsonStore::LoadStatus::Missing) return;
  if (r.status == eng::jsonStore::LoadStatus::Unreadable) {
    markUnreadable(kPurchaseFile, r.error);
    return;
  }
  const nlohmann::json& p = r.value;
  auto whole = [&](const char* m) { return p.is_object() && p.contains(m) && p[m].is_number_integer(); };
  const std::string file = p.is_object() && p.contains("file") && p["file"].is_string() ? p["file"].get<std::string>() : "";
  const int count = file == kHeroesFile ? kHeroCount : file == kArenasFile ? kArenaCount : 0;
  bool usable = count > 0 && whole("index") && whole("hitsBefore") && whole("hitsAfter");
  const long index = usable ? p["index"].get<long>() : 0;
  usable = usable && index >= 1 && index <= count;
  if (usable) {
    auto text = readText(kHitsFile);
    if (!text) return;  // the balance cannot be read: keep the record for a later launch
    const long now = parseCount(*text);
    const long before = clampCount(p["hitsBefore"].get<long>()), after = clampCount(p["hitsAfter"].get<long>());
    if (now == before || now == after) {
      auto table = loadTable(file);
      if (isUnreadable(file)) return;  // try again at a launch that can read it
      if (!table) {
        if (file == kHeroesFile) shapeHeroes(table, kNoSave);
        else shapeArenas(table, kNoSave);
      }
      Owned owned(*table);
      owned.own(static_cast<int>(index));
      eng::console("completing a purchase that was cut short: entry " + std::to_string(index) + " of " + file);
      if (!saveTable(owned.flags(), file)) return;
      if (now != after) writeDataFile(kHitsFile, std::to_string(after));
    }
  } else {
    eng::console("JSON file " + std::string(kPurchaseFile) + " is not a purchase; it is dropped");
  }
  eng::files::removeDocument(kPurchaseFile);
}

Loaded firstRunValues() {
  Loaded l;
  auto fresh = [](auto shape) {
    std::optional<nlohmann::json> t;
    shape(t, kNoSave);
    return *t;
  };
  l.heroes = Owned(fresh([](auto& t, auto s) { shapeHeroes(t, s); }));
  l.arenas = Owned(fresh([](auto& t, auto s) { shapeArenas(t, s); }));
  l.controls = fresh([](auto& t, auto s) { shapeControls(t, s); });
  l.settings = fresh([](auto& t, auto s) { shapeSettings(t, s); });
  return l;
}

}  // namespace

void prepareProfile() {
  session() = Session{};
  loaded() = firstRunValues();
  // Temporaries of writes a crash cut short: the files they were for hold the old text.
  eng::files::removeStaleTemporaries({kHeroesFile, kArenasFile, kControlsFile, kSettingsFile, kBestScoreFile,
                                      kHitsFile, kHeroFile, kArenaFile, kLeaderboardFile, kPurchaseFile});
  finishPurchase();
  auto heroes = loadTable(kHeroesFile);
  shapeHeroes(heroes, saverOf(kHeroesFile));
  loaded().heroes = Owned(*heroes);
  auto arenas = loadTable(kArenasFile);
  shapeArenas(arenas, saverOf(kArenasFile));
  loaded().arenas = Owned(*arenas);
  auto controls = loadTable(kControlsFile);
  shapeControls(controls, saverOf(kControlsFile));
  auto settings = loadTable(kSettingsFile);
  shapeSettings(settings, saverOf(kSettingsFile));
}

void load() {
  // A file that could not be read keeps what this launch already has in memory.
  Loaded& l = loaded();
  auto count = [](const char* file, long& slot) {
    if (isUnreadable(file)) return;
    if (auto text = readText(file)) slot = parseCount(*text);
  };
  count(kBestScoreFile, l.bestScore);
  count(kHitsFile, l.hits);
  auto index = [](const char* file, long most, int& slot) {
    if (isUnreadable(file)) return;
    if (auto text = readText(file)) {
      long v = parseNumber(text, 0, most, 0);
      slot = v == 0 ? 1 : static_cast<int>(v);
    }
  };
  index(kHeroFile, kHeroCount, l.hero);
  index(kArenaFile, kArenaCount, l.arena);
  auto table = [](const char* file, nlohmann::json& slot, auto shape) {
    if (isUnreadable(file)) return;
    nlohmann::json fresh = readTable(file, shape);
    if (!isUnreadable(file)) slot = std::move(fresh);  // it may have failed just now
  };
  nlohmann::json heroes = l.heroes.flags(), arenas = l.arenas.flags();
  table(kHeroesFile, heroes, [](auto& t, auto s) { shapeHeroes(t, s); });
  table(kArenasFile, arenas, [](auto& t, auto s) { shapeArenas(t, s); });
  table(kControlsFile, l.controls, [](auto& t, auto s) { shapeControls(t, s); });
  table(kSettingsFile, l.settings, [](auto& t, auto s) { shapeSettings(t, s); });
  l.heroes = Owned(heroes);
  l.arenas = Owned(arenas);
  if (!l.heroes.owns(l.hero)) l.hero = 1;
}

long bestScore() { return loaded().bestScore; }
long hits() { return loaded().hits; }
int selectedHero() { return loaded().hero; }
int selectedArena() { return loaded().arena; }
const Owned& ownedHeroes() { return loaded().heroes; }
const Owned& ownedArenas() { return loaded().arenas; }

bool swipeControls() {
  const auto& c = loaded().controls;
  return c.contains("swipe") && c["swipe"] == 1;
}

long adCounter() {
  const auto& s = loaded().settings;
  auto it = s.find("adCounter");
  return it != s.end() ? counterOf(*it) : 0;
}

void saveBestScore(long score) {
  loaded().bestScore = clampCount(score);
  writeDataFile(kBestScoreFile, std::to_string(loaded().bestScore));
}

void saveHits(long hits) {
  loaded().hits = clampCount(hits);
  writeDataFile(kHitsFile, std::to_string(loaded().hits));
}

void saveSelectedHero(int hero) {
  loaded().hero = hero;
  writeDataFile(kHeroFile, std::to_string(hero));
}

void saveSelectedArena(int arena) {
  loaded().arena = arena;
  writeDataFile(kArenaFile, std::to_string(arena));
}

namespace {

// A purchase, all or nothing across a crash: the record first, then the owned flag, then the
// hits; the record goes once both are saved (start-up completes one that is still there).
void buy(Owned& owned, const char* file, int index, long hitsLeft) {
  Loaded& l = loaded();
  hitsLeft = clampCount(hitsLeft);
  bool recorded = false;
  if (!isUnreadable(file) && !isUnreadable(kHitsFile))
    recorded = saveTable({{"file", file}, {"index", index}, {"hitsBefore", l.hits}, {"hitsAfter", hitsLeft}},
                         kPurchaseFile);
  owned.own(index);
  const bool flagged = saveTable(owned.flags(), file);
  l.hits = hitsLeft;
  const bool paid = writeNumber(kHitsFile, std::to_string(hitsLeft));
  // Until both are saved the record stays, and the next start-up completes the purchase.
  if (recorded && flagged && paid) eng::files::removeDocument(kPurchaseFile);
}

}  // namespace

void buyHero(int hero, long hitsLeft) { buy(loaded().heroes, kHeroesFile, hero, hitsLeft); }

void buyArena(int arena, long hitsLeft) { buy(loaded().arenas, kArenasFile, arena, hitsLeft); }

void setSwipeControls(bool swipe) {
  loaded().controls["swipe"] = swipe ? 1 : 0;
  saveTable(loaded().controls, kControlsFile);
}

void setAdCounter(long counter) {
  loaded().settings["adCounter"] = std::clamp(counter, -kMostCounter, kMostCounter);
  saveTable(loaded().settings, kSettingsFile);
}

void flipAppID() {
  auto& s = loaded().settings;
  const bool wasZero = s.contains("appID") && s["appID"].is_number() && s["appID"] == 0;
  s["appID"] = wasZero ? 1 : 0;
  saveTable(s, kSettingsFile);
}

void publish(nlohmann::json& out) {
  const Loaded& l = loaded();
  out["adCounter"] = memberOrNull(l.settings, "adCounter");
  out["appID"] = memberOrNull(l.settings, "appID");
  out["controlsSwipe"] = memberOrNull(l.controls, "swipe");
}

eng::jsonStore::Loaded loadLeaderboard() { return eng::jsonStore::read(kLeaderboardFile); }

eng::files::WriteResult saveLeaderboard(const nlohmann::json& table) {
  return eng::jsonStore::save(table, kLeaderboardFile);
}

}  // namespace profile
