/*
 * Takes a non-blocking flock on a file in the documents folder and keeps its open descriptor in
 * lockFd, which both holds the lock and marks it as held.
 */
#include "game/ProfileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/Files.h"

namespace profile {

namespace {
int lockFd = -1;
}

bool lockDocuments(std::string* error) {
  if (lockFd >= 0 || eng::files::documentsInMemory()) return true;
  const auto path = eng::files::documentsDir() / kLockFile;
  std::error_code ec;
  std::filesystem::create_directories(eng::files::documentsDir(), ec);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // a folder that takes no file: the saves will say so themselves
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK; any other failure lets the
  // game start without a lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept before close(), which may overwrite errno.
    const int e = errno;
    ::close(fd);
    if (e != EWOULDBLOCK) return true;
    if (error)
      *error = "another copy of Brawlorix is playing with the saved game in " + eng::files::documentsDir().string() +
               "; close it first (two copies at once would lose each other's progress)";
    return false;
  }
  lockFd = fd;
  return true;
}

void unlockDocuments() {
  if (lockFd < 0) return;
  ::close(lockFd);  // the lock goes with the descriptor
  lockFd = -1;
}

}  // namespace profile
