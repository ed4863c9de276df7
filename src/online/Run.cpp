/*
 * Turns a run record into JSON and back, and holds the id of the build. Writing does no checks;
 * reading takes the fields one at a time, tests each before converting it, and stops at the first
 * that fails. A record within those limits comes back from its own JSON unchanged. Keys the reader
 * does not know are passed over.
 */
#include "online/Run.h"

#include "game/helpers/heroSettings.h"
#include "online/Daily.h"

#ifndef BRAWLORIX_BUILD_ID
#define BRAWLORIX_BUILD_ID "dev"
#endif

namespace online {

const std::string& buildId() {
  static const std::string id = BRAWLORIX_BUILD_ID;
  return id;
}

nlohmann::json toJson(const RunRecord& r) {
  // A braced list made only of pairs that start with a string becomes an object; the two screen
  // numbers become an array. The object sorts its keys, so the order here never shows in the text.
  nlohmann::json j = {{"build", r.build},
          {"seed", r.seed},
          {"screen", {r.screenWidth, r.screenHeight}},
          {"hero", r.hero},
          {"swipe", r.swipe},
          {"pool", r.pool},
          {"rewardedVideos", r.rewardedVideos},
          {"adFrames", r.adFrames},
          {"input", r.input}};
  if (r.daily) j["daily"] = *r.daily;  // only a daily's: an ordinary run's text stays as it was
  return j;
}

std::optional<RunRecord> runFromJson(const nlohmann::json& j, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<RunRecord> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!j.is_object()) return fail("run must be an object");
  // contains goes first: operator[] on a const object is undefined for an absent key.
  auto has = [&](const char* k, auto pred) { return j.contains(k) && pred(j[k]); };
  // Parsed text holds a number >= 0 as unsigned, but JSON built from a signed int does not, hence
  // the second test. Unsigned is tried first, so a seed above the int64_t range is not read as
  // negative.
  auto isUint = [](const nlohmann::json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0); };
  RunRecord r;
  if (!has("build", [](auto& v) { return v.is_string(); })) return fail("run.build must be a string");
  r.build = j["build"].get<std::string>();
  if (!has("seed", isUint)) return fail("run.seed must be a whole number >= 0");
  r.seed = j["seed"].get<uint64_t>();
  if (!has("screen", [](auto& v) { return v.is_array() && v.size() == 2 && v[0].is_number_integer() && v[1].is_number_integer(); }))
    return fail("run.screen must be [width, height]");
  r.screenWidth = j["screen"][0].get<int>();
  r.screenHeight = j["screen"][1].get<int>();
  if (r.screenWidth < 64 || r.screenHeight < 64 || r.screenWidth > 8192 || r.screenHeight > 8192)
    return fail("run.screen is out of range");
  const int heroes = heroSettings::kHeroCount;
  // Compared as 64 bits before the narrowing to int: 4294967297 is refused here, where an int
  // could wrap it to hero 1.
  auto isHero = [heroes](const nlohmann::json& v) { return v.is_number_integer() && v.get<int64_t>() >= 1 && v.get<int64_t>() <= heroes; };
  if (!has("hero", isHero)) return fail("run.hero must be a hero number");
  r.hero = j["hero"].get<int>();
  if (!has("swipe", [](auto& v) { return v.is_boolean(); })) return fail("run.swipe must be true or false");
  r.swipe = j["swipe"].get<bool>();
  if (!has("pool", [](auto& v) { return v.is_array() && v.size() == kPoolSize; })) return fail("run.pool must list 20 heroes");
  for (int i = 0; i < kPoolSize; ++i) {
    if (!isHero(j["pool"][i])) return fail("run.pool must list 20 heroes");
    r.pool[i] = j["pool"][i].get<int>();
  }
  if (!has("rewardedVideos", [](auto& v) { return v.is_boolean(); })) return fail("run.rewardedVideos must be true or false");
  r.rewardedVideos = j["rewardedVideos"].get<bool>();
  if (!has("adFrames", [](auto& v) { return v.is_number_integer() && v.template get<int64_t>() >= 0 && v.template get<int64_t>() <= 36000; }))
    return fail("run.adFrames must be a whole number from 0 to 36000");
  r.adFrames = j["adFrames"].get<long>();
  if (!has("input", [](auto& v) { return v.is_string(); })) return fail("run.input must be a string");
  r.input = j["input"].get<std::string>();
  if (r.input.size() > kMaxInputBytes) return fail("run.input is too long");
  // The one optional key: leaving it out gives an ordinary run, but a null is refused.
  if (j.contains("daily")) {
    if (!j["daily"].is_string() || !isDay(j["daily"].get<std::string>())) return fail("run.daily must be a day, YYYY-MM-DD");
    r.daily = j["daily"].get<std::string>();
  }
  return r;
}

}  // namespace online
