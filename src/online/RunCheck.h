#pragma once
// What a submission's run record must be before the service stores or replays it: a bounded
// JSON text, an object of the record's own keys only, each of its type and range, and a screen
// the game supports. What is stored and replayed is the record's canonical form (the record
// written out again, keys in order, no extra bytes), and that form's hash names the run.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "online/Run.h"


namespace online {

// The deepest nesting of arrays and objects in a JSON text (outside strings), found without
// parsing: a body nested deeper than a request can be is refused before any parser or
// serializer recurses through it.
size_t jsonDepth(std::string_view text);

// A request body: a JSON object nested at most `maxDepth` deep; nothing on an error, with
// the reason (and `error` set to the answer's code).
struct BodyError {
  std::string code, message;
};
std::optional<nlohmann::json> parseObject(std::string_view text, size_t maxDepth, BodyError* error);

// The largest screen a run may claim: each side from 64 to 4096 pixels, at most a 4K screen's
// pixels (a replay draws nothing, but its display is made that big).
inline constexpr int kMinScreenSide = 64, kMaxScreenSide = 4096;
inline constexpr long kMaxScreenPixels = 3840L * 2160;

// A run record from its JSON, checked against the record's schema (no key the record does not
// have, every field of its type and range, the screen bounded); nothing on an error, with the
// reason in `why`.
std::optional<RunRecord> checkRun(const nlohmann::json& j, std::string* why);

// The canonical text of a record (what is stored and replayed) and its SHA-256 in hex.
std::string canonicalRun(const RunRecord& r);
std::string runHash(const std::string& canonicalText);

}  // namespace online
