#pragma once
// Where tests write their files. Each test process has a folder of its own under the build
// tree (BRAWLORIX_TEST_SCRATCH/<pid>), removed when the process ends, so a run of the suite
// leaves nothing in the system's temporary folder or beside the build. Pictures made for a
// person to look at go to outputs() (BRAWLORIX_TEST_OUTPUT), kept under the build tree.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testscratch {

struct Root {
  std::filesystem::path path;
  pid_t owner = ::getpid();
  Root() {
#ifdef BRAWLORIX_TEST_SCRATCH
    path = std::filesystem::path(BRAWLORIX_TEST_SCRATCH) / std::to_string(owner);
#else
    path = std::filesystem::temp_directory_path() / ("brawlorix-tests-" + std::to_string(owner));
#endif
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path, ec);
  }
  ~Root() {
    // Only the process that made it: a forked child that exits leaves it to its parent.
    std::error_code ec;
    if (::getpid() == owner) std::filesystem::remove_all(path, ec);
  }
};

// This process's folder (made at the first call, removed at exit).
inline const std::filesystem::path& root() {
  static Root r;
  return r.path;
}

// The folder for pictures a test leaves to be looked at.
inline std::filesystem::path outputs() {
#ifdef BRAWLORIX_TEST_OUTPUT
  std::filesystem::path p(BRAWLORIX_TEST_OUTPUT);
#else
  std::filesystem::path p = root();
#endif
  std::error_code ec;
  std::filesystem::create_directories(p, ec);
  return p;
}

}  // namespace testscratch
