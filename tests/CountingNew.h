#pragma once
// A test binary's own allocator, counting every heap allocation of the process while
// `g_counting` is set, for the tests that check a path allocates nothing. It counts what the C
// libraries allocate as well as the C++ code: malloc, calloc, realloc, the aligned forms
// (memalign, posix_memalign, aligned_alloc, valloc, pvalloc) and every operator new (which
// allocates through malloc, so each counts once).
//
// In a plain build the C allocation functions are interposed: defined here, in the executable,
// they are the ones every shared library calls, and they hand the work to the C library's own
// allocator. Under the address sanitizer (which owns malloc) the sanitizer's allocation hook
// counts instead. Include this in exactly one source file of a test binary: replacements are
// defined once per program.
//
// `g_onAllocation`, when set, is called for each counted allocation with counting paused (a
// benchmark prints the call stack there).
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

inline std::atomic<bool> g_counting{false};
inline std::atomic<long> g_allocations{0};
inline void (*g_onAllocation)() = nullptr;
// Above 0: this thread's allocations are not counted (the renderer's backend at work).
inline thread_local int t_notCounted = 0;

inline void countAllocation() {
  if (!g_counting.load(std::memory_order_relaxed) || t_notCounted > 0) return;
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (g_onAllocation) {
    g_counting = false;
    g_onAllocation();
    g_counting = true;
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define BRAWLORIX_COUNT_BY_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRAWLORIX_COUNT_BY_HOOK 1
#endif
#endif

#ifdef BRAWLORIX_COUNT_BY_HOOK
// The sanitizer runtime's own (sanitizer/allocator_interface.h, which not every compiler ships).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace counting_detail {
inline void onMalloc(const volatile void*, size_t) { countAllocation(); }
inline void onFree(const volatile void*) {}
inline const bool installed = (__sanitizer_install_malloc_and_free_hooks(onMalloc, onFree), true);
}  // namespace counting_detail
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);

void* malloc(size_t n) noexcept {
  countAllocation();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) noexcept {
  countAllocation();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) noexcept {
  countAllocation();
  return __libc_realloc(p, n);
}
void* reallocarray(void* p, size_t n, size_t size) noexcept {
  size_t total = 0;
  if (__builtin_mul_overflow(n, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(p, total);
}
void free(void* p) noexcept { __libc_free(p); }
void* memalign(size_t align, size_t n) noexcept {
  countAllocation();
  return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) noexcept { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) noexcept {
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  void* p = memalign(align, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(size_t n) noexcept {
  countAllocation();
  return __libc_valloc(n);
}
void* pvalloc(size_t n) noexcept {
  countAllocation();
  return __libc_pvalloc(n);
}
}
#endif

void* operator new(std::size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new(std::size_t n, std::align_val_t a) {
  std::size_t align = std::max(static_cast<std::size_t>(a), sizeof(void*));
  void* p = nullptr;
  if (posix_memalign(&p, align, n ? n : 1) == 0) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  void* p = nullptr;
  return posix_memalign(&p, std::max(static_cast<std::size_t>(a), sizeof(void*)), n ? n : 1) == 0 ? p : nullptr;
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return operator new(n, a, t);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
