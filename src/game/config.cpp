/*
 * Builds the settings on the first settings() call and keeps them in gSettings until
 * reloadSettings() empties it. A set environment variable wins over settings.json, which wins over
 * the built-in default; homePage has no variable. A reference from settings() must not be used
 * after reloadSettings(), which destroys the object behind it.
 */
#include "game/config.h"

#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/EventLog.h"
#include "engine/Files.h"

namespace config {

namespace {

std::optional<Settings> gSettings;

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// Only these exact spellings switch off; "OFF" or "False" counts as on.
bool flag(const std::string& v) { return !(v == "0" || v == "false" || v == "off" || v == "no"); }

Settings loadSettings() {
  Settings s;
  nlohmann::json j = nlohmann::json::object();
  if (auto text = eng::files::readResource("settings.json")) {
    // With exceptions off, broken text gives a discarded value, which fails the object test below.
    j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) {
      eng::console("settings.json is not a JSON object; using defaults");
      j = nlohmann::json::object();
    }
  }
  auto str = [&](const char* key) { return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : ""; };
  // A member of the wrong type counts as absent: "interstitials": 0 is no boolean, so the default
  // true stays.
  auto boolean = [&](const char* key, bool def) { return j.contains(key) && j[key].is_boolean() ? j[key].get<bool>() : def; };
  s.adsAppKey = env("BRAWLORIX_ADS_APP_KEY").value_or(str("adsAppKey"));
  s.leaderboardId = env("BRAWLORIX_LEADERBOARD_ID").value_or(str("leaderboardId"));
  s.iosAppId = env("BRAWLORIX_IOS_APP_ID").value_or(str("iosAppId"));
  s.homePage = str("homePage");
  s.rewardedVideos = boolean("rewardedVideos", true);
  s.interstitials = boolean("interstitials", true);
  s.gameServicesFail = boolean("gameServicesFail", false);
  if (auto v = env("BRAWLORIX_REWARDED_VIDEOS")) s.rewardedVideos = flag(*v);
  if (auto v = env("BRAWLORIX_INTERSTITIALS")) s.interstitials = flag(*v);
  if (auto v = env("BRAWLORIX_GAME_SERVICES_FAIL")) s.gameServicesFail = flag(*v);
  // A malformed key is only reported, without its text, and stays in the settings.
  if (!isValidAdsKey(s.adsAppKey)) eng::console("the advertising key setting is not 48 lowercase hexadecimal characters");
  return s;
}

}  // namespace

bool isValidAdsKey(const std::string& key) {
  if (key.size() != 48) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

const Settings& settings() {
  if (!gSettings) gSettings = loadSettings();
  return *gSettings;
}

void reloadSettings() { gSettings.reset(); }

}  // namespace config
