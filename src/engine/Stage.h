#pragma once
// The stage: the root of the display tree (content coordinates) and touch dispatch.
//
// A touch goes to the objects under the point from the top-most down. An object takes part
// when it has a touch listener and is shown (it and its ancestors visible with alpha above 0)
// or has isHitTestable set. A listener returning true stops the touch; false passes it to
// the next object below. An object that takes the focus for a finger
// (stage.setFocus(zone, e.id)) receives the rest of that finger's touch wherever it goes,
// until it releases the focus (stage.setFocus(nullptr, e.id)) or the touch ends.
#include <map>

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
  Ref<Group> root_;
  std::map<long, Finger> fingers_;
};
Stage& stage();

// True when the point (content coordinates) lies inside the object's outline.
bool hits(const DisplayObject& obj, double x, double y);

}  // namespace eng
