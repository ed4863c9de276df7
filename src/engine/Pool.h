#pragma once
// Memory for objects made and dropped all game long (bodies, fists, enemy sensors): blocks
// handed back are kept for the next object of the same type, so once the first wave has been
// through, making one allocates nothing.
//
//   auto body = eng::makePooled<EnemyBody>();  // as std::make_shared, from the pool
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace eng {

template <class T>
struct PooledAllocator {
  using value_type = T;
  static constexpr size_t kMaxSpare = 256;  // blocks kept per type

  PooledAllocator() = default;
  template <class U>
  PooledAllocator(const PooledAllocator<U>&) {}

  // Never destroyed: objects may still be freed while the program exits.
  static std::vector<void*>& spare() {
    static auto* v = [] {
      auto* r = new std::vector<void*>;
      r->reserve(kMaxSpare);
      return r;
    }();
    return *v;
  }
  T* allocate(size_t n) {
    if (n == 1 && !spare().empty()) {
      void* p = spare().back();
      spare().pop_back();
      return static_cast<T*>(p);
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (n == 1 && spare().size() < kMaxSpare) spare().push_back(p);
    else ::operator delete(p);
  }
  template <class U>
  bool operator==(const PooledAllocator<U>&) const { return true; }
};

// std::make_shared from the pool (main thread only).
template <class T, class... A>
std::shared_ptr<T> makePooled(A&&... args) {
  return std::allocate_shared<T>(PooledAllocator<T>(), std::forward<A>(args)...);
}

}  // namespace eng
