/*
 * Reads resources, and reads, writes and removes documents, after checking the text of each name
 * before any path is built from it. Resource calls resolve against one folder. Document calls go
 * to the process's table when that mode is on, otherwise to the documents folder. A disk write
 * runs through a fixed chain of temporary file, fsync, rename and folder sync, with hooks along it
 * for injected faults and kills. The folders, table, fault hook and path buffers live in
 * function-local statics without a lock, so calls must not overlap on several threads.
 */
#include "engine/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>


#include "engine/Display.h"
#include "engine/EventLog.h"
#ifdef __EMSCRIPTEN__
#include "engine/Web.h"
#endif

namespace fs = std::filesystem;

namespace eng::files {

namespace {

// Set by tests; otherwise the app's paths.
fs::path& resources() {
  static fs::path dir;
  return dir;
}

fs::path& documents() {
  static fs::path dir;
  return dir;
}

// An empty function is the normal state and means that no stage is made to fail.
std::function<bool(WriteStage)>& fault() {
  static std::function<bool(WriteStage)> f;
  return f;
}

// The transparent comparison `std::less<>` lets `find` and `count` take a string_view without
// building a string for the lookup.
struct MemoryDocuments {
  bool on = false;
  std::map<std::string, std::string, std::less<>> files;
};
MemoryDocuments& memory() {
  static MemoryDocuments m;
  return m;
}

bool failsAt(WriteStage s) { return fault() && fault()(s); }

// Gives nullopt both for a missing file and for one that cannot be read; callers that must tell
// these apart go through readChecked.
std::optional<std::string> readWhole(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  // In blocks: a stream buffer copied into a string stream goes a character at a time.
  std::string text;
  // The last, short block makes `read` fail but still counts its bytes, hence the gcount test in
  // the loop: 20000 bytes arrive as 16384 and then 3616, and the next read yields 0 and ends it.
  char block[1 << 14];
  while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, size_t(in.gcount()));
  if (in.bad()) return std::nullopt;
  return text;
}

std::string errorText(int err) { return std::strerror(err); }

// The text goes to `into` when given, otherwise to the result's own field. The status starts as
// Missing, so the early return for an absent file needs to set nothing.
ReadResult readChecked(const char* path, size_t maxBytes, std::string* into = nullptr) {
  ReadResult r;
  std::string& text = into ? *into : r.text;
  text.clear();
  int fd;
  do fd = ::open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A missing file, or a missing folder on the way to it, is the one "no such file".
    if (errno == ENOENT || errno == ENOTDIR) return r;
    r.status = ReadStatus::Failed;
    r.error = errorText(errno);
    return r;
  }
  struct stat st{};
  // Asking the open descriptor rather than the path ties the check to the very file that is read
  // below. `st` starts zeroed, so a failed fstat falls to the "not a plain file" message.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.status = ReadStatus::Failed;
    r.error = S_ISDIR(st.st_mode) ? "it is a folder, not a file" : "it is not a plain file";
    ::close(fd);
    return r;
  }
  // The limit is inclusive: with maxBytes 100, a file of 100 bytes is read and one of 101 is
  // reported as Ok and tooLarge with no text.
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    r.status = ReadStatus::Ok;
    r.tooLarge = true;
    ::close(fd);
    return r;
  }
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.status = ReadStatus::Failed;
      r.error = errorText(errno);
      text.clear();
      ::close(fd);
      return r;
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
    if (text.size() > maxBytes) {  // it grew while we read it
      text.clear();
      r.tooLarge = true;
      break;
    }
  }
  ::close(fd);
  r.status = ReadStatus::Ok;
  return r;
}

// BRAWLORIX_CRASH_AT_WRITE="N:P": die at point P of the N-th write (see Files.h).
void crashPoint(int point) {
  // The statics carry the parsed setting and the write count from call to call. Only point 0
  // advances the count, so points 1 to 3 belong to the write last begun: "2:1" kills the second
  // write once its text is written. Refused names and in-memory writes return before point 0 and
  // are not counted.
  static long target = -1, at = -1;
  static bool parsed = false;
  static long count = 0;
  if (!parsed) {
    parsed = true;
    if (const char* v = std::getenv("BRAWLORIX_CRASH_AT_WRITE"))
      if (std::sscanf(v, "%ld:%ld", &target, &at) != 2) target = -1;
  }
  if (target < 0) return;
  if (point == 0) ++count;
  if (count == target && point == at) std::raise(SIGKILL);
}

// Flush a folder's entries (a rename or a new name in it) to the disk. Filesystems that
// cannot sync a folder say EINVAL; there is nothing more to do on those.
bool syncFolder(const fs::path& dir, std::string* error) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    if (error) *error = "cannot open the folder to sync it: " + errorText(errno);
    return false;
  }
  bool ok = fsync(dfd) == 0 || errno == EINVAL;
  // The message is built before the close, which could change errno.
  if (!ok && error) *error = "cannot sync the folder: " + errorText(errno);
  ::close(dfd);
  return ok;
}

void refused(std::string_view what, std::string_view name) {
  events().emit("file", {{"action", "refused"}, {"what", what}, {"name", name}});
}

}  // namespace

void setResourceDir(const fs::path& dir) { resources() = dir; }
void setDocumentsDir(const fs::path& dir) { documents() = dir; }

const fs::path& resourceDir() {
  static fs::path live;
  if (!resources().empty()) return resources();
  // The conditional yields a temporary string, and binding it to the const reference keeps it
  // alive to the end of the function.
  const std::string& want = paths().resources.empty() ? std::string(".") : paths().resources;
  if (live.native() != want) live = want;  // made again only when it changes
  return live;
}

// A folder set by setDocumentsDir wins, then the app's path, then the default, which is asked for
// again only while it is still empty. The result refers to a static, so a later change of folder
// can alter what a kept reference shows.
const fs::path& documentsDir() {
  if (!documents().empty()) return documents();
  static fs::path live;
  if (!paths().documents.empty()) {
    if (live.native() != paths().documents) live = paths().documents;  // made again only when it changes
    return live;
  }
  static fs::path pref;
  if (pref.empty()) pref = defaultDocumentsDir();
  return pref;
}

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; without it the literal would end before that
  // character.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool isSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos)
    return false;
  size_t start = 0;
  // `<=` gives a trailing slash one more, empty part: for "a/" the second pass starts at 2, the
  // size, and refuses it. "a/b" moves start from 0 to 2 to 4 and passes. A "." part is accepted.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<fs::path> resourcePath(std::string_view relative) {
  if (!isSafeRelativePath(relative)) {
    refused("resource", relative);
    return std::nullopt;
  }
  return resourceDir() / fs::path(std::string(relative));
}

std::optional<std::string> readResource(std::string_view relative) {
  auto p = resourcePath(relative);
  if (!p) return std::nullopt;
  return readWhole(*p);
}

namespace {
// A document's path written into `out` (a buffer kept from call to call: the profile's files
// are read and written at every change of scene); false for a refused name.
bool documentPathInto(std::string_view name, std::string& out) {
  if (!isPlainName(name)) {
    refused("document", name);
    return false;
  }
  // Builds the same location as documentPath, but assign and append reuse the buffer's room
  // instead of making new path objects.
  out.assign(documentsDir().native());
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return true;
}
}  // namespace

std::optional<fs::path> documentPath(std::string_view name) {
  if (!isPlainName(name)) {
    refused("document", name);
    return std::nullopt;
  }
  return documentsDir() / fs::path(std::string(name));
}

void keepDocumentsInMemory(bool on) {
  memory().on = on;
  memory().files.clear();
}

bool documentsInMemory() { return memory().on; }

std::optional<std::string> readDocument(std::string_view name) {
  // The name is checked before the table is consulted, so both modes refuse the same names and log
  // the refusal.
  auto p = documentPath(name);
  if (!p) return std::nullopt;
  if (memory().on) {
    auto it = memory().files.find(name);
    if (it == memory().files.end()) return std::nullopt;
    return it->second;
  }
  return readWhole(*p);
}

ReadResult readDocumentChecked(std::string_view name, size_t maxBytes) {
  std::string text;
  ReadResult r = readDocumentInto(name, text, maxBytes);
  r.text = std::move(text);
  return r;
}

// `text` is emptied before `name` is used, so `name` must not be a view into `text`.
ReadResult readDocumentInto(std::string_view name, std::string& text, size_t maxBytes) {
  static std::string path;
  text.clear();
  if (!documentPathInto(name, path)) return {ReadStatus::Failed, "", "the name is refused"};
  if (memory().on) {
    auto it = memory().files.find(name);
    // A default result has the status Missing.
    if (it == memory().files.end()) return {};
    ReadResult r{ReadStatus::Ok};
    if (it->second.size() > maxBytes) r.tooLarge = true;
    else text.assign(it->second);
    return r;
  }
  return readChecked(path.c_str(), maxBytes, &text);
}

bool documentExists(std::string_view name) {
  auto p = documentPath(name);
  if (p && memory().on) return memory().files.count(name) > 0;
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

WriteResult writeDocument(std::string_view name, std::string_view text) {
  // The paths in buffers kept from write to write.
  static std::string target, tmpl;
  if (!documentPathInto(name, target)) return {false, "the name is refused"};
  if (memory().on) {
    memory().files.insert_or_assign(std::string(name), std::string(text));
    return {true, ""};
  }
  const fs::path& dir = documentsDir();
  WriteResult r;
  if (!createFolder(dir, &r.error)) return r;

  crashPoint(0);
  // The temporary sits beside its target because a rename cannot cross filesystems. For
  // "hits.data" the template ends in ".hits.data.XXXXXX"; mkstemp overwrites the six X's in place,
  // so `tmpl` then holds the real name for the rename or unlink. removeStaleTemporaries relies on
  // this pattern.
  tmpl.assign(dir.native());
  if (!tmpl.empty() && tmpl.back() != '/') tmpl.push_back('/');
  tmpl.append(".").append(name).append(".XXXXXX");
  // The injected fault sets errno first, so the message below reads like that of a real failure.
  int fd = failsAt(WriteStage::Open) ? (errno = EACCES, -1) : mkstemp(tmpl.data());
  if (fd < 0) {
    r.error = "cannot create a file: " + errorText(errno);
    return r;
  }
  // mkstemp creates the file readable by its owner only, and the rename would carry that mode over
  // to the document.
  fchmod(fd, 0644);
  // Keeps only the first error. A non-empty `r.error` also makes the later stages skip themselves.
  auto fail = [&](std::string what, int err) {
    if (r.error.empty()) r.error = std::move(what) + errorText(err);
  };
  size_t done = 0;
  if (failsAt(WriteStage::Write)) fail("cannot write: ", ENOSPC);
  // A write may take only part of the text: if 3000 of 5000 bytes go out, the next pass offers the
  // remaining 2000 from offset 3000.
  while (r.error.empty() && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot write: ", errno);
    else if (n == 0) fail("cannot write: ", ENOSPC);
    else done += size_t(n);
  }
  if (r.error.empty()) crashPoint(1);
  if (r.error.empty() && failsAt(WriteStage::Sync)) fail("cannot sync: ", EIO);
  if (r.error.empty() && fsync(fd) != 0) fail("cannot sync: ", errno);
  // Runs after a failure too, so the descriptor is released on either path.
  if (::close(fd) != 0) fail("cannot close: ", errno);
  if (r.error.empty()) crashPoint(2);
  if (r.error.empty() && failsAt(WriteStage::Rename)) fail("cannot rename: ", EIO);
  if (r.error.empty() && std::rename(tmpl.c_str(), target.c_str()) != 0) fail("cannot rename: ", errno);
  if (!r.error.empty()) {
    ::unlink(tmpl.c_str());
    return r;
  }
  crashPoint(3);
  // Make the rename itself durable.
  if (failsAt(WriteStage::SyncFolder)) {
    r.error = "cannot sync the folder: " + errorText(EIO);
    return r;
  }
  // The only place where a disk write becomes ok; every earlier return leaves it false.
  r.ok = syncFolder(dir, &r.error);
#ifdef __EMSCRIPTEN__
  if (r.ok) web::documentsChanged(name);  // the browser keeps it only once copied to IndexedDB
#endif
  return r;
}

bool removeDocument(std::string_view name) {
  auto p = documentPath(name);
  if (p && memory().on) return memory().files.erase(std::string(name)) > 0;
  std::error_code ec;
  bool removed = p && fs::remove(*p, ec);
#ifdef __EMSCRIPTEN__
  if (removed) web::documentsChanged(name);
#endif
  return removed;
}

bool createFolder(const fs::path& dir, std::string* error) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  // Make the missing folders from the top down, syncing each into its parent.
  std::vector<fs::path> missing;
  // Collects from the deepest folder upward: for "/a/b/c" with only "/a" present the list is c, b,
  // and the reverse walk makes b first. A root is its own parent, so the break ends the loop
  // there.
  for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because a path ending in a slash is listed both with and without it, and
    // another process may make the folder meanwhile.
    if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) {
      if (error) *error = "cannot create the folder " + it->string() + ": " + errorText(errno);
      return false;
    }
    fs::path parent = it->parent_path();
    if (!syncFolder(parent.empty() ? fs::path(".") : parent, error)) return false;
  }
  // Catches a plain file standing at `dir`: it exists, so nothing was listed as missing, yet it is
  // no folder.
  if (!fs::is_directory(dir, ec)) {
    if (error) *error = dir.string() + " is not a folder";
    return false;
  }
  return true;
}

int removeStaleTemporaries(const std::vector<std::string>& names) {
  if (memory().on) return 0;  // a write in memory leaves no temporary
  const fs::path& dir = documentsDir();
  std::error_code ec;
  int removed = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string f = it->path().filename().string();
    // ".NAME." and six characters of mkstemp's alphabet.
    if (f.size() < 9 || f[0] != '.' || f[f.size() - 7] != '.') continue;
    // Drops the leading dot and the last seven characters: ".hits.data.Ab12Cd" has 17, so 9 are
    // taken from index 1, giving "hits.data".
    std::string base = f.substr(1, f.size() - 8);
    bool known = std::find(names.begin(), names.end(), base) != names.end();
    bool random = std::all_of(f.end() - 6, f.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    // All three tests must hold before deletion, so other dot files in the folder stay.
    if (!known || !random || !it->is_regular_file(ec)) continue;
    if (fs::remove(it->path(), ec)) ++removed;
  }
  // One sync covers all the removals; its failure is ignored and does not alter the count.
  if (removed > 0) syncFolder(dir, nullptr);
  return removed;
}

void setWriteFault(std::function<bool(WriteStage)> f) { fault() = std::move(f); }

}  // namespace eng::files
