#include "Workers.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Log.h"
#include "Replay.h"

namespace board {

bool sendFrame(int fd, const std::string& text) {
  uint32_t n = static_cast<uint32_t>(text.size());
  std::string buf(reinterpret_cast<const char*>(&n), 4);
  buf += text;
  const char* p = buf.data();
  size_t left = buf.size();
  while (left > 0) {
    ssize_t w = ::send(fd, p, left, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    left -= static_cast<size_t>(w);
  }
  return true;
}

static bool readAll(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool readFrame(int fd, std::string& text) {
  uint32_t n = 0;
  if (!readAll(fd, reinterpret_cast<char*>(&n), 4) || n > (64u << 20)) return false;
  text.resize(n);
  return readAll(fd, text.data(), n);
}

namespace {

// Whether `pid` is a live replay worker (its number may have been given to another process
// since the worker that named a folder died).
bool liveWorker(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return cmd.find(std::string("--replay-worker") + '\0') != std::string::npos;
}

}  // namespace

void sweepScratchFolders() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path mine = replay::scratchFolder("brawlorix-replay");
  for (auto& e : fs::directory_iterator(mine.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("brawlorix-replay-", 0) != 0 || e.path() == mine) continue;
    const long pid = std::atol(name.c_str() + 17);
    if (pid > 0 && !liveWorker(pid)) fs::remove_all(e.path(), ec);
  }
}

namespace {
// The socket's number in a worker.
constexpr int kWorkerFd = 100;
constexpr const char* kWorkerFdText = "100";
}  // namespace

Workers::Workers(std::string exe, std::string resources, int count, int nice)
    : exe_(std::move(exe)), resources_(std::move(resources)), nice_(std::clamp(nice, 0, 19)) {
  sweepScratchFolders();  // of workers a kill -9 of an earlier server took with it
  slots_.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (!spawn(slots_[i])) throw std::runtime_error("cannot start a replay worker");
    idle_.push_back(i);
  }
}

Workers::~Workers() {
  for (auto& s : slots_) kill(s);
}

bool Workers::spawn(Slot& s) {
  // The worker's environment, made before the fork (the child of a threaded process only
  // execs). Transparent huge pages for its heap: replays run a little faster on them.
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0) vars.push_back(*e);
  vars.push_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
  std::vector<const char*> env;
  for (auto& v : vars) env.push_back(v.c_str());
  env.push_back(nullptr);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(sv[0]);
    close(sv[1]);
    return false;
  }
  if (pid == 0) {
    // Only system calls here, then exec: the parent has threads, so the child starts afresh.
    // It dies with us.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);  // the server's signal mask is its own
    // Relative to the server's own niceness: a replay waits for a core behind a read.
    if (nice_ > 0) setpriority(PRIO_PROCESS, 0, std::min(19, getpriority(PRIO_PROCESS, 0) + nice_));
    dup2(sv[1], kWorkerFd);  // without close-on-exec
    int null = open("/dev/null", O_WRONLY);  // the game's console lines are of no use here
    if (null >= 0) dup2(null, 1);
    const char* args[] = {exe_.c_str(), "--replay-worker", kWorkerFdText, "--resources", resources_.c_str(), nullptr};
    execve(exe_.c_str(), const_cast<char* const*>(args), const_cast<char* const*>(env.data()));
    _exit(127);
  }
  close(sv[1]);
  // A worker that answers nothing for this long is stopped (a run's CPU is limited in the
  // worker; this is for a worker stuck without using any).
  timeval limit{kWallSeconds, 0};
  setsockopt(sv[0], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  s.pid = pid;
  s.fd = sv[0];
  s.runs = 0;
  ++live_;
  return true;
}

int Workers::kill(Slot& s, bool exited) {
  int status = 0;
  if (s.fd >= 0) close(s.fd);
  if (s.pid > 0) {
    if (!exited) ::kill(s.pid, SIGKILL);
    while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code ec;
    std::filesystem::remove_all(replay::scratchFolder("brawlorix-replay", s.pid), ec);
    --live_;
  }
  s = Slot{};
  return status;
}

// One replay on this slot's worker (started first when there is none). A worker that dies on
// the run is collected: SIGXCPU is its CPU limit (the run took too long), another signal a
// crash of the game (the run failed); a worker that stops answering is stopped.
online::Verdict Workers::ask(Slot& s, const std::string& request) {
  using online::Verdict;
  if (s.fd < 0 && !spawn(s)) return Verdict::failed("the replay failed");
  std::string reply;
  errno = 0;
  if (sendFrame(s.fd, request) && readFrame(s.fd, reply)) {
    if (auto v = online::verdictFromJson(nlohmann::json::parse(reply, nullptr, false))) {
      ++s.runs;
      return *v;
    }
  }
  const bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
  const int pid = s.pid;
  const int status = kill(s, !timedOut);
  const int sig = !timedOut && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (sig == SIGXCPU || sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT) {
    log("error", "replay worker died on a run; starting another", {{"pid", pid}, {"signal", sig}});
    return Verdict::refused(sig == SIGXCPU ? "the replay took too long" : "the replay failed");
  }
  // Killed from outside, stuck or gone: no verdict on the run.
  log("error", "replay worker lost; starting another", {{"pid", pid}, {"timedOut", timedOut}, {"signal", sig}});
  return Verdict::failed("the replay failed");
}

online::Verdict Workers::replay(const online::RunRecord& run, long score) {
  using online::Verdict;
  int i;
  {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return !idle_.empty(); });
    i = idle_.back();
    idle_.pop_back();
  }
  Slot& s = slots_[static_cast<size_t>(i)];
  const std::string request = online::toJson(run).dump();
  auto refused = [score](const Verdict& v) { return v.kind != Verdict::Kind::Failed && !v.confirms(score); };
  const bool warmBefore = s.runs > 0;
  Verdict out = ask(s, request);
  if (out.kind == Verdict::Kind::Failed || (refused(out) && warmBefore)) {
    // Once more, by a new process that replays nothing before it.
    if (s.fd >= 0) kill(s);
    out = ask(s, request);
  }
  if (out.spoiled)
    log("error", "replay worker not back in its warm state after a run; starting another",
        {{"pid", s.pid}, {"what", *out.spoiled}});
  if (s.fd >= 0 && (refused(out) || out.spoiled || s.runs >= kRunsPerWorker)) kill(s);
  if (s.fd < 0) spawn(s);  // warm by the time it is asked (or the asker waits for it)
  out.spoiled.reset();
  {
    std::lock_guard<std::mutex> lock(m_);
    idle_.push_back(i);
  }
  cv_.notify_one();
  return out;
}

int workerMain(int fd, const std::string& resources) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A run over its CPU limit ends this process with SIGXCPU: no core file for it.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  fs::path docs = replay::scratchFolder("brawlorix-replay");
  sweepScratchFolders();
  fs::create_directories(docs, ec);
  replay::Replayer replayer(resources, docs.string());
  replayer.prepare(1080, 1920);  // the common phone screen, warm before the first run
  std::string text;
  while (readFrame(fd, text)) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    std::string err;
    auto run = online::runFromJson(j, &err);
    online::Verdict v = online::Verdict::refused(err);
    if (run) {
      v = replay::verdictOf(replayer.replay(*run, Workers::kCpuSeconds * 1000));
      if (!replayer.pristine()) v.spoiled = replayer.spoiled();
    }
    if (!sendFrame(fd, online::toJson(v).dump()) || !replayer.pristine()) break;
  }
  fs::remove_all(docs, ec);
  return 0;
}

}  // namespace board
