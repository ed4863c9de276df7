#pragma once
// The saved profile: eight small files in the documents directory.
//   boughtCharacters.json  array of 56 flags (1 owned, 0 not), hero 1 owned from the start
//   boughtArenas.json      array of 11 flags, arenas 1 to 4 owned from the start
//   controls.json          {"swipe": 1 | 0}
//   defSet.json            {"adCounter": n, "appID": 0 | 1}
//   highScore1.data, hits.data, m.data, selectedArena.data   one whole number as decimal text
// Every write goes through the atomic file layer and is logged as a "write" event.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "game/helpers/heroSettings.h"

namespace profile {

inline constexpr int kHeroCount = heroSettings::kHeroCount;  // the roster's length
inline constexpr int kArenaCount = 11;

// The whole text of a number file; a missing file is created holding "0" (when it can be)
// and reads as "0".
std::string readDataFile(const std::string& name);
// Replace the file's text. A file that cannot be written is skipped silently.
void writeDataFile(const std::string& name, const std::string& text);

// A number file read as a whole number from lo to hi. Text that is not a whole decimal number
// in that range (empty, garbage, a fraction, out of range) reads as `missing`, without
// rewriting the file.
long readNumber(const std::string& name, long lo, long hi, long missing = 0);
// The selected hero (1 to 56) and arena (1 to 11): 0 or anything unusable becomes 1.
int readSelectedHero();
int readSelectedArena();

// The JSON files through the table store. load() gives nothing for a missing file, a file
// that is not valid JSON, or one whose value lacks what the game reads (see valid()).
std::optional<nlohmann::json> load(const std::string& name);
void save(const nlohmann::json& value, const std::string& name);

// First-run defaults and migrations; once per launch.
void prepareProfile();

}  // namespace profile
