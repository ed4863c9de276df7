#include "game/Profile.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "engine/EventLog.h"
#include "engine/Files.h"
#include "engine/JsonStore.h"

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

// Every profile write is logged with its outcome; a failed one also as an "error".
void logWrite(const std::string& name, const std::string& text, const eng::files::WriteResult& r) {
  nlohmann::json e = {{"file", name}, {"text", text}, {"ok", r.ok}};
  if (!r.ok) e["error"] = r.error;
  eng::events().emit("write", e);
  if (!r.ok) eng::events().emit("error", {{"what", "write"}, {"file", name}, {"error", r.error}});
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

// A table through the store: nothing for a missing file, a file that is not valid JSON, or one
// whose value lacks what the game reads.
std::optional<nlohmann::json> loadTable(const std::string& name) {
  auto v = eng::jsonStore::load(name);
  if (!v || !valid(name, *v)) return std::nullopt;
  return v;
}

void saveTable(const nlohmann::json& value, const std::string& name) {
  logWrite(name, value.dump(), eng::jsonStore::save(value, name));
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

std::string readDataFile(const std::string& name) {
  if (auto text = eng::files::readDocument(name)) return *text;
  writeDataFile(name, "0");
  return "0";
}

void writeDataFile(const std::string& name, const std::string& text) {
  logWrite(name, text, eng::files::writeDocument(name, text));
}

long readNumber(const std::string& name, long lo, long hi, long missing) {
  std::string text = readDataFile(name);
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  long value = 0;
  auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, value);
  if (b == e || ec != std::errc() || end != text.data() + e || value < lo || value > hi) return missing;
  return value;
}

int readSelectedHero() {
  long v = readNumber(kHeroFile, 0, kHeroCount);
  return v == 0 ? 1 : static_cast<int>(v);
}

int readSelectedArena() {
  long v = readNumber(kArenaFile, 0, kArenaCount);
  return v == 0 ? 1 : static_cast<int>(v);
}

void prepareProfile() {
  // Temporaries of writes a crash cut short: the files they were for hold the old text.
  eng::files::removeStaleTemporaries({kHeroesFile, kArenasFile, kControlsFile, kSettingsFile, kBestScoreFile,
                                      kHitsFile, kHeroFile, kArenaFile, kLeaderboardFile});
  auto heroes = loadTable(kHeroesFile);
  shapeHeroes(heroes, saverOf(kHeroesFile));
  auto arenas = loadTable(kArenasFile);
  shapeArenas(arenas, saverOf(kArenasFile));
  auto controls = loadTable(kControlsFile);
  shapeControls(controls, saverOf(kControlsFile));
  auto settings = loadTable(kSettingsFile);
  shapeSettings(settings, saverOf(kSettingsFile));
}

void load() {
  Loaded& l = loaded();
  constexpr long kMost = std::numeric_limits<long>::max();
  l.bestScore = readNumber(kBestScoreFile, 0, kMost);
  l.hits = readNumber(kHitsFile, 0, kMost);
  l.hero = readSelectedHero();
  l.arena = readSelectedArena();
  l.heroes = Owned(readTable(kHeroesFile, [](auto& t, auto s) { shapeHeroes(t, s); }));
  l.arenas = Owned(readTable(kArenasFile, [](auto& t, auto s) { shapeArenas(t, s); }));
  l.controls = readTable(kControlsFile, [](auto& t, auto s) { shapeControls(t, s); });
  l.settings = readTable(kSettingsFile, [](auto& t, auto s) { shapeSettings(t, s); });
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
  return it != s.end() && it->is_number() ? it->get<long>() : 0;
}

void saveBestScore(long score) {
  loaded().bestScore = score;
  writeDataFile(kBestScoreFile, std::to_string(score));
}

void saveHits(long hits) {
  loaded().hits = hits;
  writeDataFile(kHitsFile, std::to_string(hits));
}

void saveSelectedHero(int hero) {
  loaded().hero = hero;
  writeDataFile(kHeroFile, std::to_string(hero));
}

void saveSelectedArena(int arena) {
  loaded().arena = arena;
  writeDataFile(kArenaFile, std::to_string(arena));
}

void buyHero(int hero, long hitsLeft) {
  Loaded& l = loaded();
  l.heroes.own(hero);
  saveHits(hitsLeft);
  saveTable(l.heroes.flags(), kHeroesFile);
}

void buyArena(int arena, long hitsLeft) {
  Loaded& l = loaded();
  saveHits(hitsLeft);
  l.arenas.own(arena);
  saveTable(l.arenas.flags(), kArenasFile);
}

void setSwipeControls(bool swipe) {
  loaded().controls["swipe"] = swipe ? 1 : 0;
  saveTable(loaded().controls, kControlsFile);
}

void setAdCounter(long counter) {
  loaded().settings["adCounter"] = counter;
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
