#pragma once
// Memory for objects made and dropped all game long (bodies, fists, enemy sensors): blocks
// handed back are kept for the next object of the same type, so once the first wave has been
// through, making one allocates nothing.
//
//   auto body = eng::makePooled<EnemyBody>();  // as std::make_shared, from the pool
//
// Display objects that a screen makes each time it is built (texts, images, groups, shapes) go
// one step further through Recycler: the object is destroyed when its last handle goes, as
// always, but its memory and the storage its strings and lists had are kept and handed to the
// next object of its type, so building a scene again (a replay's fresh instance) allocates
// nothing the last one had.
//
//   auto text = eng::Recycler<Text, ObjectStorage>::make();  // a default-made Text, from the spares
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

template <class T>
struct PooledAllocator {
  using value_type = T;
  static constexpr size_t kMaxSpare = 1024;  // blocks kept per type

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

// Objects of type T (a display object: it has leaveStorage and takeStorage) made default and
// handed out as shared handles, their memory and their buffers kept for the next (main thread
// only). Storage is what T's buffers are handed over in (ObjectStorage for display objects).
template <class T, class Storage>
class Recycler {
 public:
  static constexpr size_t kMaxSpare = 1024;  // objects kept per type

  // `name`: the name the object will have, when it is known; the spare last used under that
  // name is taken first (a rebuilt group gets the room its predecessor needed), else the one
  // with the least room (Storage::room()). A fresh object
  // reserves room enough for the usual names and texts (reserveRoom), so whichever spare a
  // later object takes fits it.
  static std::shared_ptr<T> make(std::string_view name = {}) {
    auto& s = spares();
    T* p;
    if (s.empty()) {
      p = new T();
      p->reserveRoom();
    } else {
      // The spare that held this name last; else, for a named object, the one with the
      // least room (the roomy ones stay for the names that needed the room).
      if (!name.empty()) {
        size_t pick = s.size();
        for (size_t i = s.size(); i-- > 0;)
          if (s[i].kept.name == name) {
            pick = i;
            break;
          }
        if (pick == s.size()) {
          pick = 0;
          for (size_t i = 1; i < s.size(); ++i)
            if (s[i].kept.room() < s[pick].kept.room()) pick = i;
        }
        if (pick + 1 != s.size()) std::swap(s[pick], s.back());
      }
      Spare spare = std::move(s.back());
      s.pop_back();
      p = ::new (spare.memory) T();
      p->takeStorage(spare.kept);
    }
    return std::shared_ptr<T>(p, Deleter{}, PooledAllocator<T>());
  }
  static size_t spareCount() { return spares().size(); }

 private:
  struct Spare {
    void* memory;
    Storage kept;
  };
  // Never destroyed: objects may still be released while the program exits.
  static std::vector<Spare>& spares() {
    static auto* v = [] {
      auto* r = new std::vector<Spare>;
      r->reserve(kMaxSpare);
      return r;
    }();
    return *v;
  }
  struct Deleter {
    void operator()(T* p) const {
      if (spares().size() >= kMaxSpare) {
        delete p;
        return;
      }
      Storage kept;
      p->leaveStorage(kept);
      p->~T();
      kept.release();  // what it held (a group's children) goes now, as with any destruction
      if (spares().size() >= kMaxSpare) {  // the release may have filled the spares
        ::operator delete(static_cast<void*>(p));
        return;
      }
      spares().push_back({p, std::move(kept)});
    }
  };
};

}  // namespace eng
