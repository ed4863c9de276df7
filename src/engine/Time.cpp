/*
 * Schedules per-frame listeners, timers and tweens on one pooled task type and steps them frame by
 * frame. Scheduling takes a task from the pool, appends it to its manager's list, notes it weakly
 * in the owning scope and returns a handle carrying the task's generation. Clock::advance sets the
 * time, steps the overlay's managers, then the world's unless paused. Cancelling only marks a task
 * and drops its callbacks; a later sweep removes it from the list, so positions hold while a pass
 * walks it. g_current, the scope in force during a callback, is the default owner of new work.
 */
#include "Time.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "DisplayObject.h"
#include "EventLog.h"
#include "Image.h"
#include "Scene.h"

namespace eng {

Frames frames;
Timers timers;
Tweens tweens;
namespace overlay {
Frames frames;
Timers timers;
// Bound to the overlay's own timers, so start times are read on the app time that Clock also
// passes to step. Without the argument they would come from the world's timers, which stand still
// in a pause.
Tweens tweens(&timers);
}  // namespace overlay

namespace detail {

// One record serves all three kinds, so a single pool can feed every manager. Managers hold it by
// shared_ptr, scopes and handles by weak_ptr plus gen.
struct Task {
  enum Kind { Frame, Timer, Tween } kind = Frame;
  bool cancelled = false;
  // Not owned. ~Scope cancels the tasks registered with it, and a cancelled task gets no further
  // calls.
  Scope* scope = nullptr;
  unsigned long gen = 0;  // bumped at every use out of the pool
  int running = 0;        // calls of its callbacks under way: releasing them waits

  Frames::Listener frameFn;  // per-frame listener
  Callback<void()> fn;  // timer
  // due is an absolute time on the manager's clock, not a countdown.
  double due = 0, interval = 0;
  // times of 0 or less means no limit.
  int times = 0, fired = 0;
  unsigned long serial = 0;

  // tween
  Ref<Tweenable> target;
  TweenProps props;
  TweenOptions opts;
  bool isFrom = false, started = false;
  // Elapsed time is measured from here, not from the frame that noticed the delay was over.
  double startAt = 0;
  // ptr comes from the target's property() and is written on each step, which is why the task
  // keeps a reference to the target.
  struct Track { double* ptr; double start, end; };
  std::vector<Track> tracks;

  // Only marks the task; the list holds it until compact. With a callback under way the release is
  // left to ~Running, since destroying a function object during its own call would take its
  // captures from under it.
  void cancel() {
    cancelled = true;
    if (!running) release();
  }
  // Drop the callbacks and the target; the vectors keep their room for the next use.
  void release() {
    frameFn = nullptr;
    fn = nullptr;
    target.reset();
    props.x = props.y = props.alpha = props.rotation = props.xScale = props.yScale = props.width = props.height =
        std::nullopt;
    props.other.clear();
    opts.easing = nullptr;
    opts.onComplete = nullptr;
    opts.onStart = nullptr;
    tracks.clear();
  }
};

// Marks a task's callbacks as in use for a block: a cancel inside (by the callback itself, or
// its scope going away) releases them only once the call has returned.
struct Running {
  Task& t;
  explicit Running(Task& task) : t(task) { ++t.running; }
  // running is a count, so with nested blocks only the outermost exit releases.
  ~Running() {
    if (--t.running == 0 && t.cancelled) t.release();
  }
};

}  // namespace detail

using detail::Running;
using detail::Task;

namespace {
Scope* g_current = nullptr;

// Finished tasks that nothing but the pool holds, ready for their next use.
std::vector<std::shared_ptr<Task>>& pool() {
  static std::vector<std::shared_ptr<Task>> p;
  return p;
}

// Reuses a pooled task if there is one and appends it to the list. Release has already emptied its
// callbacks, target and tracks, so only plain fields are reset; the caller fills in the rest.
std::shared_ptr<Task> makeTask(Task::Kind k, Scope* scope, std::vector<std::shared_ptr<Task>>& list) {
  std::shared_ptr<Task> t;
  if (auto& p = pool(); !p.empty()) {
    t = std::move(p.back());
    p.pop_back();
  } else {
    t = std::make_shared<Task>();
    t->tracks.reserve(8);
  }
  // Outdates handles and scope entries of the previous use: one holding gen 4 no longer matches
  // once this makes it 5.
  ++t->gen;
  t->kind = k;
  t->cancelled = false;
  t->scope = scope;
  t->due = t->interval = 0;
  t->times = t->fired = 0;
  t->serial = 0;
  t->isFrom = t->started = false;
  t->startAt = 0;
  t->opts.time = 500;
  t->opts.delay = 0;
  list.push_back(t);
  return t;
}

// Take out the cancelled tasks; those no one else holds go back to the pool.
void compact(std::vector<std::shared_ptr<Task>>& list) {
  auto& p = pool();
  // Filters in place and keeps the order, which listener and tween order rests on. With A live, B
  // cancelled and C live, C moves from slot 2 to slot 1 and the list shrinks to 2.
  size_t keep = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i]->cancelled) {
      if (keep != i) list[keep] = std::move(list[i]);
      ++keep;
      continue;
    }
    // A task that a pass still holds must not be pooled: reuse clears cancelled, and that pass
    // would take the new use for the old one. Weak handles don't count here; gen deals with them.
    // Beyond 4096 pooled tasks the rest are dropped.
    if (list[i].use_count() == 1 && !list[i]->running && p.size() < 4096) p.push_back(std::move(list[i]));
  }
  list.resize(keep);
}

void cancelEach(std::vector<std::shared_ptr<Task>>& list) {
  for (auto& t : list) t->cancel();
}
}  // namespace

// ---------------------------------------------------------------------------------------

namespace {
// The task lists of scopes that went (a scene instance's), for the next scopes: a replay's
// fresh scene registers its work without growing a list from nothing.
using TaskList = std::vector<std::pair<std::weak_ptr<Task>, unsigned long>>;
// Allocated once and never deleted, so a scope destroyed during program exit still finds it.
std::vector<TaskList>& spareTaskLists() {
  static auto* v = [] {
    auto* r = new std::vector<TaskList>;
    r->reserve(16);
    return r;
  }();
  return *v;
}

// A scope's first work takes the roomiest list there is (a scene's scope holds more than most;
// a scope that never schedules anything takes none).
void takeSpareTaskList(TaskList& into) {
  auto& spare = spareTaskLists();
  if (spare.empty()) return;
  auto most = std::max_element(spare.begin(), spare.end(),
                               [](const TaskList& a, const TaskList& b) { return a.capacity() < b.capacity(); });
  into = std::move(*most);
  into.clear();
  spare.erase(most);
}
}  // namespace

Scope::Scope() = default;
Scope::~Scope() {
  cancelAll();
  // A scope destroyed inside its own Use block must not stay current, or new work would register
  // with a dead object.
  if (g_current == this) g_current = nullptr;
  // Lists are taken only up to the reserved room, so push_back never reallocates here; further
  // ones are freed with their scope.
  if (auto& spare = spareTaskLists(); tasks_.capacity() > 0 && spare.size() < spare.capacity()) {
    tasks_.clear();
    spare.push_back(std::move(tasks_));
  }
}

void Scope::cancelAll() {
  // Moved aside first, because cancelling can destroy captured objects whose destructors may come
  // back to this scope and change tasks_ during the loop.
  auto tasks = std::move(tasks_);
  tasks_.clear();
  // A differing gen marks a finished use; the task may now work for another owner and must be left
  // alone.
  for (auto& [w, gen] : tasks)
    if (auto t = w.lock(); t && t->gen == gen) t->cancel();
  // The list keeps its room for the scope's next work.
  tasks.clear();
  // Swapped back only if nothing was registered meanwhile, so new work is not lost.
  if (tasks_.empty()) tasks_.swap(tasks);
}

Scope* Scope::current() { return g_current; }
// Null is also what current() gives outside any scope. Work given it is recorded nowhere, and its
// callbacks run with no scope current.
Scope* Scope::app() { return nullptr; }

// Blocks nest: each one remembers the scope it replaced and puts it back on exit.
Scope::Use::Use(Scope* s) : prev_(g_current) { g_current = s; }
Scope::Use::~Use() { g_current = prev_; }

static void registerIn(Scope* s, const std::shared_ptr<Task>& t);

void Handle::cancel() {
  if (auto t = task_.lock(); t && t->gen == gen_) t->cancel();
  task_.reset();
}
// Turns false before the callback of a timer's last call or a tween's completion, since both are
// cancelled first.
bool Handle::active() const {
  auto t = task_.lock();
  return t && t->gen == gen_ && !t->cancelled;
}

// Scope::tasks_ is private; detail::Task is its friend, so registration goes through it.
namespace detail {
struct ScopeAccess {
  static void add(Scope* s, const std::shared_ptr<Task>& t) {
    auto& v = s->tasks_;
    if (v.capacity() == 0) takeSpareTaskList(v);
    // Entries are not removed when their work ends, so a long-lived scope would otherwise keep
    // growing. A list full at 8 with 5 finished drops to 3 and takes the new entry without
    // allocating.
    if (v.size() == v.capacity())  // sweep finished work before growing
      std::erase_if(v, [](auto& e) {
        auto t = e.first.lock();
        return !t || t->gen != e.second || t->cancelled;
      });
    v.emplace_back(t, t->gen);
  }
};
}  // namespace detail
static void registerIn(Scope* s, const std::shared_ptr<Task>& t) {
  if (s) detail::ScopeAccess::add(s, t);
}

// ---------------------------------------------------------------------------------------

Subscription Frames::subscribe(Listener fn, Scope* scope) {
  auto t = makeTask(Task::Frame, scope, list_);
  registerIn(scope, t);
  t->frameFn = std::move(fn);
  return Subscription(t, t->gen);
}

void Frames::dispatch(const FrameEvent& e) {
  // Listeners may subscribe, cancel or clear while we go: new ones sit past `n` and run from
  // the next frame on; cancelled ones stay in the list (skipped) until the sweep at the end.
  dispatching_ = true;
  const size_t n = list_.size();
  for (size_t i = 0; i < n; ++i) {
    // A copy of the pointer, since a listener that subscribes can make list_ reallocate during the
    // call.
    std::shared_ptr<Task> t = list_[i];
    if (t->cancelled || !t->frameFn) continue;
    Scope::Use use(t->scope);
    Running running(*t);
    t->frameFn(e);
  }
  dispatching_ = false;
  compact(list_);
}

size_t Frames::count() const {
  return std::count_if(list_.begin(), list_.end(), [](auto& t) { return !t->cancelled; });
}
void Frames::clear() {
  cancelEach(list_);
  // Inside a dispatch the list must not shrink, because the loop indexes up to the size it read at
  // the start.
  if (!dispatching_) compact(list_);
}

// ---------------------------------------------------------------------------------------

Timer Timers::after(double ms, Callback<void()> fn, Scope* scope) { return every(ms, std::move(fn), 1, scope); }

// A negative ms counts as 0. The first call is measured from now_, so every(100) made at time 50
// is first due at 150.
Timer Timers::every(double ms, Callback<void()> fn, int times, Scope* scope) {
  auto t = makeTask(Task::Timer, scope, list_);
  registerIn(scope, t);
  t->fn = std::move(fn);
  t->interval = std::max(0.0, ms);
  t->due = now_ + t->interval;
  t->times = times;
  t->serial = ++serial_;
  return Timer(t, t->gen);
}

// Due tasks are collected before the first call, so a timer made by a callback waits for a later
// step and each fires at most once per step.
void Timers::step(double now) {
  now_ = now;
  due_.clear();
  // The small tolerance keeps rounding in summed due times from delaying a call by a whole frame.
  for (auto& t : list_)
    if (!t->cancelled && t->due <= now + 1e-9) due_.push_back(t);
  // Serials are unique, so this order is total and the same on every run.
  std::sort(due_.begin(), due_.end(), [](auto& a, auto& b) {
    return a->due != b->due ? a->due < b->due : a->serial < b->serial;
  });
  dispatching_ = true;
  for (auto& t : due_) {
    // A callback earlier in this pass may have cancelled it.
    if (t->cancelled) continue;
    ++t->fired;
    Running running(*t);
    bool last = t->times > 0 && t->fired >= t->times;
    // The last call is cancelled before it runs; running keeps fn alive until it returns.
    // Otherwise due advances from its old value, not from now, so lateness doesn't add up: with 20
    // ms, dues of 20, 40 and 60 fire at 33.3, 50 and 66.7. The half-frame floor keeps a zero
    // interval moving forward while still firing every frame.
    if (last) t->cancel();
    else t->due += std::max(t->interval, kFrameMs * 0.5);
    Scope::Use use(t->scope);
    if (t->fn) t->fn();
  }
  dispatching_ = false;
  // Must come before compact: these references would hold use_count above 1 and keep fired tasks
  // out of the pool.
  due_.clear();
  compact(list_);
}

void Timers::cancelAll() {
  cancelEach(list_);
  if (!dispatching_) compact(list_);
}
size_t Timers::count() const {
  return std::count_if(list_.begin(), list_.end(), [](auto& t) { return !t->cancelled; });
}
void Timers::clear() {
  cancelAll();
  now_ = 0;
  serial_ = 0;
}

// ---------------------------------------------------------------------------------------

namespace easing {
using std::numbers::pi;
// These functions divide by d, so it must not be 0; Tweens::step finishes a tween of zero length
// without calling them. Example: linear(125, 500, 10, 40) is 40 * 125 / 500 + 10 = 20.
double linear(double t, double d, double b, double c) { return c * t / d + b; }
double inQuad(double t, double d, double b, double c) { t /= d; return c * t * t + b; }
double outQuad(double t, double d, double b, double c) { t /= d; return -c * t * (t - 2) + b; }
// t is rescaled to run from 0 to 2, one unit for each half; both formulas give b + c / 2 at the
// middle.
double inOutQuad(double t, double d, double b, double c) {
  t /= d / 2;
  if (t < 1) return c / 2 * t * t + b;
  t -= 1;
  return -c / 2 * (t * (t - 2) - 1) + b;
}
double inCubic(double t, double d, double b, double c) { t /= d; return c * t * t * t + b; }
double outCubic(double t, double d, double b, double c) { t = t / d - 1; return c * (t * t * t + 1) + b; }
double inOutCubic(double t, double d, double b, double c) {
  t /= d / 2;
  if (t < 1) return c / 2 * t * t * t + b;
  t -= 2;
  return c / 2 * (t * t * t + 2) + b;
}
double inSine(double t, double d, double b, double c) { return -c * std::cos(t / d * pi / 2) + c + b; }
double outSine(double t, double d, double b, double c) { return c * std::sin(t / d * pi / 2) + b; }
double inOutSine(double t, double d, double b, double c) { return -c / 2 * (std::cos(pi * t / d) - 1) + b; }
// The guard makes the start exact: the power alone would leave c / 1024 at t = 0. outExpo has the
// same gap at its end.
double inExpo(double t, double d, double b, double c) { return t <= 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b; }
double outExpo(double t, double d, double b, double c) { return t >= d ? b + c : c * (-std::pow(2, -10 * t / d) + 1) + b; }
double inOutExpo(double t, double d, double b, double c) {
  if (t <= 0) return b;
  if (t >= d) return b + c;
  t /= d / 2;
  if (t < 1) return c / 2 * std::pow(2, 10 * (t - 1)) + b;
  return c / 2 * (-std::pow(2, -10 * (t - 1)) + 2) + b;
}
// Goes backwards first: from 0 to 100 it dips to about -10 some 42% of the way through.
double inBack(double t, double d, double b, double c) {
  const double s = 1.70158;
  t /= d;
  return c * t * t * ((s + 1) * t - s) + b;
}
double outBack(double t, double d, double b, double c) {
  const double s = 1.70158;
  t = t / d - 1;
  return c * (t * t * ((s + 1) * t + s) + 1) + b;
}
double outElastic(double t, double d, double b, double c) {
  if (t <= 0) return b;
  if (t >= d) return b + c;
  // s is a quarter of the period p, so at t = 0 the sine is -1 and the sum comes to b; the wave
  // starts without a jump.
  double p = d * 0.3, s = p / 4;
  return c * std::pow(2, -10 * t / d) * std::sin((t - s) * (2 * pi) / p) + c + b;
}
// Four parabolas that meet at b + c. 7.5625 is 2.75 squared, so the first reaches 1 at t = 1 /
// 2.75; the second spans 0.5 / 2.75 either side of its low point, giving 0.25 + 0.75 = 1 at both
// ends.
double outBounce(double t, double d, double b, double c) {
  t /= d;
  if (t < 1 / 2.75) return c * (7.5625 * t * t) + b;
  if (t < 2 / 2.75) { t -= 1.5 / 2.75; return c * (7.5625 * t * t + .75) + b; }
  if (t < 2.5 / 2.75) { t -= 2.25 / 2.75; return c * (7.5625 * t * t + .9375) + b; }
  t -= 2.625 / 2.75;
  return c * (7.5625 * t * t + .984375) + b;
}
// The match is exact, case included: "InQuad" gives linear.
Easing named(const std::string& n) {
  static const std::pair<const char*, double (*)(double, double, double, double)> table[] = {
      {"linear", linear},       {"inQuad", inQuad},       {"outQuad", outQuad},
      {"inOutQuad", inOutQuad}, {"inCubic", inCubic},     {"outCubic", outCubic},
      {"inOutCubic", inOutCubic}, {"inSine", inSine},     {"outSine", outSine},
      {"inOutSine", inOutSine}, {"inExpo", inExpo},       {"outExpo", outExpo},
      {"inOutExpo", inOutExpo}, {"inBack", inBack},       {"outBack", outBack},
      {"outElastic", outElastic}, {"outBounce", outBounce}};
  for (auto& [name, fn] : table)
    if (n == name) return fn;
  return linear;
}
}  // namespace easing

namespace {
// Tests presence, not value, so a member set to 0 is still visited.
void forEachProp(const TweenProps& p, const std::function<void(const std::string&, double)>& f) {
  if (p.x) f("x", *p.x);
  if (p.y) f("y", *p.y);
  if (p.alpha) f("alpha", *p.alpha);
  if (p.rotation) f("rotation", *p.rotation);
  if (p.xScale) f("xScale", *p.xScale);
  if (p.yScale) f("yScale", *p.yScale);
  if (p.width) f("width", *p.width);
  if (p.height) f("height", *p.height);
  for (auto& [n, v] : p.other) f(n, v);
}

void startTween(Task& t) {
  t.started = true;
  t.tracks.clear();
  forEachProp(t.props, [&](const std::string& n, double v) {
    double* ptr = t.target->property(n);
    // A name the target doesn't expose gets no track; the tween still runs its time and completes.
    if (!ptr) return;
    if (t.isFrom) {
      // For x at 200 and a from value of 0 the track runs 0 to 200, and x is set to 0 at once
      // instead of waiting for the next step.
      t.tracks.push_back({ptr, v, *ptr});
      *ptr = v;
    } else {
      t.tracks.push_back({ptr, *ptr, v});
    }
  });
  if (t.isFrom) t.target->propertiesChanged();
  if (t.opts.onStart) {
    Running running(t);
    Scope::Use use(t.scope);
    t.opts.onStart();
  }
}
}  // namespace

Tween makeTweenIn(Tweens& owner, Ref<Tweenable> target, TweenProps props, TweenOptions opts, Scope* scope,
                  bool from) {
  if (!target) return {};
  const Timers& clockOf = owner.timers_ ? *owner.timers_ : timers;
  auto t = makeTask(Task::Tween, scope, owner.list_);
  registerIn(scope, t);
  t->target = std::move(target);
  t->props = std::move(props);
  t->opts = std::move(opts);
  t->isFrom = from;
  t->startAt = clockOf.now() + std::max(0.0, t->opts.delay);
  // Start values are read, and onStart runs, before the caller has the handle.
  if (t->opts.delay <= 0) startTween(*t);
  return Tween(t, t->gen);
}

Tween Tweens::to(Ref<Tweenable> target, TweenProps props, TweenOptions opts, Scope* scope) {
  return makeTweenIn(*this, std::move(target), std::move(props), std::move(opts), scope, false);
}
Tween Tweens::from(Ref<Tweenable> target, TweenProps props, TweenOptions opts, Scope* scope) {
  return makeTweenIn(*this, std::move(target), std::move(props), std::move(opts), scope, true);
}

void Tweens::step(double now) {
  // Completions may start, cancel or clear tweens: walk a copy (its room is kept).
  running_.assign(list_.begin(), list_.end());
  dispatching_ = true;
  for (auto& t : running_) {
    if (t->cancelled) continue;
    if (!t->started) {
      if (now + 1e-9 < t->startAt) continue;
      startTween(*t);
      // onStart may have cancelled it, which releases the target and tracks used below.
      if (t->cancelled) continue;
    }
    // A delay ending between frames loses no time: with startAt 20 and a first step at 33.3, the
    // tween begins 13.3 ms in.
    double elapsed = now - t->startAt, dur = t->opts.time;
    // Keeps the target alive through this pass even if propertiesChanged() leads to a cancel that
    // drops the task's own reference.
    Ref<Tweenable> target = t->target;
    if (elapsed + 1e-9 >= dur) {
      for (auto& tr : t->tracks) *tr.ptr = tr.end;
      target->propertiesChanged();
      Running running(*t);
      Scope* scope = t->scope;
      // Cancelled before onComplete, so the completion sees this tween as ended in active() and
      // count(); running holds the callback until it returns.
      t->cancel();
      if (t->opts.onComplete) {
        Scope::Use use(scope);
        t->opts.onComplete();
      }
    } else {
      const Easing& ease = t->opts.easing;
      for (auto& tr : t->tracks)
        *tr.ptr = ease ? ease(elapsed, dur, tr.start, tr.end - tr.start)
                       : easing::linear(elapsed, dur, tr.start, tr.end - tr.start);
      target->propertiesChanged();
    }
  }
  dispatching_ = false;
  // As with due_, these references must go before compact so that ended tweens can be pooled.
  running_.clear();
  compact(list_);
}

void Tweens::cancelAll() {
  cancelEach(list_);
  if (!dispatching_) compact(list_);
}
// Only marks the matches, so it may be called from a tween's callback; a later compact takes them
// out.
void Tweens::cancel(const Tweenable* target) {
  for (auto& t : list_)
    if (t->target.get() == target) t->cancel();
}
size_t Tweens::count() const {
  return std::count_if(list_.begin(), list_.end(), [](auto& t) { return !t->cancelled; });
}
void Tweens::clear() { cancelAll(); }

// ---------------------------------------------------------------------------------------

Clock& clock() {
  static Clock c;
  return c;
}

// Ids start at 1 and are shared by the five hook lists, which leaves 0 free to mark a removed
// hook.
Clock::HookId Clock::addSystem(std::function<void(const FrameEvent&)> fn) {
  systems_.push_back({++nextHook_, std::move(fn)});
  return nextHook_;
}
Clock::HookId Clock::addPreFrame(std::function<void(const FrameEvent&)> fn) {
  pre_.push_back({++nextHook_, std::move(fn)});
  return nextHook_;
}
Clock::HookId Clock::onSuspend(std::function<void()> fn) {
  onSuspend_.push_back({++nextHook_, std::move(fn)});
  return nextHook_;
}
Clock::HookId Clock::onResume(std::function<void()> fn) {
  onResume_.push_back({++nextHook_, std::move(fn)});
  return nextHook_;
}
Clock::HookId Clock::onPause(std::function<void(bool)> fn) {
  onPause_.push_back({++nextHook_, std::move(fn)});
  return nextHook_;
}
// Zeroes the id first and erases only when no hook is running, since erasing could destroy the
// running function or shift the entries being walked.
void Clock::removeHook(HookId id) {
  auto drop = [this, id](auto& v) {
    for (auto& h : v)
      if (h.first == id) {
        h.first = 0;
        hooksRemoved_ = true;
      }
  };
  drop(onPause_);
  drop(systems_);
  drop(pre_);
  drop(onSuspend_);
  drop(onResume_);
  if (!callingHooks_ && hooksRemoved_) {
    auto sweep = [](auto& v) { std::erase_if(v, [](auto& h) { return h.first == 0; }); };
    sweep(systems_);
    sweep(pre_);
    sweep(onSuspend_);
    sweep(onResume_);
    sweep(onPause_);
    hooksRemoved_ = false;
  }
}

// Hooks added while they run are called from the next time on; removed ones are skipped.
template <class Hooks, class... A>
void Clock::callHooks(Hooks& hooks, A&&... args) {
  // A count, not a flag, because a hook may set off others, as when a system calls pause().
  ++callingHooks_;
  const size_t n = hooks.size();
  for (size_t i = 0; i < n && i < hooks.size(); ++i)
    if (hooks[i].first != 0) {
      auto& fn = hooks[i].second;
      // Passed as plain lvalues rather than forwarded, since each hook in the list needs the same
      // arguments.
      fn(args...);
    }
  --callingHooks_;
  // Id 0 matches no live hook; this call only sweeps the gaps left by removals.
  if (!callingHooks_ && hooksRemoved_) removeHook(0);
}

void Clock::suspend() {
  if (suspended_) return;
  // Set before the hooks run, so a hook that calls suspend() again returns at once.
  suspended_ = true;
  events().emit("lifecycle", {{"phase", "suspend"}});
  callHooks(onSuspend_);
}
void Clock::resume() {
  if (!suspended_) return;
  suspended_ = false;
  events().emit("lifecycle", {{"phase", "resume"}});
  callHooks(onResume_);
}

void Clock::pause() {
  if (paused_) return;
  paused_ = true;
  events().emit("pause", {{"paused", true}});
  callHooks(onPause_, true);
}
void Clock::unpause() {
  if (!paused_) return;
  paused_ = false;
  events().emit("pause", {{"paused", false}});
  callHooks(onPause_, false);
}

void Clock::advance(const std::function<void(const FrameEvent&)>& input) {
  if (suspended_) return;
  scenes().collectGarbage();
  ++frame_;
  if (!paused_) ++worldFrames_;
  events().frame = frame_;
  FrameEvent e{time(), frame_};
  // Set before input and the pre-frame hooks, so timers made there count from this frame's time,
  // not the last one's.
  timers.now_ = e.time;
  FrameEvent app{frame_ * kFrameMs, frame_};
  overlay::timers.now_ = app.time;
  if (input) input(e);
  callHooks(pre_, e);
  overlay::timers.step(app.time);
  overlay::tweens.step(app.time);
  overlay::frames.dispatch(app);
  // Read again here, so a pause made by input, a pre-frame hook or an overlay callback already
  // holds the world back in this frame.
  if (paused_) return;  // the world waits
  timers.step(e.time);
  tweens.step(e.time);
  scenes().transitions().step(e.time);
  stepSprites(e.time);
  frames.dispatch(e);
  callHooks(systems_, e);
}

void Clock::reset() {
  frame_ = 0;
  worldFrames_ = 0;
  suspended_ = false;
  paused_ = false;
  events().frame = 0;
  // These cancel overlay and world work alike, including work owned by the app, which no scope
  // would cancel.
  frames.clear();
  timers.clear();
  tweens.clear();
  overlay::frames.clear();
  overlay::timers.clear();
  overlay::tweens.clear();
}

// nextHook_ is not reset, so an id kept from before cannot remove a hook added later.
void Clock::clearHooks() {
  systems_.clear();
  pre_.clear();
  onSuspend_.clear();
  onResume_.clear();
  onPause_.clear();
}

}  // namespace eng
