#pragma once
// The JSON table store: a JSON value saved whole under a plain file name in the documents
// directory, and loaded back. Arrays keep their order; the member order and white space of
// the text are the store's own.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng::jsonStore {

// Replace the file with the value, atomically (see Files.h). False when it could not.
bool save(const nlohmann::json& value, std::string_view fileName);

// The value the file holds; nothing when the file is missing, its name refused, or its text
// is not valid JSON (which also writes one console line naming the file).
std::optional<nlohmann::json> load(std::string_view fileName);

}  // namespace eng::jsonStore
