#pragma once
// Touch and collision events, as handlers receive them.
#include <string_view>

#include "Ref.h"

namespace eng {

class DisplayObject;

enum class TouchPhase { Began, Moved, Ended, Cancelled };
inline std::string_view name(TouchPhase p) {
  switch (p) {
    case TouchPhase::Began: return "began";
    case TouchPhase::Moved: return "moved";
    case TouchPhase::Ended: return "ended";
    case TouchPhase::Cancelled: return "cancelled";
  }
  return "?";
}

// A touch, in content coordinates. `target` is the object whose listener receives it.
struct TouchEvent {
  TouchPhase phase = TouchPhase::Began;
  double x = 0, y = 0;            // where the finger is now
  double xStart = 0, yStart = 0;  // where this touch began
  long id = 0;                    // identifies the finger for focus
  DisplayObject* target = nullptr;
};

enum class CollisionPhase { Began, Ended };
inline std::string_view name(CollisionPhase p) { return p == CollisionPhase::Began ? "began" : "ended"; }

// Delivered to the collision listener of `target` after the physics step that found the
// contact. Both objects are held alive for the duration of the call.
struct CollisionEvent {
  CollisionPhase phase = CollisionPhase::Began;
  Ref<DisplayObject> target;
  Ref<DisplayObject> other;
};

}  // namespace eng
