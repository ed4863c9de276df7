/*
 * Turns the JSON text of an image sheet into a shared record of frame rectangles and frame numbers
 * by name. A load builds a path under the resource directory, looks it up in a process-wide cache,
 * and only on a miss reads and parses the file. Parsing first tries a strict hand-written reader;
 * whatever that declines goes through the JSON library and a checker that produces the error
 * messages. Both routes accept a sheet only when names and frames match one to one. The cache and
 * the path buffers have no lock, so loads must not run at the same time on several threads.
 */
#include "game/helpers/SheetDescriptor.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Files.h"
#include "skeleton/SkeletonJson.h"

// Joins the path to the first base directory that is set. With neither set, the relative path
// comes back as it is and so resolves against the working directory.
std::optional<std::string> resourceFilePath(std::string_view relative) {
  if (!eng::files::isSafeRelativePath(relative)) return std::nullopt;
  // The directory the app's images come from, else the file layer's own setting.
  std::string base = eng::paths().resources;
  if (base.empty()) base = eng::files::resourceDir().string();
  if (base.empty()) return std::string(relative);
  return base + "/" + std::string(relative);
}

namespace {
// A refused path gives nothing here, so load() reports it with the same "cannot be read" line as a
// file that fails to open.
std::optional<std::string> readText(const std::string& relative) {
  auto path = resourceFilePath(relative);
  if (!path) return std::nullopt;
  return skel::readFileText(*path);
}

// Reads a descriptor in the plain form straight into its record, without a JSON tree between.
// It gives up (false) at anything outside that form, and at anything fromJson() would refuse,
// so that the JSON parser reads that text and the outcome, messages included, is the same.
class PlainReader {
 public:
  // The reader keeps bare pointers into the text, so the text must outlive it.
  explicit PlainReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // Keys may come in either order, but a repeated or unknown one ends the attempt. On false, both
  // outputs may be half filled and must be thrown away.
  bool read(eng::SheetRecord& sheet, std::map<std::string, int, std::less<>>& index) {
    bool haveSheet = false, haveIndex = false;
    std::string_view key;
    if (!open('{')) return false;
    for (bool more = !close('}'); more; more = next('}')) {
      if (!name(key) || !take(':')) return false;
      if (key == "sheet" && !haveSheet) {
        if (!readSheet(sheet)) return false;
        haveSheet = true;
      } else if (key == "frameIndex" && !haveIndex) {
        if (!readIndex(index)) return false;
        haveIndex = true;
      } else {
        return false;
      }
    }
    if (failed_ || !haveSheet || !haveIndex) return false;
    space();
    if (p_ != end_) return false;
    // As fromJson() checks: every frame named once, by a number in 1..frames.
    const size_t frames = sheet.frames.size();
    // Equal counts plus distinct numbers in range leave no frame without a name. With 3 frames,
    // the numbers 1, 3, 3 fail at the second 3, because seen[3] is already set. Slot 0 of seen
    // stays unused, as numbering starts at 1.
    if (index.size() != frames) return false;
    std::vector<bool> seen(frames + 1, false);
    for (const auto& [frameName, n] : index) {
      if (n < 1 || static_cast<size_t>(n) > frames || seen[n]) return false;
      seen[n] = true;
    }
    return true;
  }

 private:
  void space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool take(char c) {
    space();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool open(char c) { return take(c); }
  // After an opening bracket: true (and past it) when the closing one follows at once.
  bool close(char c) {
    space();
    if (p_ != end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  // After a member: true when a comma follows, false (and past it) at the closing bracket;
  // anything else stops the reading at the next step.
  bool next(char c) {
    space();
    if (p_ != end_ && *p_ == ',') {
      ++p_;
      return true;
    }
    if (p_ != end_ && *p_ == c) {
      ++p_;
      return false;
    }
    // False also means "closed properly" to the calling loops, so they end normally here; this
    // flag is how the code after each loop tells the two apart. A trailing comma is caught
    // differently: next() returns true and the following read finds a bracket where a member
    // should start.
    failed_ = true;
    return false;
  }
  // A string of printable ASCII without escapes.
  bool name(std::string_view& out) {
    if (failed_ || !take('"')) return false;
    const char* start = p_;
    while (p_ != end_ && *p_ != '"') {
      const unsigned char c = static_cast<unsigned char>(*p_);
      // Bytes from 0x80 up are left to the JSON parser, as are escapes, so a name can be handed
      // out as a view of the raw text with nothing decoded.
      if (c < 0x20 || c >= 0x80 || c == '\\') return false;
      ++p_;
    }
    if (p_ == end_) return false;
    out = std::string_view(start, static_cast<size_t>(p_ - start));
    ++p_;
    return true;
  }
  // A whole number of at most nine digits, as JSON writes it (no leading zeros, no fraction).
  bool number(int& out) {
    space();
    bool negative = false;
    if (p_ != end_ && *p_ == '-') {
      negative = true;
      ++p_;
    }
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    int digits = 0, v = 0;
    if (*p_ == '0') {
      ++p_;
      digits = 1;
    } else {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
        // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
        // overflow.
        if (++digits > 9) return false;
        v = v * 10 + (*p_++ - '0');
      }
    }
    // After a leading 0 no digit has been consumed by the loop, so "012" stops here at the 1, just
    // as "1.5" stops at the point.
    if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E' || (*p_ >= '0' && *p_ <= '9'))) return false;
    out = negative ? -v : v;
    return true;
  }

  bool readSheet(eng::SheetRecord& sheet) {
    bool haveFrames = false, haveWidth = false, haveHeight = false;
    std::string_view key;
    if (!open('{')) return false;
    for (bool more = !close('}'); more; more = next('}')) {
      if (!name(key) || !take(':')) return false;
      int v = 0;
      if (key == "frames" && !haveFrames) {
        if (!readFrames(sheet.frames)) return false;
        haveFrames = true;
      } else if (key == "sheetContentWidth" && !haveWidth) {
        if (!number(v)) return false;
        sheet.sheetContentWidth = v;
        haveWidth = true;
      } else if (key == "sheetContentHeight" && !haveHeight) {
        if (!number(v)) return false;
        sheet.sheetContentHeight = v;
        haveHeight = true;
      } else {
        return false;
      }
    }
    return !failed_ && haveFrames;
  }

  bool readFrames(std::vector<eng::SheetFrame>& frames) {
    if (!open('[')) return false;
    for (bool more = !close(']'); more; more = next(']')) {
      static constexpr std::string_view keys[] = {"x", "y", "width", "height",
                                                  "sourceX", "sourceY", "sourceWidth", "sourceHeight"};
      int values[8] = {}, have = 0;
      std::string_view key;
      if (!open('{')) return false;
      for (bool fields = !close('}'); fields; fields = next('}')) {
        if (!name(key) || !take(':')) return false;
        int k = 0;
        while (k < 8 && keys[k] != key) ++k;
        // Bit k of have marks keys[k] as read, which refuses a key given twice within one frame.
        if (k == 8 || (have & (1 << k)) || !number(values[k])) return false;
        have |= 1 << k;
      }
      // The low four bits are x, y, width and height, all required.
      if (failed_ || (have & 0xf) != 0xf) return false;
      eng::SheetFrame f;
      f.x = values[0];
      f.y = values[1];
      f.width = values[2];
      f.height = values[3];
      // Bits 6 and 7 are sourceWidth and sourceHeight. A frame with the four required keys and
      // both of these has 0xcf and gets a source, with sourceX and sourceY staying 0 when absent;
      // with sourceWidth alone it has 0x4f and the value is dropped.
      if ((have & 0xc0) == 0xc0) {  // a source size given whole
        f.hasSource = true;
        f.sourceX = values[4];
        f.sourceY = values[5];
        f.sourceWidth = values[6];
        f.sourceHeight = values[7];
      }
      frames.push_back(f);
    }
    return !failed_;
  }

  bool readIndex(std::map<std::string, int, std::less<>>& index) {
    std::string_view key;
    if (!open('{')) return false;
    for (bool more = !close('}'); more; more = next('}')) {
      int n = 0;
      if (!name(key) || !take(':') || !number(n)) return false;
      const size_t before = index.size();
      // The hint makes sorted input cheap to insert; unsorted names still land in their right
      // place, only more slowly. An existing name is left untouched, so an unchanged size reveals
      // the duplicate.
      index.emplace_hint(index.end(), key, n);  // the tools write the names in order
      if (index.size() == before) return false;  // a name given twice
    }
    return !failed_;
  }

  const char* p_;
  const char* end_;
  bool failed_ = false;
};

// Built on first use. An entry may hold a null pointer, which records a load that failed.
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
  // Missing or mistyped fields that make the JSON library throw become an ordinary error return
  // here.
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
  // Numbers are already distinct and in range, so only a shortage can remain, such as 3 frames
  // with 2 names.
  if (static_cast<int>(d->frameIndex_.size()) != frames)
    return fail(std::to_string(frames) + " frames but " + std::to_string(d->frameIndex_.size()) + " names");
  return d;
}

std::shared_ptr<const SheetDescriptor> SheetDescriptor::fromText(std::string_view text, std::string* error,
                                                                 bool* straight) {
  auto d = std::make_shared<SheetDescriptor>();
  if (PlainReader(text).read(d->sheet_, d->frameIndex_)) {
    if (straight) *straight = true;
    return d;
  }
  if (straight) *straight = false;
  // The last argument turns exceptions off; bad text yields a discarded value instead.
  auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = "not valid JSON";
    return nullptr;
  }
  // Starts again with a fresh descriptor, so nothing the plain reader left half filled in d
  // survives.
  return fromJson(j, error);
}

std::shared_ptr<const SheetDescriptor> SheetDescriptor::load(const std::string& folder, const std::string& name) {
  // The names in buffers kept from call to call: a descriptor loaded before costs nothing.
  static std::string fileBuffer, keyBuffer;
  fileBuffer.clear();
  if (!folder.empty()) fileBuffer.append(folder).append("/");
  fileBuffer.append(name).append(".json");
  // The key is the full path where one can be built, so changing the resource directory leads to
  // new entries. A refused path is keyed by its relative form, so its failure is remembered too.
  if (!eng::files::isSafeRelativePath(fileBuffer)) keyBuffer.assign(fileBuffer);
  else if (!eng::paths().resources.empty()) keyBuffer.assign(eng::paths().resources).append("/").append(fileBuffer);
  else keyBuffer = resourceFilePath(fileBuffer).value_or(fileBuffer);
  auto& c = cache();
  if (auto it = c.find(keyBuffer); it != c.end()) return it->second;
  // Copies are made only on a miss, keeping the hit path free of them.
  const std::string file = fileBuffer, key = keyBuffer;
  std::shared_ptr<const SheetDescriptor> result;
  if (auto text = readText(file)) {
    std::string error;
    if (auto d = fromText(*text, &error)) {
      // The object was created non-const in fromText() or fromJson(), so casting const away is
      // legal. The name is set before the descriptor enters the cache, while nobody else holds it.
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
  // Only the last slash or dot separates folder from name: "front.front1.json" loses its ending,
  // then splits into "front" and "front1". The ending must go first, or its dot would be taken as
  // the separator.
  std::string q = qualifiedName;
  if (q.size() > 5 && q.compare(q.size() - 5, 5, ".json") == 0) q.resize(q.size() - 5);
  auto cut = q.find_last_of("/.");
  if (cut == std::string::npos) return load("", q);
  return load(q.substr(0, cut), q.substr(cut + 1));
}

// Drops only the cache's share; descriptors still held elsewhere stay valid, and failed loads get
// another try.
void SheetDescriptor::clearCache() { cache().clear(); }

std::optional<int> SheetDescriptor::getFrameIndex(std::string_view name) const {
  // The map's transparent std::less<> allows lookup by string_view without building a string.
  auto it = frameIndex_.find(name);
  if (it == frameIndex_.end()) return std::nullopt;
  return it->second;
}
