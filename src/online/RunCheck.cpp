/*
 * Bounds a request's text and the run in it, then gives an accepted run one fixed text and a name.
 * The order matters: parseObject measures the nesting before it parses, and checkRun goes through
 * the keys before runFromJson reads the values, then adds limits of its own. canonicalRun's text
 * is what runHash is meant to be given.
 */
#include "online/RunCheck.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>

namespace online {

size_t jsonDepth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char ch : text) {
    if (inString) {
      // An escape covers one character only, so in "a\\" the second backslash is used up and the
      // quote after it ends the string.
      if (escaped) escaped = false;
      else if (ch == '\\') escaped = true;
      else if (ch == '"') inString = false;
      continue;
    }
    if (ch == '"') {
      inString = true;
    } else if (ch == '[' || ch == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((ch == ']' || ch == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::optional<nlohmann::json> parseObject(std::string_view text, size_t maxDepth, BodyError* error) {
  auto fail = [&](const char* code, const char* message) -> std::optional<nlohmann::json> {
    if (error) *error = {code, message};
    return std::nullopt;
  };
  if (jsonDepth(text) > maxDepth) return fail("bad_request", "the body is nested too deeply");
  // With false as the last argument, bad JSON gives a discarded value instead of an exception.
  auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return fail("malformed_json", "the body is not valid JSON");
  if (!j.is_object()) return fail("bad_request", "the body must be a JSON object");
  return j;
}

std::optional<RunRecord> checkRun(const nlohmann::json& j, std::string* why) {
  static const std::array<const char*, 9> kKeys = {"build", "seed", "screen", "hero", "swipe",
                                                   "pool", "rewardedVideos", "adFrames", "input"};
  auto fail = [&](const std::string& reason) -> std::optional<RunRecord> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (!j.is_object()) return fail("run must be an object");
  for (const auto& item : j.items()) {
    const std::string& key = item.key();  // not a structured binding: clang 14 cannot capture one
    if (std::find_if(kKeys.begin(), kKeys.end(), [&](const char* k) { return key == k; }) == kKeys.end())
      return fail("run has a key a run record does not have: " + key.substr(0, 32));
  }
  auto r = runFromJson(j, why);
  if (!r) return r;
  if (r->build.empty() || r->build.size() > 64) return fail("run.build must be 1 to 64 characters");
  // Narrower than runFromJson's 8192 a side, and the area counts too: 3840 x 2160 just passes,
  // while 4096 x 2160 is 8847360 pixels, over the 8294400 allowed.
  const long w = r->screenWidth, h = r->screenHeight;
  if (w < kMinScreenSide || h < kMinScreenSide || w > kMaxScreenSide || h > kMaxScreenSide || w * h > kMaxScreenPixels)
    return fail("run.screen is larger than the game supports");
  return r;
}

std::string canonicalRun(const RunRecord& r) { return toJson(r).dump(); }

std::string runHash(const std::string& canonicalText) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(canonicalText.data()), canonicalText.size(), md);
  static const char* digits = "0123456789abcdef";
  std::string out(2 * SHA256_DIGEST_LENGTH, '0');
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    // High half first: the byte 0xA7 becomes "a7", so the name has 64 characters.
    out[2 * i] = digits[md[i] >> 4];
    out[2 * i + 1] = digits[md[i] & 15];
  }
  return out;
}

}  // namespace online
