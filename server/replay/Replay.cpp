#include "Replay.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/App.h"
#include "engine/Display.h"
#include "engine/DisplayObject.h"
#include "engine/EventLog.h"
#include "engine/Image.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Stage.h"
#include "engine/Time.h"
#include "game/Profile.h"
#include "game/helpers/Dir.h"
#include "game/helpers/enemyPool.h"
#include "game/scenes/Level1.h"
#include "game/services/HouseAds.h"
#include "game/services/LocalGameServices.h"
#include "game/startup.h"

namespace replay {

namespace fs = std::filesystem;

namespace {

const Dir kSides[] = {Dir::Up, Dir::Right, Dir::Down, Dir::Left};

// The title menu's play button, by its tag, anywhere on the stage.
eng::DisplayObject* findByTag(eng::DisplayObject& o, const std::string& tag) {
  if (o.myName == tag && o.isVisible) return &o;
  if (auto* g = dynamic_cast<eng::Group*>(&o))
    for (auto& c : g->children())
      if (auto* hit = findByTag(*c, tag)) return hit;
  return nullptr;
}

// The first event of that type since `from` in the in-memory log (moving `from` on).
const nlohmann::json* nextOfType(size_t& from, std::string_view type) {
  const auto& all = eng::events().all();
  for (; from < all.size(); ++from)
    if (all[from].value("type", "") == type) return &all[from++];
  return nullptr;
}

}  // namespace

std::string scratchFolder(const std::string& tag, long pid) {
  std::error_code ec;
  fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  return (base / (tag + "-" + std::to_string(pid ? pid : static_cast<long>(getpid())))).string();
}

bool warm(int screenWidth, int screenHeight, const std::string& resources, const std::string& documents) {
  std::error_code ec;
  fs::create_directories(documents, ec);
  eng::Options o;
  o.headless = true;
  o.screenWidth = screenWidth;
  o.screenHeight = screenHeight;
  o.resources = resources;
  o.documents = documents;
  o.seed = 1;
  startup::shutdown();
  if (!eng::app().init(o)) return false;
  // Start-up without a game scene defined builds the figures and stops short of entering it.
  eng::scenes().reset();
  startup::run({});
  // Every picture of the game decoded once here, so no replay decodes any (the score screen's,
  // the ads' and the particles' are made only when they show).
  for (auto& f : fs::recursive_directory_iterator(fs::path(resources) / "images", ec))
    if (f.path().extension() == ".png")
      eng::Texture::load(fs::relative(f.path(), resources).generic_string());
  // One game scene, made and thrown away, leaves every picture it uses decoded in the cache,
  // so no replay decodes any. The scene after it is an empty one the replays leave.
  level1::defineScenes();
  eng::scenes().define("replayIdle", [] { return std::make_unique<eng::Scene>(); });
  eng::scenes().gotoScene("level1");
  for (int i = 0; i < 3; ++i) eng::app().frame();
  eng::scenes().gotoScene("replayIdle");
  for (int i = 0; i < 3; ++i) eng::app().frame();
  eng::scenes().removeScene("level1");
  eng::events().clear();
  return true;
}

Result replayHere(const online::RunRecord& run) {
  Result res;
  std::vector<std::string> errors;
  auto lines = eng::parseScript(run.input, &errors);
  if (!errors.empty()) {
    res.error = "run.input line " + errors.front();
    return res;
  }
  long last = 0;
  for (auto& l : lines) {
    if (l.kind == eng::ScriptLine::Quit) {
      res.error = "run.input may not quit";
      return res;
    }
    last = std::max(last, l.frame);
  }
  if (last > online::kMaxRunFrames) {
    res.error = "run.input is longer than a run may be";
    return res;
  }
  // The run's own profile: the hero and the controls it was played with.
  eng::events().keep = true;
  profile::saveSelectedHero(run.hero);
  profile::setSwipeControls(run.swipe);
  // The pool as the player's launch drew it.
  for (int side = 0; side < 4; ++side)
    for (int i = 1; i <= enemyPool::numberOfEnemies; ++i)
      if (auto e = enemyPool::insertEnemies(kSides[side], i)) e->randHero = run.pool[side * 5 + i - 1];
  // The services as they behaved for the player.
  ads::setService(std::make_unique<ads::HouseAds>(ads::HouseAdsOptions{
      .rewardedVideos = run.rewardedVideos, .interstitials = true, .headless = run.adFrames > 0,
      .autoCloseFrames = run.adFrames > 0 ? run.adFrames : 300}));
  ads::service().init(startup::onAdEvent, {.appKey = std::string(48, 'a'), .rewardedVideo = true});
  gameservices::setService(std::make_unique<gameservices::LocalGameServices>(gameservices::LocalOptions{.headless = true}));
  eng::setFixedSeed(true, run.seed);
  eng::scenes().gotoScene("level1");
  auto& app = eng::app();
  for (long f = 0; f < kMenuFrames; ++f) app.frame();
  eng::DisplayObject* play = findByTag(*eng::stage().root(), "play");
  if (!play) {
    res.error = "the title menu has no play button";
    return res;
  }
  const auto b = play->contentBounds();
  const double px = (b.xMin + b.xMax) / 2, py = (b.yMin + b.yMax) / 2;
  const long pressed = eng::clock().frame() + 2;  // began, then ended: play starts the run
  app.queueTouch(pressed - 1, eng::TouchPhase::Began, px, py);
  app.queueTouch(pressed, eng::TouchPhase::Ended, px, py);
  for (auto& l : lines) {
    l.frame += pressed;
    app.queueInput(std::move(l));
  }

  size_t seen = 0;
  const long end = pressed + last + kIdleFramesAfterInput;
  bool started = false;
  while (eng::clock().frame() < end) {
    app.frame();
    if (!started) {
      if (nextOfType(seen, "startGame")) {
        if (eng::clock().frame() != pressed) break;
        started = true;
      } else if (eng::clock().frame() >= pressed) {
        break;
      }
      continue;
    }
    if (const nlohmann::json* s = nextOfType(seen, "scoreScreen")) {
      res.ok = true;
      res.score = s->value("score", 0L);
      res.frames = eng::clock().frame() - pressed;
      return res;
    }
  }
  res.error = started ? "the run does not reach the score screen" : "the run did not start on the press of play";
  return res;
}

bool Replayer::prepare(int screenWidth, int screenHeight) {
  if (screenWidth == warmW_ && screenHeight == warmH_) return true;
  warmW_ = warmH_ = 0;
  if (!warm(screenWidth, screenHeight, resources_, documents_)) return false;
  warmW_ = screenWidth;
  warmH_ = screenHeight;
  return true;
}

Result Replayer::replay(const online::RunRecord& run, int cpuSeconds) {
  Result res;
  if (!prepare(run.screenWidth, run.screenHeight)) {
    res.error = "the replay engine cannot start";
    return res;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    res.error = "no pipe";
    return res;
  }
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    res.error = "cannot fork a replay";
    return res;
  }
  if (pid == 0) {
    close(fds[0]);
    rlimit cpu{static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds + 1)};
    // A folder of its own: what one replay saves is never seen by the next.
    fs::path own = fs::path(documents_) / ("run-" + std::to_string(getpid()));
    std::error_code ec;
    fs::create_directories(own, ec);
    eng::paths().documents = own.string();
    setrlimit(RLIMIT_CPU, &cpu);
    Result r = replayHere(run);
    nlohmann::json j = {{"ok", r.ok}, {"score", r.score}, {"frames", r.frames}, {"error", r.error}};
    std::string out = j.dump();
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
      ssize_t n = write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    _exit(0);  // no destructors: the engine's state belongs to the parent's copy
  }
  close(fds[1]);
  std::string text;
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } cleanup{fs::path(documents_) / ("run-" + std::to_string(pid))};
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  res.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!WIFEXITED(status) || j.is_discarded() || !j.is_object()) {
    res.error = WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU ? "the replay took too long" : "the replay failed";
    return res;
  }
  res.ok = j.value("ok", false);
  res.score = j.value("score", 0L);
  res.frames = j.value("frames", 0L);
  res.error = j.value("error", "");
  return res;
}

}  // namespace replay
