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
Tweens tweens(&timers);
}  // namespace overlay

namespace detail {

struct Task {
  enum Kind { Frame, Timer, Tween } kind = Frame;
  bool cancelled = false;
  Scope* scope = nullptr;

  Frames::Listener frameFn;  // per-frame listener
  std::function<void()> fn;  // timer
  double due = 0, interval = 0;
  int times = 0, fired = 0;
  unsigned long serial = 0;

  // tween
  Ref<Tweenable> target;
  TweenProps props;
  TweenOptions opts;
  bool isFrom = false, started = false;
  double startAt = 0;
  struct Track { double* ptr; double start, end; };
  std::vector<Track> tracks;

  void attach(Scope* s) {
    scope = s;
  }
  void cancel() {
    cancelled = true;
    frameFn = nullptr;
    fn = nullptr;
    target.reset();
    opts = {};
    tracks.clear();
  }
};

}  // namespace detail

using detail::Task;

namespace {
Scope* g_current = nullptr;

std::shared_ptr<Task> makeTask(Task::Kind k, Scope* scope, std::vector<std::shared_ptr<Task>>& list) {
  auto t = std::make_shared<Task>();
  t->kind = k;
  t->attach(scope);
  list.push_back(t);
  return t;
}

void compact(std::vector<std::shared_ptr<Task>>& list) {
  list.erase(std::remove_if(list.begin(), list.end(), [](auto& t) { return t->cancelled; }), list.end());
}
}  // namespace

// ---------------------------------------------------------------------------------------

Scope::Scope() = default;
Scope::~Scope() {
  cancelAll();
  if (g_current == this) g_current = nullptr;
}

void Scope::cancelAll() {
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (auto& w : tasks)
    if (auto t = w.lock()) t->cancel();
}

Scope* Scope::current() { return g_current; }
Scope* Scope::app() { return nullptr; }

Scope::Use::Use(Scope* s) : prev_(g_current) { g_current = s; }
Scope::Use::~Use() { g_current = prev_; }

static void registerIn(Scope* s, const std::shared_ptr<Task>& t);

void Handle::cancel() {
  if (auto t = task_.lock()) t->cancel();
  task_.reset();
}
bool Handle::active() const {
  auto t = task_.lock();
  return t && !t->cancelled;
}

// Scope::tasks_ is private; detail::Task is its friend, so registration goes through it.
namespace detail {
struct ScopeAccess {
  static void add(Scope* s, const std::shared_ptr<Task>& t) {
    auto& v = s->tasks_;
    if (v.size() >= 64 && v.size() % 64 == 0)
      v.erase(std::remove_if(v.begin(), v.end(), [](auto& w) { return w.expired(); }), v.end());
    v.push_back(t);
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
  return Subscription(t);
}

void Frames::dispatch(const FrameEvent& e) {
  // A snapshot: listeners may subscribe, cancel or clear while we go.
  auto snapshot = list_;
  for (auto& t : snapshot) {
    if (t->cancelled || !t->frameFn) continue;
    Scope::Use use(t->scope);
    auto fn = t->frameFn;  // the listener may cancel itself
    fn(e);
  }
  compact(list_);
}

size_t Frames::count() const {
  return std::count_if(list_.begin(), list_.end(), [](auto& t) { return !t->cancelled; });
}
void Frames::clear() {
  for (auto& t : list_) t->cancel();
  list_.clear();
}

// ---------------------------------------------------------------------------------------

Timer Timers::after(double ms, std::function<void()> fn, Scope* scope) { return every(ms, std::move(fn), 1, scope); }

Timer Timers::every(double ms, std::function<void()> fn, int times, Scope* scope) {
  auto t = makeTask(Task::Timer, scope, list_);
  registerIn(scope, t);
  t->fn = std::move(fn);
  t->interval = std::max(0.0, ms);
  t->due = now_ + t->interval;
  t->times = times;
  t->serial = ++serial_;
  return Timer(t);
}

void Timers::step(double now) {
  now_ = now;
  std::vector<std::shared_ptr<Task>> due;
  for (auto& t : list_)
    if (!t->cancelled && t->due <= now + 1e-9) due.push_back(t);
  std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) {
    return a->due != b->due ? a->due < b->due : a->serial < b->serial;
  });
  for (auto& t : due) {
    if (t->cancelled) continue;
    ++t->fired;
    auto fn = t->fn;
    bool last = t->times > 0 && t->fired >= t->times;
    if (last) t->cancel();
    else t->due += std::max(t->interval, kFrameMs * 0.5);
    Scope::Use use(t->scope);
    if (fn) fn();
  }
  compact(list_);
}

void Timers::cancelAll() {
  for (auto& t : list_) t->cancel();
  list_.clear();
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
double linear(double t, double d, double b, double c) { return c * t / d + b; }
double inQuad(double t, double d, double b, double c) { t /= d; return c * t * t + b; }
double outQuad(double t, double d, double b, double c) { t /= d; return -c * t * (t - 2) + b; }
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
double inExpo(double t, double d, double b, double c) { return t <= 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b; }
double outExpo(double t, double d, double b, double c) { return t >= d ? b + c : c * (-std::pow(2, -10 * t / d) + 1) + b; }
double inOutExpo(double t, double d, double b, double c) {
  if (t <= 0) return b;
  if (t >= d) return b + c;
  t /= d / 2;
  if (t < 1) return c / 2 * std::pow(2, 10 * (t - 1)) + b;
  return c / 2 * (-std::pow(2, -10 * (t - 1)) + 2) + b;
}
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
  double p = d * 0.3, s = p / 4;
  return c * std::pow(2, -10 * t / d) * std::sin((t - s) * (2 * pi) / p) + c + b;
}
double outBounce(double t, double d, double b, double c) {
  t /= d;
  if (t < 1 / 2.75) return c * (7.5625 * t * t) + b;
  if (t < 2 / 2.75) { t -= 1.5 / 2.75; return c * (7.5625 * t * t + .75) + b; }
  if (t < 2.5 / 2.75) { t -= 2.25 / 2.75; return c * (7.5625 * t * t + .9375) + b; }
  t -= 2.625 / 2.75;
  return c * (7.5625 * t * t + .984375) + b;
}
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
    if (!ptr) return;
    if (t.isFrom) {
      t.tracks.push_back({ptr, v, *ptr});
      *ptr = v;
    } else {
      t.tracks.push_back({ptr, *ptr, v});
    }
  });
  if (t.isFrom) t.target->propertiesChanged();
  if (t.opts.onStart) {
    auto f = t.opts.onStart;
    Scope::Use use(t.scope);
    f();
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
  if (t->opts.delay <= 0) startTween(*t);
  return Tween(t);
}

Tween Tweens::to(Ref<Tweenable> target, TweenProps props, TweenOptions opts, Scope* scope) {
  return makeTweenIn(*this, std::move(target), std::move(props), std::move(opts), scope, false);
}
Tween Tweens::from(Ref<Tweenable> target, TweenProps props, TweenOptions opts, Scope* scope) {
  return makeTweenIn(*this, std::move(target), std::move(props), std::move(opts), scope, true);
}

void Tweens::step(double now) {
  auto snapshot = list_;  // completions may start, cancel or clear tweens
  for (auto& t : snapshot) {
    if (t->cancelled) continue;
    if (!t->started) {
      if (now + 1e-9 < t->startAt) continue;
      startTween(*t);
      if (t->cancelled) continue;
    }
    double elapsed = now - t->startAt, dur = t->opts.time;
    Ref<Tweenable> target = t->target;
    if (elapsed + 1e-9 >= dur) {
      for (auto& tr : t->tracks) *tr.ptr = tr.end;
      target->propertiesChanged();
      auto done = t->opts.onComplete;
      Scope* scope = t->scope;
      t->cancel();
      if (done) {
        Scope::Use use(scope);
        done();
      }
    } else {
      const Easing& ease = t->opts.easing;
      for (auto& tr : t->tracks)
        *tr.ptr = ease ? ease(elapsed, dur, tr.start, tr.end - tr.start)
                       : easing::linear(elapsed, dur, tr.start, tr.end - tr.start);
      target->propertiesChanged();
    }
  }
  compact(list_);
}

void Tweens::cancelAll() {
  auto list = std::move(list_);
  list_.clear();
  for (auto& t : list) t->cancel();
}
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
void Clock::removeHook(HookId id) {
  auto drop = [id](auto& v) { std::erase_if(v, [id](auto& h) { return h.first == id; }); };
  drop(onPause_);
  drop(systems_);
  drop(pre_);
  drop(onSuspend_);
  drop(onResume_);
}

void Clock::suspend() {
  if (suspended_) return;
  suspended_ = true;
  events().emit("lifecycle", {{"phase", "suspend"}});
  for (auto hooks = onSuspend_; auto& h : hooks) h.second();
}
void Clock::resume() {
  if (!suspended_) return;
  suspended_ = false;
  events().emit("lifecycle", {{"phase", "resume"}});
  for (auto hooks = onResume_; auto& h : hooks) h.second();
}

void Clock::pause() {
  if (paused_) return;
  paused_ = true;
  events().emit("pause", {{"paused", true}});
  for (auto hooks = onPause_; auto& h : hooks) h.second(true);
}
void Clock::unpause() {
  if (!paused_) return;
  paused_ = false;
  events().emit("pause", {{"paused", false}});
  for (auto hooks = onPause_; auto& h : hooks) h.second(false);
}

void Clock::advance(const std::function<void(const FrameEvent&)>& input) {
  if (suspended_) return;
  scenes().collectGarbage();
  ++frame_;
  if (!paused_) ++worldFrames_;
  events().frame = frame_;
  FrameEvent e{time(), frame_};
  timers.now_ = e.time;
  FrameEvent app{frame_ * kFrameMs, frame_};
  overlay::timers.now_ = app.time;
  if (input) input(e);
  for (auto hooks = pre_; auto& h : hooks) h.second(e);
  overlay::timers.step(app.time);
  overlay::tweens.step(app.time);
  overlay::frames.dispatch(app);
  if (paused_) return;  // the world waits
  timers.step(e.time);
  tweens.step(e.time);
  scenes().transitions().step(e.time);
  stepSprites(e.time);
  frames.dispatch(e);
  for (auto hooks = systems_; auto& h : hooks) h.second(e);
}

void Clock::reset() {
  frame_ = 0;
  worldFrames_ = 0;
  suspended_ = false;
  paused_ = false;
  events().frame = 0;
  frames.clear();
  timers.clear();
  tweens.clear();
  overlay::frames.clear();
  overlay::timers.clear();
  overlay::tweens.clear();
}

void Clock::clearHooks() {
  systems_.clear();
  pre_.clear();
  onSuspend_.clear();
  onResume_.clear();
  onPause_.clear();
}

}  // namespace eng
