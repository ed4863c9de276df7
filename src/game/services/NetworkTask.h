#pragma once
// The online provider's network conversation as coroutines: the same code runs on the desktop's
// network thread, where every wait blocks and nothing ever suspends (a task is then a plain
// call), and in the browser on the frame thread, where a wait suspends the conversation until
// its answer comes or a frame passes. A task starts at once; `co_await task` takes its result,
// after it resumes if it had to wait.
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#if __has_include(<coroutine>)
#include <coroutine>
namespace gameservices::co {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace gameservices::co
#else
// The browser's compiler has coroutines, its library only their early header.
#include <experimental/coroutine>
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
namespace gameservices::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace gameservices::co
#endif

namespace gameservices {

template <class T = void>
class NetworkTask;

namespace detail {

struct TaskPromiseBase {
  co::coroutine_handle<> awaiting;  // the task that waits for this one, when it had to

  co::suspend_never initial_suspend() noexcept { return {}; }
  // Kept at its end until its owner goes; a task that waited for it goes on.
  struct Ended {
    bool await_ready() noexcept { return false; }
    template <class P>
    void await_suspend(co::coroutine_handle<P> h) noexcept {
      if (auto a = h.promise().awaiting) a.resume();
    }
    void await_resume() noexcept {}
  };
  Ended final_suspend() noexcept { return {}; }
  void unhandled_exception() { std::terminate(); }
};

template <class T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;
  NetworkTask<T> get_return_object();
  void return_value(T v) { value = std::move(v); }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  NetworkTask<void> get_return_object();
  void return_void() {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] NetworkTask {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = co::coroutine_handle<promise_type>;

  NetworkTask() = default;
  explicit NetworkTask(Handle h) : h_(h) {}
  NetworkTask(NetworkTask&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  NetworkTask& operator=(NetworkTask&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  NetworkTask(const NetworkTask&) = delete;
  NetworkTask& operator=(const NetworkTask&) = delete;
  ~NetworkTask() { reset(); }

  bool done() const { return !h_ || h_.done(); }
  // Ends it wherever it waits: its locals (and the tasks it waits for) are destroyed.
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }

  bool await_ready() const noexcept { return done(); }
  void await_suspend(co::coroutine_handle<> awaiting) noexcept { h_.promise().awaiting = awaiting; }
  T await_resume() {
    if constexpr (!std::is_void_v<T>) return std::move(*h_.promise().value);
  }

 private:
  Handle h_;
};

namespace detail {
template <class T>
NetworkTask<T> TaskPromise<T>::get_return_object() {
  return NetworkTask<T>(co::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline NetworkTask<void> TaskPromise<void>::get_return_object() {
  return NetworkTask<void>(co::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace detail

}  // namespace gameservices
