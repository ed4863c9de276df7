#pragma once
// The frame clock and everything that runs on it: per-frame listeners, one-shot and repeating
// timers, and tweens. Times are milliseconds of game time; the clock advances exactly
// 1000/60 ms per frame, in a window and headless alike, and stops while the app is suspended.
//
//   timers.after(10, [e] { e->stopAnimation(); e->isActive = false; });
//   tweens.to(menuLayer, {.x = -W}, {.time = 100});
//   tweens.to(e, {.x = W + 40, .rotation = 180}, {.time = 300, .onComplete = [this, e] { ... }});
//   drain = frames.subscribe([this](const FrameEvent&) { drainPowerBar(); });  // drain.cancel()
//
// Order within one frame (deterministic): touches, then due timers (by due time, then by the
// order they were made), then tweens (in the order they were made), then playing sprites,
// then per-frame listeners (in subscription order), then the engine systems (physics), then
// drawing. Anything made during a dispatch first runs in the next pass: a listener subscribed
// during dispatch is called from the next frame on; one cancelled during dispatch is not
// called again, even later in the same dispatch.
//
// Ownership. Every timer, tween and subscription belongs to a Scope. When the Scope is
// destroyed (or cancelAll() is called on it), everything it owns is cancelled and its
// callbacks are released, so nothing fires into freed state. Each scene owns a Scope, and
// the scene manager makes it current while it calls the scene's handlers; a callback of a
// timer, tween or listener runs with its own owner's scope current, so work scheduled from
// it belongs to the same owner. Without any scope current, work belongs to the app and runs
// until cancelled. Long-lived figures pass their own scope (or Scope::app()) explicitly:
//
//   step_ = frames.subscribe([this](const FrameEvent& f) { advance(f); }, scope_);
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Callback.h"
#include "Ref.h"

namespace eng {

class Tweenable;

// Milliseconds of one logical frame.
inline constexpr double kFrameMs = 1000.0 / 60.0;

struct FrameEvent {
  double time = 0;  // ms since the app started (frame * 1000/60)
  long frame = 0;   // 1 for the first frame
};

namespace detail {
struct Task;
struct ScopeAccess;
}

// An owner of timers, tweens and subscriptions. Not copyable; cancels its work on destruction.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  void cancelAll();  // timers, tweens and subscriptions it owns
  // The scope that owns work scheduled now (nullptr: the app).
  static Scope* current();
  // The app's lifetime: work given this scope is never cancelled by a scene change.
  static Scope* app();

  // Makes a scope current for a block: { Scope::Use use(&scope); ... }
  class Use {
   public:
    explicit Use(Scope* s);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
   private:
    Scope* prev_;
  };

 private:
  friend struct detail::ScopeAccess;
  std::vector<std::pair<std::weak_ptr<detail::Task>, unsigned long>> tasks_;  // task, generation
};

// A handle to a timer, tween or subscription. Copyable; an empty handle does nothing.
class Handle {
 public:
  Handle() = default;
  // Tasks are pooled: a handle names one use of a task (its generation), so a handle kept past
  // the end of its work never reaches the task's next use.
  Handle(std::weak_ptr<detail::Task> t, unsigned long generation) : task_(std::move(t)), gen_(generation) {}
  void cancel();
  bool active() const;  // scheduled and not yet finished or cancelled
  explicit operator bool() const { return active(); }
 private:
  std::weak_ptr<detail::Task> task_;
  unsigned long gen_ = 0;
};
using Subscription = Handle;
using Timer = Handle;
using Tween = Handle;

// ---------------------------------------------------------------------------------------
// Per-frame listeners.
class Frames {
 public:
  using Listener = Callback<void(const FrameEvent&)>;
  // Called every frame from the next frame on, until cancelled. scope: the owner (default: the
  // current scope).
  Subscription subscribe(Listener fn, Scope* scope = Scope::current());
  void dispatch(const FrameEvent& e);
  size_t count() const;  // live subscriptions
  void clear();
 private:
  std::vector<std::shared_ptr<detail::Task>> list_;
  bool dispatching_ = false;
};

// ---------------------------------------------------------------------------------------
// Timers on game time.
class Timers {
 public:
  // Once, `ms` milliseconds from now (at the first frame whose time has reached it).
  Timer after(double ms, Callback<void()> fn, Scope* scope = Scope::current());
  // Every `ms` milliseconds; `times` > 0 stops after that many calls, 0 repeats forever.
  Timer every(double ms, Callback<void()> fn, int times = 0, Scope* scope = Scope::current());
  void cancelAll();
  void step(double now);  // fire what is due at `now`
  size_t count() const;
  void clear();
  double now() const { return now_; }
 private:
  friend class Clock;
  std::vector<std::shared_ptr<detail::Task>> list_;
  std::vector<std::shared_ptr<detail::Task>> due_;  // reused every step
  bool dispatching_ = false;
  double now_ = 0;
  unsigned long serial_ = 0;
};

// ---------------------------------------------------------------------------------------
// Easing: the value at elapsed time t of a property going from `start` by `change` over
// `duration` ms.
using Easing = std::function<double(double t, double duration, double start, double change)>;

namespace easing {
double linear(double t, double d, double b, double c);
double inQuad(double t, double d, double b, double c);
double outQuad(double t, double d, double b, double c);
double inOutQuad(double t, double d, double b, double c);
double inCubic(double t, double d, double b, double c);
double outCubic(double t, double d, double b, double c);
double inOutCubic(double t, double d, double b, double c);
double inSine(double t, double d, double b, double c);
double outSine(double t, double d, double b, double c);
double inOutSine(double t, double d, double b, double c);
double inExpo(double t, double d, double b, double c);
double outExpo(double t, double d, double b, double c);
double inOutExpo(double t, double d, double b, double c);
double inBack(double t, double d, double b, double c);
double outBack(double t, double d, double b, double c);
double outElastic(double t, double d, double b, double c);
double outBounce(double t, double d, double b, double c);
// By name ("linear", "inQuad", "outQuad", ..., "outBounce"); linear for an unknown name.
Easing named(const std::string& name);
}  // namespace easing

// The target values of a tween. Members left out are not touched; `other` names any further
// numeric property the target exposes through Tweenable::property.
struct TweenProps {
  std::optional<double> x, y, alpha, rotation, xScale, yScale, width, height;
  std::vector<std::pair<std::string, double>> other;
};

struct TweenOptions {
  double time = 500;   // ms
  double delay = 0;    // ms before it starts; start values are read when it starts
  Easing easing;       // empty: linear
  Callback<void()> onComplete;
  Callback<void()> onStart;
};

class Tweens {
 public:
  // Tweens read their start time from these timers (the game's, or the overlay's).
  explicit Tweens(Timers* clockOf = nullptr) : timers_(clockOf) {}
  // Drive the target's properties to the given values. The target is held until the tween
  // ends; on its last frame every property is set exactly to its target value.
  Tween to(Ref<Tweenable> target, TweenProps props, TweenOptions opts = {},
           Scope* scope = Scope::current());
  // From the given values to the target's present ones.
  Tween from(Ref<Tweenable> target, TweenProps props, TweenOptions opts = {},
             Scope* scope = Scope::current());
  void cancel(Tween& t) { t.cancel(); }
  void cancelAll();                     // every running tween of this manager
  void cancel(const Tweenable* target);  // every tween of this target
  void step(double now);
  size_t count() const;
  void clear();
 private:
  friend Tween makeTweenIn(Tweens&, Ref<Tweenable>, TweenProps, TweenOptions, Scope*, bool);
  std::vector<std::shared_ptr<detail::Task>> list_;
  std::vector<std::shared_ptr<detail::Task>> running_;  // reused every step
  bool dispatching_ = false;
  Timers* timers_ = nullptr;  // nullptr: the game's timers
};

// The game's clock and schedulers. The scene manager keeps its own transitions apart, so
// tweens.cancelAll() never stops a scene fade.
extern Frames frames;
extern Timers timers;
extern Tweens tweens;

// The overlay's schedulers: they run every frame, paused or not, on the app's time (a pause
// overlay's fades and its resume countdown go here). Owned by scopes like the others.
namespace overlay {
extern Frames frames;
extern Timers timers;
extern Tweens tweens;
}  // namespace overlay

// ---------------------------------------------------------------------------------------
// The clock: advances one frame and runs the schedulers in the order given at the top.
class Clock {
 public:
  long frame() const { return frame_; }
  // Game time: frames played outside pauses (the same as frame() until the first pause).
  double time() const { return worldFrames_ * kFrameMs; }
  // Hooks. Systems run once per frame after the per-frame listeners (the physics world steps
  // there and delivers its collisions). Pre-frame hooks run before timers (input goes there).
  // Suspend and resume hooks run on focus loss or background and on return. Every hook is
  // kept until removeHook(id).
  using HookId = size_t;
  HookId addSystem(std::function<void(const FrameEvent&)> fn);
  HookId addPreFrame(std::function<void(const FrameEvent&)> fn);
  HookId onSuspend(std::function<void()> fn);
  HookId onResume(std::function<void()> fn);
  void removeHook(HookId id);
  void suspend();  // calls the suspend hooks and logs a "lifecycle" event; idempotent
  void resume();
  bool suspended() const { return suspended_; }

  // The game pause: frames go on (input, the overlay's schedulers, drawing) but the world
  // stops as a whole: game time, timers, tweens, scene fades, sprites, per-frame listeners
  // and the systems (physics) wait until unpause and then carry on where they were. Pause
  // hooks (audio holds its sounds) get true at a pause and false at its end; a "pause"
  // event is logged with `paused`. Idempotent.
  void pause();
  void unpause();
  bool paused() const { return paused_; }
  HookId onPause(std::function<void(bool paused)> fn);

  // Run one frame; `input` runs first, with the new frame number set (touches go there).
  void advance(const std::function<void(const FrameEvent&)>& input = {});
  // Start over at frame 0 with empty schedulers (hooks stay).
  void reset();
  void clearHooks();

 private:
  template <class Hooks, class... A> void callHooks(Hooks& hooks, A&&... args);
  long frame_ = 0;
  long worldFrames_ = 0;
  bool suspended_ = false;
  bool paused_ = false;
  HookId nextHook_ = 0;
  int callingHooks_ = 0;        // removals while hooks run leave a gap (id 0), swept after
  bool hooksRemoved_ = false;
  // Deques: a hook added while hooks run never moves the one that is running.
  std::deque<std::pair<HookId, std::function<void(const FrameEvent&)>>> systems_, pre_;
  std::deque<std::pair<HookId, std::function<void()>>> onSuspend_, onResume_;
  std::deque<std::pair<HookId, std::function<void(bool)>>> onPause_;
};
Clock& clock();

}  // namespace eng
