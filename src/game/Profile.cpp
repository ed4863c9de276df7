#include "game/Profile.h"

#include <algorithm>
#include <optional>

#include "engine/Files.h"
#include "engine/JsonStore.h"
#include "game/ProfileMigrations.h"
#include "game/ProfileStore.h"

namespace profile {

using namespace store;

namespace {

nlohmann::json memberOrNull(const nlohmann::json& table, const char* member) {
  return table.contains(member) ? table[member] : nlohmann::json(nullptr);
}

}  // namespace

bool Owned::owns(int n) const {
  return flags_.is_array() && n >= 1 && n <= static_cast<int>(flags_.size()) && flags_[n - 1] == 1;
}

// n counts from 1 and must be at least 1. own(5) on a three-entry list appends two zeros and then
// sets the fifth entry to 1.
void Owned::own(int n) {
  if (!flags_.is_array()) flags_ = nlohmann::json::array();
  while (static_cast<int>(flags_.size()) < n) flags_.push_back(0);
  flags_[n - 1] = 1;
}

int readSelectedHero() {
  // Zero also stands for an unreadable file and for a number out of range, so all of these end as
  // hero 1.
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

Loaded firstRunValues() {
  Loaded l;
  // Runs a shape step on an empty table without saving, so the defaults come from the same code as
  // the migrations. Heroes grow from 15 entries to 47 and then to 56.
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
  // Temporaries of writes a crash cut short: the files they were for hold the old text. (The
  // online board's too: a registration cut short would leave its secret in one.)
  eng::files::removeStaleTemporaries({kHeroesFile, kArenasFile, kControlsFile, kSettingsFile, kBestScoreFile,
                                      kHitsFile, kHeroFile, kArenaFile, kLeaderboardFile, kPurchaseFile,
                                      kLeaderboardOutboxFile, kLeaderboardPlayerFile, kLeaderboardNameFile});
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
  // A table's new value, or nothing when what the launch has stands. A file that holds just
  // what the launch has, as its save wrote it, would load as that again: it is not parsed
  // (a replay's fresh scene reads the profile without allocating).
  auto table = [](const char* file, const nlohmann::json& now, auto shape) -> std::optional<nlohmann::json> {
    if (isUnreadable(file) || holdsAsSaved(file, now)) return std::nullopt;
    nlohmann::json fresh = readTable(file, shape);
    if (isUnreadable(file)) return std::nullopt;  // it may have failed just now
    return fresh;
  };
  if (auto v = table(kHeroesFile, l.heroes.flags(), [](auto& t, auto s) { shapeHeroes(t, s); }))
    l.heroes = Owned(std::move(*v));
  if (auto v = table(kArenasFile, l.arenas.flags(), [](auto& t, auto s) { shapeArenas(t, s); }))
    l.arenas = Owned(std::move(*v));
  if (auto v = table(kControlsFile, l.controls, [](auto& t, auto s) { shapeControls(t, s); })) l.controls = std::move(*v);
  if (auto v = table(kSettingsFile, l.settings, [](auto& t, auto s) { shapeSettings(t, s); })) l.settings = std::move(*v);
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
  // Memory takes the clamped score even when the write fails, and the file is given the same
  // number.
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

void setSwipeControls(bool swipe) {
  // Stored as a number because a JSON boolean would fail the check in loadTable() and the table
  // would be ignored.
  loaded().controls["swipe"] = swipe ? 1 : 0;
  saveTable(loaded().controls, kControlsFile);
}

void setAdCounter(long counter) {
  loaded().settings["adCounter"] = std::clamp(counter, -kMostCounter, kMostCounter);
  saveTable(loaded().settings, kSettingsFile);
}

void flipAppID() {
  auto& s = loaded().settings;
  // A missing or non-numeric appID becomes 0, and the next call makes it 1.
  const bool wasZero = s.contains("appID") && s["appID"].is_number() && s["appID"] == 0;
  s["appID"] = wasZero ? 1 : 0;
  saveTable(s, kSettingsFile);
}

void publish(nlohmann::json& out) {
  const Loaded& l = loaded();
  // Values go out raw: a stored 2.5 is published as 2.5 while adCounter() returns 2.
  out["adCounter"] = memberOrNull(l.settings, "adCounter");
  out["appID"] = memberOrNull(l.settings, "appID");
  out["controlsSwipe"] = memberOrNull(l.controls, "swipe");
}

eng::jsonStore::Loaded loadLeaderboard() { return eng::jsonStore::read(kLeaderboardFile); }

eng::files::WriteResult saveLeaderboard(const nlohmann::json& table) {
  return eng::jsonStore::save(table, kLeaderboardFile);
}

}  // namespace profile
