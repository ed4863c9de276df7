// board-replay RUN.json [RUN.json ...] [--repeat N] [--events] [--cpu-ms MS]: replays runs' records (the
// "run" of a submission, a whole submission or an outbox entry) as a server's worker does,
// one after another in one warm process, and prints a line for each: the score it reaches,
// the frames, the CPU time of the run (the median and the largest over the repeats) and of the
// start-up again that follows it (the median), whether the process
// was back in its warm state afterwards, and with --events the hash of the run's event log.
// --cpu-ms limits each run's CPU as the workers do (past it the process dies of SIGXCPU).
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
  // As the server's workers run: the heap on transparent huge pages.
  if (!getenv("GLIBC_TUNABLES")) {
    setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
    execv("/proc/self/exe", argv);
  }
  std::vector<std::string> files;
  int repeat = 1;
  bool events = false;
  long cpuMs = 0;  // the CPU limit of a run (the server's workers: 10 s); 0: none
  std::string resources = BRAWLORIX_RESOURCES_DIR;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--resources" && i + 1 < argc) resources = argv[++i];
    else if (a == "--events") events = true;
    else if (a == "--cpu-ms" && i + 1 < argc) cpuMs = std::atol(argv[++i]);
    else files.push_back(a);
  }
  if (files.empty()) {
    std::cerr << "usage: board-replay RUN.json [RUN.json ...] [--repeat N] [--events] [--cpu-ms MS] [--resources DIR]\n";
    return 2;
  }
  std::vector<online::RunRecord> runs;
  for (auto& f : files) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    auto j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (j.is_object() && j.contains("run")) j = j["run"];
    std::string err;
    auto run = online::runFromJson(j, &err);
    if (!run) {
      std::cerr << "board-replay: " << f << ": " << err << "\n";
      return 1;
    }
    runs.push_back(*run);
  }
  std::filesystem::path docs = replay::scratchFolder("board-replay");
  replay::Replayer r(resources, docs.string());
  r.hashEvents = events;
  bool allOk = true;
  for (size_t k = 0; k < runs.size(); ++k) {
    std::vector<double> cpu, resets;
    replay::Result res;
    for (int i = 0; i < repeat; ++i) {
      res = r.replay(runs[k], cpuMs);
      cpu.push_back(res.cpuMs);
      resets.push_back(r.lastResetMs());
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(resets.begin(), resets.end());
    nlohmann::json line = {{"file", files[k]},         {"ok", res.ok},
                           {"score", res.score},       {"frames", res.frames},
                           {"error", res.error},       {"cpuMsMedian", cpu[cpu.size() / 2]},
                           {"cpuMsMax", cpu.back()},   {"pristine", r.pristine()}, {"resetMsMedian", resets[resets.size() / 2]}};
    if (events) line["eventHash"] = res.eventHash;
    if (!r.pristine()) line["spoiled"] = r.spoiled();
    std::cout << line.dump() << std::endl;
    allOk = allOk && res.ok;
  }
  std::filesystem::remove_all(docs);
  return allOk ? 0 : 1;
}
