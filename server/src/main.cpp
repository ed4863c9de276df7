// brawlorix-board: the online leaderboard service. Every score it stores was replayed by the
// game's own code from the run the game sent with it.
//
//   brawlorix-board --database URL --key-file FILE [--listen HOST:PORT] [--workers N]
//                   [--threads N] [--max-body BYTES] [--submits-per-minute N]
//                   [--registers-per-minute N] [--resources DIR] [--port-file FILE] [--migrate-only]
// Each flag has an environment variable: BRAWLORIX_BOARD_DATABASE, BRAWLORIX_BOARD_KEY_FILE,
// BRAWLORIX_BOARD_LISTEN, ... (the flag's name in capitals). The key file holds the server's
// secret key (at least 32 hexadecimal digits); there is no built-in key.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "Api.h"
#include "Db.h"
#include "Log.h"
#include "Workers.h"
#include "online/Run.h"

#ifndef BRAWLORIX_RESOURCES_DIR
#define BRAWLORIX_RESOURCES_DIR "resources"
#endif

namespace {

const char* const kFlags[] = {"database", "key-file", "listen", "workers", "threads", "max-body",
                              "submits-per-minute", "registers-per-minute", "resources", "port-file"};

std::string envName(const std::string& flag) {
  std::string s = "BRAWLORIX_BOARD_";
  for (char ch : flag) s += ch == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

int usage(const std::string& why) {
  std::cerr << "brawlorix-board: " << why << "\n"
            << "usage: brawlorix-board --database URL --key-file FILE [--listen HOST:PORT] [--workers N]\n"
               "                       [--threads N] [--max-body BYTES] [--submits-per-minute N]\n"
               "                       [--registers-per-minute N] [--resources DIR] [--port-file FILE]\n"
               "                       [--migrate-only]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::map<std::string, std::string> opt;
  bool migrateOnly = false;
  // Worker mode: the server starts its replay workers as this executable again.
  if (args.size() >= 2 && args[0] == "--replay-worker") {
    std::string resources = args.size() >= 4 && args[2] == "--resources" ? args[3] : BRAWLORIX_RESOURCES_DIR;
    return board::workerMain(std::stoi(args[1]), resources);
  }
  for (const char* f : kFlags)
    if (const char* v = std::getenv(envName(f).c_str())) opt[f] = v;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (a == "--migrate-only") {
      migrateOnly = true;
      continue;
    }
    if (a.rfind("--", 0) != 0 || std::find(std::begin(kFlags), std::end(kFlags), a.substr(2)) == std::end(kFlags))
      return usage("unknown option " + a);
    if (i + 1 >= args.size()) return usage(a + " needs a value");
    opt[a.substr(2)] = args[++i];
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
  const int workers = static_cast<int>(num("workers", std::max(1u, std::thread::hardware_concurrency()), 1, 256));
  const int threads = static_cast<int>(num("threads", 64, 1, 1024));
  std::string listen = opt.count("listen") ? opt["listen"] : "127.0.0.1:8080";
  size_t colon = listen.rfind(':');
  if (colon == std::string::npos) return usage("--listen needs HOST:PORT");
  const std::string host = listen.substr(0, colon);
  const int port = std::stoi(listen.substr(colon + 1));
  const std::string resources = opt.count("resources") ? opt["resources"] : BRAWLORIX_RESOURCES_DIR;

  signal(SIGPIPE, SIG_IGN);
  // SIGTERM and SIGINT stop the service in order (the answers under way go out, the workers
  // and their folders go): a thread waits for them; every other thread has them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  board::Db db(opt["database"], threads);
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
  board::Workers pool(self, resources, workers);

  httplib::Server server;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server.set_read_timeout(10, 0);
  server.set_write_timeout(10, 0);
  server.set_keep_alive_max_count(1000);
  board::installRoutes(server, db, pool, cfg);
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    if (res.status >= 400 && req.path != "/v1/health")
      board::log("info", "refused", {{"method", req.method}, {"path", req.path}, {"status", res.status}});
  });

  // The library listens with a queue of 5 connections: under a burst of new connections the
  // rest wait a second for a SYN retry. Its socket, caught here, gets a real queue.
  int listenFd = -1;
  server.set_socket_options([&listenFd](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenFd = sock;
  });
  int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    board::log("error", "cannot listen", {{"listen", listen}});
    return 1;
  }
  if (listenFd >= 0) ::listen(listenFd, SOMAXCONN);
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
  board::log("info", "listening", {{"host", host}, {"port", bound}, {"workers", workers}, {"build", online::buildId()}});
  server.listen_after_bind();
  board::log("info", "stopped");
  return 0;
}
