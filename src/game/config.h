#pragma once
// App-wide settings: read once from "settings.json" in the resource directory, each one
// overridable by an environment variable. Secrets (the advertising key) are never logged.
#include <string>

namespace config {

inline constexpr const char* kPackageId = "com.vennoral.brawlorix";

struct Settings {
  std::string adsAppKey;       // BRAWLORIX_ADS_APP_KEY; 48 lowercase hexadecimal characters
  std::string leaderboardId;   // BRAWLORIX_LEADERBOARD_ID
  std::string iosAppId;        // BRAWLORIX_IOS_APP_ID; empty: the iOS rating link stays unset
  std::string homePage;        // the game's own page: the rate button's link where no store has one
  bool rewardedVideos = true;  // BRAWLORIX_REWARDED_VIDEOS=0 switches the house videos off
  bool interstitials = true;   // BRAWLORIX_INTERSTITIALS=0
  bool gameServicesFail = false;  // BRAWLORIX_GAME_SERVICES_FAIL=1: initialisation reports an error
};

// Loads on first use.
const Settings& settings();
// Forget the loaded settings (tests change the environment between runs).
void reloadSettings();

// True for exactly 48 lowercase hexadecimal characters.
bool isValidAdsKey(const std::string& key);

}  // namespace config
