#pragma once
// The JSON table store: a JSON value saved whole under a plain file name in the documents
// directory, and loaded back. Arrays keep their order; the member order and white space of
// the text are the store's own.
//
// Stored files are the game's own and tiny, but a player (or a broken disk) can put anything
// there: a file is parsed only when it is within the size and nesting limits, checked on the
// raw text before any parsing, so no value that reaches the game is deeper than the limit.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Files.h"

namespace eng::jsonStore {

struct Limits {
  size_t maxBytes = 64 * 1024;
  int maxDepth = 16;  // arrays and objects inside each other; a number alone is depth 0
};

// Why a text was refused, or empty when it parsed.
struct Parsed {
  std::optional<nlohmann::json> value;
  std::string problem;  // "is not valid JSON", "is larger than 65536 bytes", ...
};
// Parse outside JSON text within the limits. Never recurses on the text.
Parsed parseBounded(std::string_view text, const Limits& limits = {});

// Replace the file with the value, atomically (see Files.h), with the outcome.
files::WriteResult save(const nlohmann::json& value, std::string_view fileName);

// A load that tells the cases apart: Missing (no such file, the first-run case), Unreadable
// (the file is there but could not be read: it must not be replaced), Broken (read, but not
// valid JSON or over the limits: one console line names the file) and Ok.
enum class LoadStatus { Ok, Missing, Unreadable, Broken };
struct Loaded {
  LoadStatus status = LoadStatus::Missing;
  nlohmann::json value;  // when Ok
  std::string error;     // when Unreadable or Broken
};
Loaded read(std::string_view fileName, const Limits& limits = {});

// The value the file holds; nothing when the file is missing, unreadable, its name refused,
// or its text is not valid JSON within the limits (which also writes one console line).
std::optional<nlohmann::json> load(std::string_view fileName);

}  // namespace eng::jsonStore
