/*
 * Saves JSON values as whole documents and reads them back within size and nesting limits. read()
 * passes the byte limit to the file layer and hands the text to parseBounded(), which checks size
 * and depth before the parser builds a value. load() reduces the outcome to a value or nothing,
 * and writes the console line for unreadable files that read() leaves to its caller.
 */
#include "engine/JsonStore.h"

#include <algorithm>
#include <string>

#include "engine/EventLog.h"
#include "engine/Files.h"

namespace eng::jsonStore {

namespace {

// The deepest nesting of arrays and objects in the text, scanning strings properly, or -1
// once it passes the limit (the scan stops there).
int nesting(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  // Brackets inside a string are not nesting, and a backslash hides the next character, so an
  // escaped quote does not end the string.
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 2, "[[1]]" passes and a third opening bracket ends the scan.
      if (++depth > limit) return -1;
      deepest = std::max(deepest, depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Parsed parseBounded(std::string_view text, const Limits& limits) {
  if (text.size() > limits.maxBytes) return {std::nullopt, "is larger than " + std::to_string(limits.maxBytes) + " bytes"};
  if (nesting(text, limits.maxDepth) < 0)
    return {std::nullopt, "is nested deeper than " + std::to_string(limits.maxDepth) + " levels"};
  // With exceptions off, a syntax error comes back as a discarded value instead of a throw.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return {std::nullopt, "is not valid JSON"};
  return {std::move(value), ""};
}

files::WriteResult save(const nlohmann::json& value, std::string_view fileName) {
  std::string text;
  // dump() throws on invalid UTF-8. The text is made in full before writeDocument() is called, so
  // a failure here leaves the stored file as it was.
  try {
    text = value.dump();
  } catch (const nlohmann::json::exception&) {  // a string that is not UTF-8
    console("could not save " + std::string(fileName) + ": the value is not valid JSON text");
    return {false, "the value is not valid JSON text"};
  }
  return files::writeDocument(fileName, text);
}

Loaded read(std::string_view fileName, const Limits& limits) {
  // A file over the limit is not even read into memory.
  auto r = files::readDocumentChecked(fileName, limits.maxBytes);
  if (r.status == files::ReadStatus::Missing) return {};
  if (r.status == files::ReadStatus::Failed) return {LoadStatus::Unreadable, nullptr, r.error};
  auto parsed = r.tooLarge ? Parsed{std::nullopt, "is larger than " + std::to_string(limits.maxBytes) + " bytes"}
                           : parseBounded(r.text, limits);
  if (!parsed.value) {
    console("JSON file " + std::string(fileName) + " " + parsed.problem + "; it is ignored");
    return {LoadStatus::Broken, nullptr, parsed.problem};
  }
  return {LoadStatus::Ok, std::move(*parsed.value), ""};
}

std::optional<nlohmann::json> load(std::string_view fileName) {
  auto r = read(fileName);
  if (r.status == LoadStatus::Unreadable)
    console("JSON file " + std::string(fileName) + " could not be read (" + r.error + "); it is ignored");
  if (r.status != LoadStatus::Ok) return std::nullopt;
  return std::move(r.value);
}

}  // namespace eng::jsonStore
