#include "engine/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <SDL.h>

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

std::function<bool(WriteStage)>& fault() {
  static std::function<bool(WriteStage)> f;
  return f;
}

bool failsAt(WriteStage s) { return fault() && fault()(s); }

std::optional<std::string> readWhole(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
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
  live = paths().resources.empty() ? fs::path(".") : fs::path(paths().resources);
  return live;
}

const fs::path& documentsDir() {
  if (!documents().empty()) return documents();
  static fs::path live;
  if (!paths().documents.empty()) {
    live = paths().documents;
    return live;
  }
  static fs::path pref;
  if (pref.empty()) {
    // The same organisation and app names for ever, or players lose their saves.
    if (char* p = SDL_GetPrefPath("vennoral", "brawlorix")) {
      pref = p;
      SDL_free(p);
    } else {
      pref = fs::current_path();
    }
  }
  return pref;
}

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool isSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos)
    return false;
  size_t start = 0;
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

std::optional<fs::path> documentPath(std::string_view name) {
  if (!isPlainName(name)) {
    refused("document", name);
    return std::nullopt;
  }
  return documentsDir() / fs::path(std::string(name));
}

std::optional<std::string> readDocument(std::string_view name) {
  auto p = documentPath(name);
  if (!p) return std::nullopt;
  return readWhole(*p);
}

bool documentExists(std::string_view name) {
  auto p = documentPath(name);
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

bool writeDocument(std::string_view name, std::string_view text) {
  auto target = documentPath(name);
  if (!target) return false;
  fs::path dir = target->parent_path();
  std::error_code ec;
  fs::create_directories(dir, ec);

  std::string tmpl = (dir / ("." + std::string(name) + ".XXXXXX")).string();
  int fd = failsAt(WriteStage::Open) ? -1 : mkstemp(tmpl.data());
  if (fd < 0) return false;
  fchmod(fd, 0644);
  bool ok = true;
  size_t done = 0;
  if (failsAt(WriteStage::Write)) ok = false;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  if (ok && (failsAt(WriteStage::Sync) || fsync(fd) != 0)) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && (failsAt(WriteStage::Rename) || std::rename(tmpl.c_str(), target->c_str()) != 0)) ok = false;
  if (!ok) {
    ::unlink(tmpl.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    ::close(dfd);
  }
#ifdef __EMSCRIPTEN__
  web::documentsChanged(name);  // the browser keeps it only once copied to IndexedDB
#endif
  return true;
}

bool removeDocument(std::string_view name) {
  auto p = documentPath(name);
  std::error_code ec;
  bool removed = p && fs::remove(*p, ec);
#ifdef __EMSCRIPTEN__
  if (removed) web::documentsChanged(name);
#endif
  return removed;
}

void setWriteFault(std::function<bool(WriteStage)> f) { fault() = std::move(f); }

}  // namespace eng::files
