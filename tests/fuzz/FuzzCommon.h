#pragma once
// What the profile and leaderboard targets share: a documents folder in memory (tmpfs),
// emptied before every input, and a quiet event log that keeps nothing.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/EventLog.h"
#include "engine/Files.h"

namespace fuzz {

inline const std::filesystem::path& documents() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::path("/dev/shm") / ("brawlorix-fuzz-" + std::to_string(::getpid()));
    if (!std::filesystem::is_directory("/dev/shm")) d = std::filesystem::temp_directory_path() / d.filename();
    std::filesystem::create_directories(d);
    eng::files::setDocumentsDir(d);
    eng::events().keep = false;
    // Console lines go to standard output; libFuzzer reports on standard error.
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    return d;
  }();
  return dir;
}

inline void clearDocuments() {
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(documents(), ec)) std::filesystem::remove_all(e.path(), ec);
}

inline void put(const std::string& name, const char* data, size_t size) {
  std::ofstream(documents() / name, std::ios::binary).write(data, std::streamsize(size));
}

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace fuzz
