// brawlorix-board: the online leaderboard service. Every score it stores was replayed by the
// game's own code from the run the game sent with it.
//
//   brawlorix-board --database URL --key-file FILE [--listen HOST:PORT] [--workers N]
//                   [--threads N] [--max-body BYTES] [--max-connections N]
//                   [--submits-per-minute N] [--registers-per-minute N] [--registers-per-minute-all N]
//                   [--bytes-per-day N] [--watch-disk DIR] [--min-free-disk BYTES]
//                   [--statement-timeout-ms MS] [--resources DIR] [--run-cache-bytes BYTES]
//                   [--cors-origin ORIGIN ...] [--trusted-proxy ADDRESS ...]
//                   [--port-file FILE] [--migrate-only]
//                   [--queue] [--max-queue-seconds S] [--shared-limits] [--replica-url URL]
//                   [--replica-max-lag-ms MS] [--replay-nice N]
//   brawlorix-board --queue-worker --database URL [--workers N] [--lease-seconds S] [--resources DIR]
//                   [--replay-nice N]
//                   (a replay worker host of a service started with --queue)
// Each flag has an environment variable: BRAWLORIX_BOARD_DATABASE, BRAWLORIX_BOARD_KEY_FILE,
// BRAWLORIX_BOARD_LISTEN, ... (the flag's name in capitals; the repeatable ones take a
// comma-separated list). The key file holds the server's secret key (at least 32 hexadecimal
// digits); there is no built-in key.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "Api.h"
#include "Daily.h"
#include "Db.h"
#include "HttpServer.h"
#include "Log.h"
#include "Queue.h"
#include "SharedLimits.h"
#include "Workers.h"
#include "online/Run.h"

#ifndef BRAWLORIX_RESOURCES_DIR
#define BRAWLORIX_RESOURCES_DIR "resources"
#endif

namespace {

const char* const kFlags[] = {"database",           "key-file",  "listen",          "workers",
                              "threads",            "max-body",  "max-connections", "submits-per-minute",
                              "registers-per-minute", "registers-per-minute-all", "bytes-per-day",
                              "min-free-disk", "statement-timeout-ms", "resources", "port-file", "run-cache-bytes",
                              "lease-seconds", "replica-url", "replica-max-lag-ms", "replay-nice",
                              "max-queue-seconds"};
// Flags without a value.
const char* const kSwitches[] = {"migrate-only", "queue", "shared-limits", "queue-worker"};
// Flags that may be given more than once (their variables hold comma-separated lists).
const char* const kListFlags[] = {"cors-origin", "trusted-proxy", "watch-disk"};

// The threads that run handlers, each with at most one database connection at a time; the
// database pool has as many connections. Two copies of the service at this default hold 64 of
// PostgreSQL's default max_connections (100), leaving room for the operator's own sessions.
constexpr int kDefaultThreads = 32;
// Where the service listens unless told: loopback (a proxy in front serves the world), on a
// port of its own (8080 is the web build's development server).
constexpr const char* kDefaultListen = "127.0.0.1:8286";

std::string envName(const std::string& flag) {
  std::string s = "BRAWLORIX_BOARD_";
  for (char ch : flag) s += ch == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

int usage(const std::string& why) {
  std::cerr << "brawlorix-board: " << why << "\n"
            << "usage: brawlorix-board --database URL --key-file FILE [--listen HOST:PORT] [--workers N]\n"
               "                       [--threads N] [--max-body BYTES] [--max-connections N]\n"
               "                       [--submits-per-minute N] [--registers-per-minute N]\n"
               "                       [--registers-per-minute-all N] [--bytes-per-day N] [--watch-disk DIR ...]\n"
               "                       [--min-free-disk BYTES] [--statement-timeout-ms MS] [--resources DIR]\n"
               "                       [--run-cache-bytes BYTES]\n"
               "                       [--cors-origin ORIGIN ...] [--trusted-proxy ADDRESS ...]\n"
               "                       [--port-file FILE] [--migrate-only]\n"
               "                       [--queue] [--max-queue-seconds S] [--shared-limits] [--replica-url URL]\n"
               "                       [--replica-max-lag-ms MS] [--replay-nice N]\n"
               "       brawlorix-board --queue-worker --database URL [--workers N] [--lease-seconds S] [--resources DIR]\n"
               "                       [--replay-nice N]\n"
               "  --listen takes HOST:PORT, [IPV6]:PORT or :PORT (every address); default " << kDefaultListen << "\n";
  return 2;
}

// A moment for --today: "YYYY-MM-DD" (its noon, UTC) or "YYYY-MM-DDTHH:MM:SS" (UTC).
std::optional<int64_t> testMoment(const std::string& text) {
  const auto start = board::dayStart(text.substr(0, 10));
  if (!start) return std::nullopt;
  if (text.size() == 10) return *start + 12 * 3600;
  int h = 0, m = 0, sec = 0;
  char tail = 0;
  if (text.size() < 19 || text[10] != 'T' || std::sscanf(text.c_str() + 11, "%2d:%2d:%2d%c", &h, &m, &sec, &tail) != 3 ||
      h > 23 || m > 59 || sec > 59 || h < 0 || m < 0 || sec < 0)
    return std::nullopt;
  return *start + h * 3600 + m * 60 + sec;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::map<std::string, std::string> opt;
  std::map<std::string, std::vector<std::string>> lists;
  std::map<std::string, bool> switches;
  // Worker mode: the server starts its replay workers as this executable again.
  if (args.size() >= 2 && args[0] == "--replay-worker") {
    std::string resources = args.size() >= 4 && args[2] == "--resources" ? args[3] : BRAWLORIX_RESOURCES_DIR;
    return board::workerMain(std::stoi(args[1]), resources);
  }
  for (const char* f : kFlags)
    if (const char* v = std::getenv(envName(f).c_str())) opt[f] = v;
  for (const char* f : kListFlags)
    if (const char* v = std::getenv(envName(f).c_str())) {
      std::stringstream ss(v);
      for (std::string item; std::getline(ss, item, ',');)
        if (!item.empty()) lists[f].push_back(item);
    }
  std::map<std::string, bool> listFromFlags;
  std::optional<int64_t> pinnedNow;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (a.rfind("--", 0) == 0 && std::find(std::begin(kSwitches), std::end(kSwitches), a.substr(2)) != std::end(kSwitches)) {
      switches[a.substr(2)] = true;
      continue;
    }
    // For tests only, and so neither listed nor read from the environment: the daily's clock
    // stands still at a moment of that day (noon UTC, or the time given).
    if (a == "--today") {
      if (i + 1 >= args.size()) return usage("--today needs YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS");
      pinnedNow = testMoment(args[++i]);
      if (!pinnedNow) return usage("--today needs YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS");
      continue;
    }
    const std::string name = a.rfind("--", 0) == 0 ? a.substr(2) : std::string();
    const bool isList = std::find(std::begin(kListFlags), std::end(kListFlags), name) != std::end(kListFlags);
    if (!isList && std::find(std::begin(kFlags), std::end(kFlags), name) == std::end(kFlags))
      return usage("unknown option " + a);
    if (i + 1 >= args.size()) return usage(a + " needs a value");
    if (!isList) {
      opt[name] = args[++i];
      continue;
    }
    // Given on the command line, a list replaces the one from the environment.
    if (!listFromFlags[name]) lists[name].clear();
    listFromFlags[name] = true;
    lists[name].push_back(args[++i]);
  }
  auto num = [&](const char* k, long fallback, long lo, long hi) {
    if (!opt.count(k)) return fallback;
    try {
      size_t used = 0;
      long n = std::stol(opt[k], &used);
      if (used == opt[k].size() && n >= lo && n <= hi) return n;
    } catch (...) {
    }
    std::exit(usage("--" + std::string(k) + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi)));
  };
  if (!opt.count("database")) return usage("--database is required (a PostgreSQL connection URL)");
  for (const char* f : kSwitches)
    if (const char* v = std::getenv(envName(f).c_str()); v && std::string(v) == "1") switches[f] = true;
  const bool migrateOnly = switches["migrate-only"];
  const std::string resourcesDir = opt.count("resources") ? opt["resources"] : BRAWLORIX_RESOURCES_DIR;
  const int leaseSeconds = static_cast<int>(num("lease-seconds", 90, 2, 3600));
  // The replay processes' niceness above the service's own (0 to 19).
  const int replayNice = static_cast<int>(num("replay-nice", board::Workers::kDefaultNice, 0, 19));
  // A replay worker host: only the database and the build it replays (this one).
  if (switches["queue-worker"]) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    board::QueueWorkerConfig q;
    q.url = opt["database"];
    q.exe = self;
    q.resources = resourcesDir;
    q.workers = static_cast<int>(num("workers", std::max(1u, std::thread::hardware_concurrency()), 1, 256));
    q.leaseSeconds = leaseSeconds;
    q.replayNice = replayNice;
    q.timeouts.statementMs = static_cast<int>(num("statement-timeout-ms", 5000, 100, 600000));
    return board::queueWorkerMain(q);
  }
  board::ApiConfig cfg;
  {
    if (!opt.count("key-file")) return usage("--key-file is required");
    std::ifstream in(opt["key-file"]);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string key;
    for (char ch : ss.str())
      if (!std::isspace(static_cast<unsigned char>(ch))) key += ch;
    bool hex = key.size() >= 32 && std::all_of(key.begin(), key.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); });
    if (!in || !hex) return usage("the key file must hold at least 32 hexadecimal digits");
    cfg.serverKey = key;
  }
  cfg.maxBody = static_cast<size_t>(num("max-body", 1 << 20, 1024, 64 << 20));
  cfg.submitsPerMinute = static_cast<double>(num("submits-per-minute", 30, 1, 10000000));
  cfg.submitBurst = std::max(10.0, cfg.submitsPerMinute / 6);
  cfg.registersPerMinute = static_cast<double>(num("registers-per-minute", 30, 1, 10000000));
  cfg.registerBurst = std::max(10.0, cfg.registersPerMinute / 6);
  cfg.registersPerMinuteAll = static_cast<double>(num("registers-per-minute-all", 600, 1, 100000000));
  cfg.bytesPerDay = num("bytes-per-day", 16L << 20, 1 << 16, 1L << 40);
  cfg.minFreeDisk = static_cast<uint64_t>(num("min-free-disk", 256L << 20, 0, 1L << 50));
  cfg.runCacheBytes = static_cast<size_t>(num("run-cache-bytes", 64L << 20, 0, 1L << 40));
  if (pinnedNow) cfg.dailyClock = [t = *pinnedNow] { return t; };
  board::Db::Timeouts timeouts;
  timeouts.statementMs = static_cast<int>(num("statement-timeout-ms", 5000, 100, 600000));
  cfg.queue = switches["queue"];
  cfg.maxQueueSeconds = static_cast<double>(num("max-queue-seconds", 120, 1, 86400));
  cfg.sharedLimits = switches["shared-limits"];
  if (opt.count("replica-url")) cfg.replicaUrl = opt["replica-url"];
  cfg.replicaMaxLagMs = static_cast<int>(num("replica-max-lag-ms", 1000, 10, 600000));
  // With the queue the replays run on the worker hosts: none here.
  const int workers = cfg.queue ? 0 : static_cast<int>(num("workers", std::max(1u, std::thread::hardware_concurrency()), 1, 256));
  const int threads = static_cast<int>(num("threads", kDefaultThreads, 2, 1024));
  cfg.threads = threads;
  const std::string listen = opt.count("listen") ? opt["listen"] : kDefaultListen;
  std::string why;
  const auto where = board::http::parseListen(listen, &why);
  if (!where) return usage(why);
  board::http::ServerConfig http;
  http.maxBody = cfg.maxBody;
  http.quickThreads = std::max(1, threads / 4);
  http.blockingThreads = std::max(1, threads - http.quickThreads);
  http.blockingQueue = static_cast<size_t>(http.blockingThreads) * 4;
  for (const auto& o : lists["cors-origin"]) {
    if (o.rfind("http://", 0) != 0 && o.rfind("https://", 0) != 0)
      return usage("--cors-origin \"" + o + "\" is not an origin (scheme://host[:port])");
    http.corsOrigins.push_back(o.back() == '/' ? o.substr(0, o.size() - 1) : o);
  }
  for (const auto& p : lists["trusted-proxy"]) {
    if (!board::http::isIpAddress(p))
      return usage("--trusted-proxy \"" + p + "\" is not an IP address");
    http.trustedProxies.push_back(p);
  }
  // Every connection is a descriptor: the soft limit goes up to the hard one, and the bound on
  // connections stays under it with room for the database, the workers and the logs.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1 << 16);
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
  }
  const long fileRoom = files.rlim_cur > 512 ? static_cast<long>(files.rlim_cur) - 256 : 256;
  http.maxConnections = static_cast<size_t>(num("max-connections", std::min(4096L, fileRoom), 1, fileRoom));
  // A connection has one request under way at most: reads may wait in line as long as there are
  // connections, since they are quick; submissions past their pool's queue are refused.
  http.quickQueue = http.maxConnections;
  const std::string& resources = resourcesDir;

  signal(SIGPIPE, SIG_IGN);
  // SIGTERM and SIGINT stop the service in order (the answers under way go out, the workers
  // and their folders go): a thread waits for them; every other thread has them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  cfg.watchDisks = lists["watch-disk"];
  board::Db db(opt["database"], threads, timeouts);
  try {
    db.migrate();
  } catch (const std::exception& e) {
    board::log("error", "cannot prepare the database", {{"what", e.what()}});
    return 1;
  }
  if (migrateOnly) return 0;

  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  board::Workers pool(self, resources, workers, replayNice);

  board::http::HttpServer server(board::http::Router(board::routes(db, pool, cfg)), http);
  unsigned short bound = 0;
  try {
    bound = server.listen(*where);
  } catch (const std::exception& e) {
    board::log("error", "cannot listen", {{"listen", listen}, {"what", e.what()}});
    return 1;
  }
  if (opt.count("port-file")) {
    std::string tmp = opt["port-file"] + ".tmp";
    std::ofstream(tmp) << bound << "\n";
    std::rename(tmp.c_str(), opt["port-file"].c_str());
  }
  // Old nonces are of no use past the clock window.
  std::thread janitor([&db, &cfg] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(60));
      try {
        db.forgetNoncesOlderThan(cfg.clockSkewSeconds * 2);
        db.forgetExpiredSeeds();
        if (cfg.queue) board::Queue(db).forgetDecidedOlderThan(7 * 24 * 3600);
        if (cfg.sharedLimits) board::SharedLimits(db).forgetFull();
      } catch (const std::exception&) {
      }
    }
  });
  janitor.detach();
  std::thread stopper([&server, stopSignals] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    board::log("info", "stopping", {{"signal", sig}});
    server.stop();
  });
  stopper.detach();
  board::log("info", "listening", {{"host", where->host.empty() ? "*" : where->host}, {"port", bound},
                                   {"workers", workers}, {"threads", threads}, {"build", online::buildId()}});
  server.run();
  board::log("info", "stopped");
  return 0;
}
