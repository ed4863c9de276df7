#pragma once
// The stage: the root of the display tree (content coordinates) and touch dispatch.
//
// A touch goes to the objects under the point from the top-most down. An object takes part
// when it has a touch listener and is shown (it and its ancestors visible with alpha above 0)
// or has isHitTestable set. A listener returning true stops the touch; false passes it to
// the next object below. An object that takes the focus for a finger
// (stage.setFocus(zone, e.id)) receives the rest of that finger's touch wherever it goes,
// until it releases the focus (stage.setFocus(nullptr, e.id)) or the touch ends.
#include <utility>
#include <vector>

#include "DisplayObject.h"
#include "Events.h"

namespace eng {

class Stage {
 public:
  Stage();
  const Ref<Group>& root() const { return root_; }
  void insert(const Ref<DisplayObject>& obj) { root_->insert(obj); }

  void setFocus(const Ref<DisplayObject>& obj, long touchId);
  void setFocus(DisplayObject* obj, long touchId);
  void setFocus(std::nullptr_t, long touchId);
  DisplayObject* focus(long touchId) const;

  // Deliver a touch at a point in content coordinates (the app converts mouse, finger and
  // scripted input). Logs a "touch" event. Returns true when a listener took it.
  bool touch(TouchPhase phase, double x, double y, long touchId = 0);
  // The objects that would receive a touch at (x, y), top-most first.
  std::vector<DisplayObject*> hitTest(double x, double y) const;

  // A fresh, empty root; forget every focus and touch.
  void reset();

 private:
  struct Finger {
    double xStart = 0, yStart = 0;
    WeakRef<DisplayObject> focus;
    bool hasFocus = false;
  };
  // A handful of fingers at most: a flat list whose room is kept between touches.
  Finger& finger(long id);  // made when missing
  Finger* findFinger(long id);
  const Finger* findFinger(long id) const;
  void dropFinger(long id);
  Ref<Group> root_;
  std::vector<std::pair<long, Finger>> fingers_;
  std::vector<Ref<DisplayObject>> targets_;  // reused by touch()
  int touching_ = 0;                          // nested touch() calls use their own list
};
Stage& stage();

// True when the point (content coordinates) lies inside the object's outline.
bool hits(const DisplayObject& obj, double x, double y);

}  // namespace eng
