// board-replay RUN.json [--repeat N]: replays a run's record (the "run" of a submission, or a
// whole submission) as the server does, in a forked child of a warm process, and prints the
// score it reaches and the CPU time of each replay.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Replay.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: board-replay RUN.json [--repeat N] [--resources DIR]\n";
    return 2;
  }
  // As the server's workers run: the heap on transparent huge pages (cheaper forks).
  if (!getenv("GLIBC_TUNABLES")) {
    setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
    execv("/proc/self/exe", argv);
  }
  int repeat = 1;
  std::string resources = BRAWLORIX_RESOURCES_DIR;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--resources") resources = argv[i + 1];
  }
  std::ifstream in(argv[1]);
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (j.is_object() && j.contains("run")) j = j["run"];
  std::string err;
  auto run = online::runFromJson(j, &err);
  if (!run) {
    std::cerr << "board-replay: " << err << "\n";
    return 1;
  }
  std::filesystem::path docs = replay::scratchFolder("board-replay");
  replay::Replayer r(resources, docs.string());
  std::vector<double> cpu;
  replay::Result res;
  for (int i = 0; i < repeat; ++i) {
    res = r.replay(*run);
    cpu.push_back(res.cpuMs);
  }
  std::sort(cpu.begin(), cpu.end());
  std::printf("{\"ok\": %s, \"score\": %ld, \"frames\": %ld, \"error\": \"%s\", \"cpuMsMedian\": %.2f, \"cpuMsMax\": %.2f}\n",
              res.ok ? "true" : "false", res.score, res.frames, res.error.c_str(), cpu[cpu.size() / 2], cpu.back());
  std::filesystem::remove_all(docs);
  return res.ok ? 0 : 1;
}
