#include "game/helpers/SheetDescriptor.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Files.h"

std::optional<std::string> resourceFilePath(std::string_view relative) {
  if (!eng::files::isSafeRelativePath(relative)) return std::nullopt;
  // The directory the app's images come from, else the file layer's own setting.
  std::string base = eng::paths().resources;
  if (base.empty()) base = eng::files::resourceDir().string();
  if (base.empty()) return std::string(relative);
  return base + "/" + std::string(relative);
}

namespace {
std::optional<std::string> readText(const std::string& relative) {
  auto path = resourceFilePath(relative);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;  // in blocks, not a character at a time through a string stream
  char block[1 << 14];
  while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, size_t(in.gcount()));
  return text;
}

// A place in the text for nlohmann's parser: with an iterator type of this file's own, the
// parser is this file's own code, built for speed as this file is (see the CMake list).
struct TextIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* at;
  const char& operator*() const { return *at; }
  TextIterator& operator++() {
    ++at;
    return *this;
  }
  TextIterator operator++(int) { return {at++}; }
  bool operator==(const TextIterator&) const = default;
};

std::map<std::string, std::shared_ptr<const SheetDescriptor>>& cache() {
  static std::map<std::string, std::shared_ptr<const SheetDescriptor>> c;
  return c;
}
}  // namespace

std::shared_ptr<const SheetDescriptor> SheetDescriptor::fromJson(const nlohmann::json& j, std::string* error) {
  auto fail = [&](const std::string& what) -> std::shared_ptr<const SheetDescriptor> {
    if (error) *error = what;
    return nullptr;
  };
  if (!j.is_object() || !j.contains("sheet") || !j.contains("frameIndex")) return fail("needs \"sheet\" and \"frameIndex\"");
  auto d = std::make_shared<SheetDescriptor>();
  try {
    d->sheet_ = eng::SheetRecord::fromJson(j.at("sheet"));
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("bad \"sheet\" (") + e.what() + ")");
  }
  const auto& index = j.at("frameIndex");
  if (!index.is_object()) return fail("\"frameIndex\" is not an object");
  const int frames = static_cast<int>(d->sheet_.frames.size());
  std::vector<bool> seen(frames + 1, false);
  for (auto it = index.begin(); it != index.end(); ++it) {
    if (!it.value().is_number_integer()) return fail("frame \"" + it.key() + "\" has no whole number");
    int n = it.value().get<int>();
    if (n < 1 || n > frames) return fail("frame \"" + it.key() + "\" is numbered outside 1.." + std::to_string(frames));
    if (seen[n]) return fail("frame number " + std::to_string(n) + " is given twice");
    seen[n] = true;
    d->frameIndex_.emplace(it.key(), n);
  }
  if (static_cast<int>(d->frameIndex_.size()) != frames)
    return fail(std::to_string(frames) + " frames but " + std::to_string(d->frameIndex_.size()) + " names");
  return d;
}

std::shared_ptr<const SheetDescriptor> SheetDescriptor::load(const std::string& folder, const std::string& name) {
  // The names in buffers kept from call to call: a descriptor loaded before costs nothing.
  static std::string fileBuffer, keyBuffer;
  fileBuffer.clear();
  if (!folder.empty()) fileBuffer.append(folder).append("/");
  fileBuffer.append(name).append(".json");
  if (!eng::files::isSafeRelativePath(fileBuffer)) keyBuffer.assign(fileBuffer);
  else if (!eng::paths().resources.empty()) keyBuffer.assign(eng::paths().resources).append("/").append(fileBuffer);
  else keyBuffer = resourceFilePath(fileBuffer).value_or(fileBuffer);
  auto& c = cache();
  if (auto it = c.find(keyBuffer); it != c.end()) return it->second;
  const std::string file = fileBuffer, key = keyBuffer;
  std::shared_ptr<const SheetDescriptor> result;
  if (auto text = readText(file)) {
    auto j = nlohmann::json::parse(TextIterator{text->data()}, TextIterator{text->data() + text->size()}, nullptr, false);
    std::string error;
    if (j.is_discarded()) {
      eng::console("sheet descriptor " + file + ": not valid JSON");
    } else if (auto d = fromJson(j, &error)) {
      auto named = std::const_pointer_cast<SheetDescriptor>(d);
      named->name_ = name;
      result = d;
    } else {
      eng::console("sheet descriptor " + file + ": " + error);
    }
  } else {
    eng::console("sheet descriptor " + file + ": cannot be read");
  }
  c[key] = result;
  return result;
}

std::shared_ptr<const SheetDescriptor> SheetDescriptor::load(const std::string& qualifiedName) {
  std::string q = qualifiedName;
  if (q.size() > 5 && q.compare(q.size() - 5, 5, ".json") == 0) q.resize(q.size() - 5);
  auto cut = q.find_last_of("/.");
  if (cut == std::string::npos) return load("", q);
  return load(q.substr(0, cut), q.substr(cut + 1));
}

void SheetDescriptor::clearCache() { cache().clear(); }

std::optional<int> SheetDescriptor::getFrameIndex(std::string_view name) const {
  auto it = frameIndex_.find(name);
  if (it == frameIndex_.end()) return std::nullopt;
  return it->second;
}
