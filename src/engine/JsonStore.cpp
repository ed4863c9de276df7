#include "engine/JsonStore.h"

#include <string>

#include "engine/EventLog.h"
#include "engine/Files.h"

namespace eng::jsonStore {

bool save(const nlohmann::json& value, std::string_view fileName) {
  std::string text;
  try {
    text = value.dump();
  } catch (const nlohmann::json::exception&) {  // a string that is not UTF-8
    console("could not save " + std::string(fileName) + ": the value is not valid JSON text");
    return false;
  }
  return files::writeDocument(fileName, text);
}

std::optional<nlohmann::json> load(std::string_view fileName) {
  auto text = files::readDocument(fileName);
  if (!text) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    console("JSON file " + std::string(fileName) + " is not valid JSON; it is ignored");
    return std::nullopt;
  }
  return value;
}

}  // namespace eng::jsonStore
