#pragma once
// The real game executable (BRAWLORIX_EXE, defined by the test's CMake target), run as a
// player's command line would run it: its exit status and everything it printed.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace testexe {

struct Run {
  int rc = -1;
  std::string out;  // standard output and standard error together
};

inline Run runGame(const std::string& args) {
  Run r;
  std::string cmd = std::string(BRAWLORIX_EXE) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  while (p && std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
  int status = p ? pclose(p) : -1;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace testexe
