#pragma once
// The saved profile: every file the game keeps in the documents directory, each listed here
// with its first-run content. Nothing else in the game knows a file name: the profile's own are
// named in ProfileStore.h, the game services' below.
//   boughtCharacters.json  array of 56 flags (1 owned, 0 not), hero 1 owned from the start
//   boughtArenas.json      array of 11 flags, arenas 1 to 4 owned from the start
//   controls.json          {"swipe": 1 | 0}
//   defSet.json            {"adCounter": n, "appID": 0 | 1}
//   highScore1.data, hits.data, m.data, selectedArena.data   one whole number as decimal text
//   leaderboard.json       the local leaderboard (the local game services' own table)
//   leaderboardOutbox.json, leaderboardPlayer.json, leaderboardName.json   the online
//                          leaderboard's outbox, the player's identity and the name they chose,
//                          read and written by the online provider itself
// Every profile write goes through the atomic file layer and is logged as a "write" event.
//
// Start-up calls prepareProfile() once per launch. The game scene calls load() at every
// create: it reads the number files and the tables again, and the accessors below answer from
// what it read; every change is saved at the moment it is made.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/JsonStore.h"
#include "game/helpers/heroSettings.h"

namespace profile {

inline constexpr int kHeroCount = heroSettings::kHeroCount;  // the roster's length
inline constexpr int kArenaCount = 11;

// The saved files that the game services keep themselves.
inline constexpr const char* kLeaderboardFile = "leaderboard.json";
inline constexpr const char* kLeaderboardOutboxFile = "leaderboardOutbox.json";
inline constexpr const char* kLeaderboardPlayerFile = "leaderboardPlayer.json";
inline constexpr const char* kLeaderboardNameFile = "leaderboardName.json";

// Owned flags by 1-based index (heroes or arenas).
class Owned {
 public:
  Owned() = default;
  explicit Owned(nlohmann::json flags) : flags_(std::move(flags)) {}
  bool owns(int n) const;
  // The flags as saved.
  const nlohmann::json& flags() const { return flags_; }
  // Entry n becomes owned, the list growing as needed (the profile's purchases).
  void own(int n);

 private:
  nlohmann::json flags_ = nlohmann::json::array();
};

// First-run defaults and migrations; once per launch.
void prepareProfile();
// The selected hero as start-up reads it for the hero's figures (creating m.data on a first
// run): 1 to 56, 0 or anything unusable becomes 1.
int readSelectedHero();

// The game scene's read at create, in the order of its files: the best score, the hit
// balance, the selected hero and arena (each number file created holding "0" when missing),
// then the four tables (a table that cannot be read stands at its first-run content).
void load();
long bestScore();
long hits();
int selectedHero();
int selectedArena();
const Owned& ownedHeroes();
const Owned& ownedArenas();
bool swipeControls();
long adCounter();

// Changes, each saved at once.
void saveBestScore(long score);
void saveHits(long hits);
void saveSelectedHero(int hero);
void saveSelectedArena(int arena);
// A purchase, all or nothing across a crash: a record of it, the flag, the hit balance left
// after it, and the record removed; start-up completes a purchase whose record is still there.
void buyHero(int hero, long hitsLeft);
void buyArena(int arena, long hitsLeft);
void setSwipeControls(bool swipe);
void setAdCounter(long counter);
// Flips appID (0 becomes 1, anything else 0); the scene does it at every hide.
void flipAppID();

// The settings tables' members as they stand, for the scene's published state (null when
// the table lacks them): adCounter, appID, controlsSwipe.
void publish(nlohmann::json& out);

// The local leaderboard's table as stored (Missing, Unreadable, Broken or Ok: a board that
// could not be read must not be replaced), and its save.
eng::jsonStore::Loaded loadLeaderboard();
eng::files::WriteResult saveLeaderboard(const nlohmann::json& table);

// The layer beneath, for tests and tools: a number file's whole text (a missing file is
// created holding "0", when it can be) and its replacement; a number file read as a whole
// number from lo to hi, anything else reading as `missing` without a rewrite.
std::string readDataFile(const std::string& name);
void writeDataFile(const std::string& name, const std::string& text);
long readNumber(const std::string& name, long lo, long hi, long missing = 0);
int readSelectedArena();

}  // namespace profile
