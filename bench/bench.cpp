// The performance figures of the game, measured by the game's own code:
//
//   bench peak RESOURCES       in one process: the simulated frame at peak load, heap
//                              allocations per steady frame, and a drawn frame against raw
//                              SDL drawing the very same triangles
//   bench title RESOURCES      the same on the idle title screen
//   bench window RESOURCES     the bot's run in a window: textures made per frame
//   bench first RESOURCES OUT.png
//                              the first picture a window presents, as a PNG
//   bench process N [--stop-after S] -- COMMAND...
//                              runs COMMAND N times: median wall time and the largest peak
//                              resident memory (whole process, its start-up included)
//
// bench/run puts these together into the table of the README.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <SDL.h>
#include <dlfcn.h>
#include <execinfo.h>

#include "PeakRun.h"
#include "engine/App.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Render.h"
#include "engine/Stage.h"

// ---- allocation counting: every heap allocation of this process ------------------------------
// The tests' own allocator (malloc, calloc, realloc, the aligned forms and operator new, the C
// libraries' allocations included). With BENCH_ALLOCATION_SITES set, the call stacks of counted
// allocations are printed (offsets in the binary, for addr2line).
#include "../tests/CountingNew.h"
static void printSite() {
  void* frames[12];
  int n = backtrace(frames, 12);
  std::string line = "site";
  char buf[32];
  for (int i = 1; i < n; ++i) {
    Dl_info info{};
    uintptr_t at = reinterpret_cast<uintptr_t>(frames[i]);
    if (dladdr(frames[i], &info) && info.dli_fbase) at -= reinterpret_cast<uintptr_t>(info.dli_fbase);
    std::snprintf(buf, sizeof buf, " %#lx", static_cast<unsigned long>(at - 1));
    if (info.dli_fname) {
      const char* base = std::strrchr(info.dli_fname, '/');
      line += base ? base + 1 : info.dli_fname;
    }
    line += buf;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One batch of triangles as the engine handed it to SDL.
struct Batch {
  SDL_Texture* tex;
  int mode;
  size_t first, count;
};
struct Recording {
  std::vector<SDL_Vertex> verts;
  std::vector<Batch> batches;
};
void record(void* ctx, SDL_Texture* tex, const void* v, int n, int mode) {
  auto* r = static_cast<Recording*>(ctx);
  auto* sv = static_cast<const SDL_Vertex*>(v);
  r->batches.push_back({tex, mode, r->verts.size(), size_t(n)});
  r->verts.insert(r->verts.end(), sv, sv + n);
}

int peak(const std::string& resources, int warmup, int frames, bool play) {
  namespace fs = std::filesystem;
  fs::path docs = fs::temp_directory_path() / ("brawlorix-bench-" + std::to_string(::getpid()));
  fs::remove_all(docs);
  fs::create_directories(docs);
  eng::events().keep = false;  // as the game runs: events go nowhere unless a file is given
  bench::PeakRun run;
  if (!run.start({.resources = resources, .documents = docs.string(), .play = play})) {
    std::fprintf(stderr, "bench: the game did not start\n");
    return 1;
  }
  // BENCH_DRAW_EVERY=N: draw every N-th frame of the warm-up and of the measured frames too.
  const int drawEvery = std::getenv("BENCH_DRAW_EVERY") ? std::atoi(std::getenv("BENCH_DRAW_EVERY")) : 0;
  for (int i = 1; i <= warmup; ++i) {
    run.frame();
    if (drawEvery > 0 && i % drawEvery == 0) eng::renderer().draw(*eng::stage().root());
  }
  if (std::getenv("BENCH_ALLOCATION_SITES")) {
    void* warm[2];
    backtrace(warm, 2);  // loads the unwinder before anything is counted
    g_onAllocation = printSite;
  }
  // What SDL's software renderer does inside a drawing call is its own; the engine's counts.
  eng::setBackendDrawHooks([] { ++t_notCounted; }, [] { --t_notCounted; });

  std::vector<double> simMs;
  simMs.reserve(size_t(frames));
  int maxParticles = 0, maxEnemies = 0;
  g_allocations = 0;
  long quietFrames = 0, quietAllocs = 0;
  for (int i = 0; i < frames; ++i) {
    auto t = Clock::now();
    long before = g_allocations;
    unsigned long events = eng::events().emitted();
    g_counting = true;
    run.frame();
    if (drawEvery > 0 && (i + 1) % drawEvery == 0) eng::renderer().draw(*eng::stage().root());
    g_counting = false;
    simMs.push_back(msSince(t));
    if (eng::events().emitted() == events) {  // the game started nothing new this frame
      ++quietFrames;
      quietAllocs += g_allocations - before;
    }
    if (std::getenv("BENCH_TRACE") && i % 60 == 0)
      std::fprintf(stderr, "frame %ld: %d enemies, %d particles\n", run.frameNumber(), bench::PeakRun::enemiesOnField(),
                   bench::PeakRun::liveParticles());
    if (i % 10 == 0) {
      maxParticles = std::max(maxParticles, bench::PeakRun::liveParticles());
      maxEnemies = std::max(maxEnemies, bench::PeakRun::enemiesOnField());
    }
  }
  long allocs = g_allocations;
  g_onAllocation = nullptr;

  // A drawn frame of the same tree, then raw SDL drawing the triangles it handed over.
  auto& r = eng::renderer();
  SDL_Renderer* sdl = r.sdl();
  r.draw(*eng::stage().root());  // first show: textures decoded and uploaded
  Recording rec;
  eng::setGeometryObserver(record, &rec);
  r.draw(*eng::stage().root());
  eng::setGeometryObserver(nullptr, nullptr);
  const int draws = 30;
  const eng::DisplayConfig& d = eng::display();
  SDL_Rect clip{int(std::floor(d.offsetX)), int(std::floor(d.offsetY)), int(std::ceil(d.content.width * d.scale)),
                int(std::ceil(d.content.height * d.scale))};
  std::vector<double> engineMs, rawMs;
  g_allocations = 0;
  for (int i = 0; i < draws; ++i) {
    auto t = Clock::now();
    g_counting = true;
    r.draw(*eng::stage().root());
    g_counting = false;
    engineMs.push_back(msSince(t));
    t = Clock::now();
    // What the engine draws besides the tree: the cleared screen and the content's backdrop.
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    SDL_RenderSetClipRect(sdl, &clip);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderFillRect(sdl, &clip);
    for (auto& b : rec.batches) {
      if (b.tex) SDL_SetTextureBlendMode(b.tex, SDL_BlendMode(b.mode));
      else SDL_SetRenderDrawBlendMode(sdl, SDL_BlendMode(b.mode));
      SDL_RenderGeometry(sdl, b.tex, rec.verts.data() + b.first, int(b.count), nullptr, 0);
    }
    SDL_RenderSetClipRect(sdl, nullptr);
    rawMs.push_back(msSince(t));
  }
  long drawAllocs = g_allocations;
  run.stop();
  fs::remove_all(docs);

  std::printf("%s: %d enemies on the field, %d live particles (most seen)\n", play ? "peak load" : "idle title", maxEnemies, maxParticles);
  std::printf("simulated frame at peak: %.4f ms (median of %d)\n", median(simMs), frames);
  std::printf("heap allocations per steady frame at peak: %.2f (%ld in %d frames)\n", double(allocs) / frames,
              allocs, frames);
  std::printf("  of which in the %ld frames where the game logged nothing new: %ld\n", quietFrames, quietAllocs);
  std::printf("drawn frame: %.2f ms, raw SDL for the same %zu batches: %.2f ms, ratio %.2fx; %.2f allocations per drawn frame\n",
              median(engineMs), rec.batches.size(), median(rawMs), median(engineMs) / median(rawMs),
              double(drawAllocs) / draws);
  return 0;
}

// ---- a windowed run: textures made per frame -------------------------------------------------
// The bot plays in a real window (accelerated renderer, every frame drawn and presented): the
// textures made in the first frames (the title, the first enemies' sheets) and afterwards.
int window(const std::string& resources, int frames) {
  namespace fs = std::filesystem;
  fs::path docs = fs::temp_directory_path() / ("brawlorix-bench-window-" + std::to_string(::getpid()));
  fs::remove_all(docs);
  fs::create_directories(docs);
  eng::events().keep = false;
  bench::PeakRun run;
  if (!run.start({.screenWidth = 540, .screenHeight = 960, .resources = resources, .documents = docs.string(),
                  .window = true})) {
    std::fprintf(stderr, "bench: no window\n");
    fs::remove_all(docs);
    return 1;
  }
  eng::setBackendDrawHooks([] { ++t_notCounted; }, [] { --t_notCounted; });
  const int half = frames / 2;
  unsigned long atStart = eng::texturesCreated(), atHalf = 0;
  long allocsSecondHalf = 0;
  for (int i = 1; i <= frames; ++i) {
    if (i == half + 1) {
      if (std::getenv("BENCH_ALLOCATION_SITES")) g_onAllocation = printSite;
      atHalf = eng::texturesCreated();
      g_allocations = 0;
      g_counting = true;
    }
    run.frame();
    eng::renderer().draw(*eng::stage().root());
  }
  g_counting = false;
  g_onAllocation = nullptr;
  allocsSecondHalf = g_allocations;
  unsigned long atEnd = eng::texturesCreated();
  eng::setBackendDrawHooks(nullptr, nullptr);
  run.stop();
  fs::remove_all(docs);
  std::printf("window: %lu textures made in the first %d frames, %lu in the last %d (%.3f per frame); "
              "%.3f allocations per drawn frame in the last %d\n",
              atHalf - atStart, half, atEnd - atHalf, frames - half, double(atEnd - atHalf) / (frames - half),
              double(allocsSecondHalf) / (frames - half), frames - half);
  return 0;
}

// ---- the first picture a window presents ---------------------------------------------------------
// The game launched in a window and its first tick: the picture it presents, read back just
// before it is shown, as a PNG (the title should be whole in it: nothing pops in later).
int first(const std::string& resources, const std::string& out) {
  namespace fs = std::filesystem;
  fs::path docs = fs::temp_directory_path() / ("brawlorix-bench-first-" + std::to_string(::getpid()));
  fs::remove_all(docs);
  fs::create_directories(docs);
  bench::PeakRun run;
  if (!run.start({.screenWidth = 540, .screenHeight = 960, .resources = resources, .documents = docs.string(),
                  .play = false, .window = true})) {
    std::fprintf(stderr, "bench: no window\n");
    fs::remove_all(docs);
    return 1;
  }
  eng::renderer().captureNextPresent(out);
  eng::app().windowTick();
  const long frame = eng::clock().frame();
  run.stop();
  fs::remove_all(docs);
  if (!fs::exists(out)) return 1;
  std::printf("first: the picture presented at frame %ld in %s\n", frame, out.c_str());
  return 0;
}

// ---- whole processes ---------------------------------------------------------------------------
int process(int runs, double stopAfter, char** argv) {
  std::vector<double> wall;
  long maxRss = 0;
  int failures = 0;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execvp(argv[0], argv);
      _exit(127);
    }
    if (stopAfter > 0) {
      // A window runs until asked to quit: ask after the given time, as closing it would.
      usleep(useconds_t(stopAfter * 1e6));
      kill(pid, SIGTERM);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    wall.push_back(msSince(t));
    maxRss = std::max(maxRss, ru.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  std::printf("median %.1f ms, peak RSS %.1f MB, %d runs, %d failed\n", median(wall), maxRss / 1024.0, runs,
              failures);
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "peak" && argc >= 3) {
    int warmup = argc > 3 ? std::atoi(argv[3]) : 5000, frames = argc > 4 ? std::atoi(argv[4]) : 1000;
    return peak(argv[2], warmup, frames, true);
  }
  if (cmd == "title" && argc >= 3) {
    int warmup = argc > 3 ? std::atoi(argv[3]) : 600, frames = argc > 4 ? std::atoi(argv[4]) : 1000;
    return peak(argv[2], warmup, frames, false);
  }
  if (cmd == "window" && argc >= 3) return window(argv[2], argc > 3 ? std::atoi(argv[3]) : 3600);
  if (cmd == "first" && argc >= 4) return first(argv[2], argv[3]);
  if (cmd == "process" && argc >= 4) {
    int runs = std::max(1, std::atoi(argv[2]));
    double stopAfter = 0;
    int i = 3;
    if (std::strcmp(argv[i], "--stop-after") == 0 && i + 1 < argc) {
      stopAfter = std::atof(argv[i + 1]);
      i += 2;
    }
    if (i < argc && std::strcmp(argv[i], "--") == 0) ++i;
    if (i >= argc) return 2;
    return process(runs, stopAfter, argv + i);
  }
  std::fprintf(stderr,
               "usage: bench peak|title RESOURCES [WARMUP FRAMES]\n"
               "       bench window RESOURCES [FRAMES]\n"
               "       bench first RESOURCES OUT.png\n"
               "       bench process N [--stop-after SECONDS] -- COMMAND [ARG...]\n");
  return 2;
}
