#pragma once
// Memory kept for the next instances of a class made and dropped once per run (the game scene,
// the reload scene, the rims of its texts): a replay's fresh instance takes the blocks the last
// one left, so making it allocates nothing. `Kept` blocks are kept (two for a scene: a replay
// makes the new game scene while the old one waits to be freed at the end of the frame).
//
//   class Level1 : public eng::Scene, public KeptMemory<Level1> { ... };
#include <cstddef>
#include <new>
#include <utility>

namespace level1 {

template <class T, int Kept = 2>
struct KeptMemory {
  // Only blocks of sizeof(T) are kept and handed out; a derived class of another size is not.
  static void* operator new(std::size_t size) {
    if (size == sizeof(T))
      for (void*& b : spare_)
        if (b) return std::exchange(b, nullptr);
    return ::operator new(size);
  }
  static void operator delete(void* p, std::size_t size) {
    if (size == sizeof(T))
      for (void*& b : spare_)
        if (!b) {
          b = p;
          return;
        }
    ::operator delete(p);
  }

 private:
  static inline void* spare_[Kept] = {};
};

// A list (a std::vector) whose room is kept for the next instance of its owner: it starts with
// the room the last one left behind, so filling it again allocates nothing. Up to `Kept` rooms
// of one kind are kept; `Tag` tells kinds apart (the owner, or the owner and a member).
//
//   KeptRoom<std::vector<Enemy*>, Waves> toStop_;
template <class C, class Tag, int Kept = 2>
struct KeptRoom : C {
  KeptRoom() {
    for (C& room : spare_)
      if (room.capacity() > 0) {
        C::operator=(std::move(room));
        room = C();
        C::clear();
        return;
      }
  }
  KeptRoom(const KeptRoom&) = delete;
  KeptRoom& operator=(const KeptRoom&) = delete;
  ~KeptRoom() {
    C::clear();
    if (C::capacity() == 0) return;
    for (C& room : spare_)
      if (room.capacity() == 0) {
        room = std::move(static_cast<C&>(*this));
        return;
      }
  }

 private:
  static inline C spare_[Kept] = {};
};

}  // namespace level1
