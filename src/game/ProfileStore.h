#pragma once
// Inside the profile: the saved files' names, what this launch knows about them, and their
// reading and writing within bounds (ProfileStore.cpp); what the game scene read at its create.
// Only the profile's own files include this.
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Files.h"
#include "game/Profile.h"

namespace profile::store {

// The files.
inline constexpr const char* kHeroesFile = "boughtCharacters.json";
inline constexpr const char* kArenasFile = "boughtArenas.json";
inline constexpr const char* kControlsFile = "controls.json";
inline constexpr const char* kSettingsFile = "defSet.json";
inline constexpr const char* kBestScoreFile = "highScore1.data";
inline constexpr const char* kHitsFile = "hits.data";
inline constexpr const char* kHeroFile = "m.data";
inline constexpr const char* kArenaFile = "selectedArena.data";
// A purchase in progress: written before its two files and removed after them, so a purchase
// cut short is completed at the next start-up.
inline constexpr const char* kPurchaseFile = "purchase.json";

// The hit balance and the best score never pass this (no play comes near it), so adding a
// knock-out can never overflow; a file holding more reads as this.
// Where a long has only 32 bits (the web build), the cap is 999,999,999.
inline constexpr long long kMostCountWide = 999'999'999'999LL;
inline constexpr long kMostCount =
    std::numeric_limits<long>::max() >= kMostCountWide ? static_cast<long>(kMostCountWide) : 999'999'999L;
// The interstitial counter, likewise, either way.
inline constexpr long kMostCounter = 1'000'000'000L;

// What this launch knows beyond the files; start-up begins it afresh.
struct Session {
  // Files that are there but could not be read: never written in this launch, so whatever
  // they hold survives until they can be read again.
  std::set<std::string, std::less<>> unreadable;
  bool toldUnreadable = false;
  bool toldSaveFailed = false;
};
Session& session();

bool isUnreadable(std::string_view name);
// Marks a file that is there but cannot be read, telling the player once per launch.
void markUnreadable(const std::string& name, const std::string& error);

// A table through the store: nothing for a missing file, a file that is not valid JSON (or
// too large or deep), or one whose value lacks what the game reads. A file that cannot be read
// at all gives nothing too, and is never written in this launch.
std::optional<nlohmann::json> loadTable(const std::string& name);
// Whether a table file holds exactly `now` as saved (the bytes its save writes) and `now` is a
// table the game reads: then loading it gives `now` again, and the scene's read at create
// need not parse it (it reads the bytes into a buffer kept from call to call).
bool holdsAsSaved(std::string_view name, const nlohmann::json& now);
// A file that could not be read in this launch is left alone: its saves are skipped.
bool saveTable(const nlohmann::json& value, const std::string& name);
// A number file's text: a missing one is created holding "0"; one that cannot be read gives
// nothing (and is left alone for the launch).
std::optional<std::string> readText(std::string_view name);
// A number file's replacement, logged; skipped for a file unreadable in this launch.
bool writeNumber(const std::string& name, const std::string& text);

// A count (hits, best score) as its nearest valid value: a negative number reads as 0, one past
// the most as the most; text that is no whole number reads as 0.
long parseCount(const std::string& text);
long clampCount(long v);
// A JSON number as a whole counter within bounds, whatever its type (a float of 1e300, an
// unsigned beyond the signed range).
long counterOf(const nlohmann::json& v);
// An index or a number in lo..hi; anything else (or an unreadable file) reads as `missing`.
long parseNumber(const std::optional<std::string>& text, long lo, long hi, long missing);

// What the game scene read at its create.
struct Loaded {
  long bestScore = 0, hits = 0;
  int hero = 1, arena = 1;
  Owned heroes, arenas;
  nlohmann::json controls, settings;
};
Loaded& loaded();

// The purchase record (ProfilePurchase.cpp): a purchase that a crash cut short, completed at
// start-up; and a purchase made.
void finishPurchase();
void buy(Owned& owned, const char* file, int index, long hitsLeft);

}  // namespace profile::store
