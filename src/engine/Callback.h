#pragma once
// A callable kept inline: what timers, tweens, per-frame listeners and touch and collision
// listeners hold. Like std::function, but a lambda capturing up to kInline bytes (a few
// handles and a `this`, which is what game code captures) is stored in place, so scheduling
// work during play allocates nothing. Larger callables go to the heap.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace eng {

template <class Sig>
class Callback;

template <class R, class... A>
class Callback<R(A...)> {
 public:
  static constexpr size_t kInline = 64;

  Callback() = default;
  Callback(std::nullptr_t) {}
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Callback> && std::is_invocable_r_v<R, F&, A...>)
  Callback(F&& f) {
    using T = std::decay_t<F>;
    if constexpr (std::is_pointer_v<T> || std::is_member_pointer_v<T>) {
      if (!f) return;
    } else if constexpr (requires(const T& t) {
                           typename T::result_type;  // a std::function: an empty one stays empty
                           t == nullptr;
                         }) {
      if (f == nullptr) return;
    }
    if constexpr (fitsInline<T>()) {
      ::new (static_cast<void*>(buf_)) T(std::forward<F>(f));
      ops_ = &inlineOps<T>;
    } else {
      *reinterpret_cast<T**>(buf_) = new T(std::forward<F>(f));
      ops_ = &heapOps<T>;
    }
  }
  Callback(const Callback& o) {
    if (o.ops_) o.ops_->copy(o.buf_, buf_);
    ops_ = o.ops_;
  }
  Callback(Callback&& o) noexcept {
    if (o.ops_) o.ops_->move(o.buf_, buf_);
    ops_ = std::exchange(o.ops_, nullptr);
  }
  Callback& operator=(const Callback& o) {
    if (this != &o) {
      Callback copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  Callback& operator=(Callback&& o) noexcept {
    if (this != &o) {
      reset();
      if (o.ops_) o.ops_->move(o.buf_, buf_);
      ops_ = std::exchange(o.ops_, nullptr);
    }
    return *this;
  }
  Callback& operator=(std::nullptr_t) {
    reset();
    return *this;
  }
  ~Callback() { reset(); }

  explicit operator bool() const { return ops_ != nullptr; }
  R operator()(A... a) const { return ops_->call(const_cast<unsigned char*>(buf_), std::forward<A>(a)...); }

 private:
  struct Ops {
    R (*call)(void*, A&&...);
    void (*copy)(const void* from, void* to);
    void (*move)(void* from, void* to);  // leaves `from` destroyed
    void (*destroy)(void*);
  };
  template <class T>
  static constexpr bool fitsInline() {
    return sizeof(T) <= kInline && alignof(T) <= alignof(std::max_align_t) &&
           std::is_nothrow_move_constructible_v<T>;
  }
  template <class T>
  static constexpr Ops inlineOps = {
      [](void* p, A&&... a) -> R { return (*static_cast<T*>(p))(std::forward<A>(a)...); },
      [](const void* from, void* to) { ::new (to) T(*static_cast<const T*>(from)); },
      [](void* from, void* to) {
        ::new (to) T(std::move(*static_cast<T*>(from)));
        static_cast<T*>(from)->~T();
      },
      [](void* p) { static_cast<T*>(p)->~T(); }};
  template <class T>
  static constexpr Ops heapOps = {
      [](void* p, A&&... a) -> R { return (**static_cast<T**>(p))(std::forward<A>(a)...); },
      [](const void* from, void* to) { *static_cast<T**>(to) = new T(**static_cast<T* const*>(from)); },
      [](void* from, void* to) { *static_cast<T**>(to) = *static_cast<T**>(from); },
      [](void* p) { delete *static_cast<T**>(p); }};

  void reset() {
    if (ops_) ops_->destroy(buf_);
    ops_ = nullptr;
  }

  alignas(std::max_align_t) unsigned char buf_[kInline];
  const Ops* ops_ = nullptr;
};

}  // namespace eng
