#pragma once
// The online provider's network conversation as one coroutine: the same code runs to its end
// on the desktop's network thread, where every wait blocks (nothing ever suspends), and in the
// browser on the frame thread, where a wait suspends it until its answer comes or a frame
// passes. One level only: it awaits waits, never other tasks.
#include <exception>
#include <utility>
#if __has_include(<coroutine>)
#include <coroutine>
namespace gameservices::co {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace gameservices::co
#else
// The browser's compiler has coroutines, its library only their early header.
#include <experimental/coroutine>
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
namespace gameservices::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace gameservices::co
#endif

namespace gameservices {

class [[nodiscard]] NetworkTask {
 public:
  struct promise_type {
    NetworkTask get_return_object() { return NetworkTask(co::coroutine_handle<promise_type>::from_promise(*this)); }
    co::suspend_always initial_suspend() noexcept { return {}; }
    co::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  NetworkTask() = default;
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

  // Runs the conversation until it ends or first waits.
  void start() {
    if (h_ && !h_.done()) h_.resume();
  }
  bool done() const { return !h_ || h_.done(); }
  // Ends it wherever it waits: its locals are destroyed, nothing more runs.
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }

 private:
  explicit NetworkTask(co::coroutine_handle<promise_type> h) : h_(h) {}
  co::coroutine_handle<promise_type> h_;
};

}  // namespace gameservices
