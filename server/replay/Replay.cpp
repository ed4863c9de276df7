#include "Replay.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/App.h"
#include "engine/Display.h"
#include "engine/DisplayObject.h"
#include "engine/EventLog.h"
#include "engine/Files.h"
#include "engine/Image.h"
#include "engine/Physics.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Stage.h"
#include "engine/Time.h"
#include "game/Profile.h"
#include "game/Launch.h"
#include "game/ProfileStore.h"
#include "game/helpers/Dir.h"
#include "game/helpers/enemyPool.h"
#include "game/helpers/playerSelect.h"
#include "skeleton/AnimationState.h"
#include "game/scenes/Level1.h"
#include "game/startup.h"
#include "online/Proof.h"

namespace replay {

namespace fs = std::filesystem;

namespace {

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

online::Verdict verdictOf(const Result& r) {
  online::Verdict v = r.ok ? online::Verdict::replayed(r.score, r.frames, r.eventHash) : online::Verdict::refused(r.error);
  v.cpuMs = r.cpuMs;
  return v;
}

bool warm(int screenWidth, int screenHeight, const std::string& resources, const std::string& documents) {
  std::error_code ec;
  fs::remove_all(documents, ec);
  fs::create_directories(documents, ec);
  // A first launch, its profile in memory: a replay writes no file.
  eng::files::keepDocumentsInMemory(true);
  eng::Options o;
  o.headless = true;
  o.screenWidth = screenWidth;
  o.screenHeight = screenHeight;
  o.resources = resources;
  o.documents = documents;
  o.seed = 1;
  o.keepLoaded = true;
  startup::shutdown();
  // Start-up without a game scene defined builds the figures and stops short of entering it.
  if (!game::launch(o, {.scenes = false})) return false;
  // Every picture of the game decoded once here, so no replay decodes any (the score screen's,
  // the ads' and the particles' are made only when they show). A warm process keeps them.
  if (eng::Texture::cacheSize() == 0) {
    const fs::path images = fs::path(resources) / "images";
    for (auto& f : fs::recursive_directory_iterator(images, ec))
      if (f.path().extension() == ".png")
        eng::Texture::load(("images" / f.path().lexically_relative(images)).generic_string());
  }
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
  eng::events().keep = true;
  online::applyRun(run);
  eng::scenes().gotoScene("level1");
  auto& app = eng::app();
  for (long f = 0; f < kMenuFrames; ++f) app.frame();
  // Began, then ended: play starts the run.
  const std::optional<long> ended = game::pressPlay(eng::clock().frame() + 1);
  if (!ended) {
    res.error = "the title menu has no play button";
    return res;
  }
  const long pressed = *ended;
  for (auto& l : lines) {
    l.frame += pressed;
    app.queueInput(std::move(l));
  }

  size_t seen = 0;
  const long end = pressed + last + kIdleFramesAfterInput;
  bool started = false;
  while (eng::clock().frame() < end) {
    const long before = eng::clock().frame();
    app.frame();
    if (eng::clock().frame() == before) {
      res.error = "the run is suspended and never resumed";
      return res;
    }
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

// What warm() left, to go back to after every run.
struct Replayer::Warm {
  profile::store::Loaded loaded;
  profile::store::Session session;
  std::string state;  // stateOfProcess() then
};

namespace {

// A figure as the next run would find it: its fields, where it stands in its animation and
// the pose of every bone.
void figureState(const SpineHelper& f, nlohmann::json& out) {
  if (auto g = f.returnSkeleton()) g->dump(out);
  auto last = f.lastStepTime();
  out["lastStep"] = last ? nlohmann::json(*last) : nlohmann::json(nullptr);
  const auto& rt = f.runtime;
  nlohmann::json tracks = nlohmann::json::array();
  for (int t = 0; rt.state && t < 4; ++t)
    if (const skel::TrackEntry* e = rt.state->current(t))
      tracks.push_back({t, e->animation ? e->animation->name : "", e->trackTime, e->trackLast, e->animationLast, e->delay,
                        e->mixTime, e->mixDuration, e->mixingFrom != nullptr, e->loop});
  out["tracks"] = std::move(tracks);
  if (rt.skeleton) {
    nlohmann::json bones = nlohmann::json::array();
    for (const skel::Bone& b : rt.skeleton->bones)
      bones.push_back({b.x, b.y, b.rotation, b.scaleX, b.scaleY, b.a, b.b, b.c, b.d, b.worldX, b.worldY});
    out["bones"] = std::move(bones);
  }
}

// Everything a run could leave behind that the next run would see: the display tree (with
// the scene on screen), the long-lived figures wherever they are, the clock and what is
// scheduled on it, the physics world.
std::string stateOfProcess() {
  nlohmann::json s;
  s["tree"] = eng::app().dumpTree();
  nlohmann::json figures = nlohmann::json::array();
  auto add = [&figures](const auto* o) {
    nlohmann::json j;
    if constexpr (std::is_base_of_v<SpineHelper, std::remove_cvref_t<decltype(*o)>>) {
      if (o) figureState(*o, j);
    } else if (o) {
      o->dump(j);
    }
    figures.push_back(std::move(j));
  };
  for (Dir side : dir::kAll)
    for (int i = 1; i <= startup::figures().enemies.numberOfEnemies; ++i) add(startup::figures().enemies.enemyAt(side, i).get());
  for (auto* f : {&startup::figures().hero.front, &startup::figures().hero.back, &startup::figures().hero.side, &startup::figures().hero.player}) add(f->get());
  add(startup::figures().hero.playerGroup.get());
  add(startup::figures().hero.playerSelectGroup.get());
  add(startup::figures().enemies.enemyUpGroup.get());
  add(startup::figures().enemies.enemyRightLeftDownGroup.get());
  s["figures"] = std::move(figures);
  const auto& c = eng::clock();
  s["clock"] = {c.frame(), c.time(), c.paused(), c.suspended(), eng::frames.count(), eng::timers.count(),
                eng::tweens.count(), eng::overlay::frames.count(), eng::overlay::timers.count(),
                eng::overlay::tweens.count()};
  s["bodies"] = eng::physics().bodyCount();
  s["lastInput"] = eng::app().lastInputFrame();
  return s.dump();
}

constexpr unsigned long long kFnvOffset = 1469598103934665603ULL, kFnvPrime = 1099511628211ULL;

// The CPU time of this thread, in milliseconds.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A CPU budget for one run: past it the kernel sends SIGXCPU, whose default kills the process.
class CpuLimit {
 public:
  explicit CpuLimit(long ms) {
    if (ms <= 0) return;
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGXCPU;
    if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &ev, &timer_) != 0) return;
    armed_ = true;
    itimerspec its{};
    its.it_value.tv_sec = ms / 1000;
    its.it_value.tv_nsec = (ms % 1000) * 1000000;
    timer_settime(timer_, 0, &its, nullptr);
  }
  ~CpuLimit() {
    if (armed_) timer_delete(timer_);
  }
  CpuLimit(const CpuLimit&) = delete;
  CpuLimit& operator=(const CpuLimit&) = delete;

 private:
  timer_t timer_{};
  bool armed_ = false;
};

}  // namespace

bool Replayer::prepare(int screenWidth, int screenHeight) {
  if (screenWidth == warmW_ && screenHeight == warmH_) return true;
  warmW_ = warmH_ = 0;
  warm_.reset();
  if (!warm(screenWidth, screenHeight, resources_, documents_)) return false;
  auto w = std::make_shared<Warm>();
  w->loaded = profile::store::loaded();
  w->session = profile::store::session();
  w->state = stateOfProcess();
  warm_ = std::move(w);
  warmW_ = screenWidth;
  warmH_ = screenHeight;
  pristine_ = true;
  spoiled_.clear();
  return true;
}

Result Replayer::replay(const online::RunRecord& run, long cpuMs) {
  Result res;
  if (!pristine_) {
    res.error = "the replay process is spent";
    return res;
  }
  if (!prepare(run.screenWidth, run.screenHeight)) {
    res.error = "the replay engine cannot start";
    return res;
  }
  // A profile of its own, empty: what one replay saves is never seen by the next.
  eng::files::keepDocumentsInMemory(true);
  ++runs_;
  {
    CpuLimit limit(cpuMs);
    const double t0 = threadCpuMs();
    // The replay reads two kinds of event; the others are made into JSON only for the hash.
    if (!hashEvents) eng::events().keepOnly = [](std::string_view t) { return t == "startGame" || t == "scoreScreen"; };
    res = replayHere(run);
    eng::events().keepOnly = nullptr;
    res.cpuMs = threadCpuMs() - t0;
  }
  if (hashEvents) {
    unsigned long long h = kFnvOffset;
    for (const auto& e : eng::events().all()) {
      if (e.value("type", "") == "console") continue;
      for (unsigned char ch : e.dump()) h = (h ^ ch) * kFnvPrime;
      h = (h ^ '\n') * kFnvPrime;
    }
    res.eventHash = h;
  }
  reset();
  return res;
}

void Replayer::reset() {
  auto fail = [this](std::string why) {
    pristine_ = false;
    spoiled_ = std::move(why);
  };
  // The start-up again, as warm() does it: the engine from nothing, the profile, the
  // long-lived figures and the services made anew (the pictures' sizes, the fonts and the
  // skeleton files are cached), the throw-away game scene and the idle one.
  const double t0 = threadCpuMs();
  if (!warm(warmW_, warmH_, resources_, documents_)) return fail("the replay engine cannot start again");
  lastResetMs_ = threadCpuMs() - t0;
  // The start-up makes the same state every time, so it is compared after the first runs of
  // a process and then after every kCheckEvery-th (the comparison costs more than the start-up).
  if (runs_ > kCheckFirst && runs_ % kCheckEvery != 0) return;
  const std::string now = stateOfProcess();
  if (now != warm_->state) {
    // Where the two first differ, for the log.
    size_t at = 0;
    while (at < now.size() && at < warm_->state.size() && now[at] == warm_->state[at]) ++at;
    const size_t from = at > 80 ? at - 80 : 0;
    return fail("the state after the run differs from the warm one near: " + now.substr(from, 160));
  }
}

}  // namespace replay
