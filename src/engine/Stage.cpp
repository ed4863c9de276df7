/*
 * Keeps the root of the display tree and routes touches to the objects under a point. touch()
 * starts a fresh finger record on Began, then delivers either to the object holding that finger's
 * focus or, front to back, to the targets that collect() gathers with the help of hits(). Other
 * phases are ignored for a finger with no record, and Ended or Cancelled drops it. Listeners may
 * call back into the stage during delivery, so touch() works on copies and strong references.
 */
#include "Stage.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "EventLog.h"
#include "Scene.h"

namespace eng {

Stage& stage() {
  static Stage s;
  return s;
}

Stage::Stage() : root_(Group::create("stage")) {}

void Stage::reset() {
  root_->detachAll();
  root_ = Group::create("stage");
  fingers_.clear();
}

// The reference points into fingers_, so it holds only until a finger is added or dropped.
Stage::Finger& Stage::finger(long id) {
  if (Finger* f = findFinger(id)) return *f;
  fingers_.push_back({id, Finger{}});
  return fingers_.back().second;
}
Stage::Finger* Stage::findFinger(long id) {
  for (auto& [fid, f] : fingers_)
    if (fid == id) return &f;
  return nullptr;
}
const Stage::Finger* Stage::findFinger(long id) const {
  for (auto& [fid, f] : fingers_)
    if (fid == id) return &f;
  return nullptr;
}
void Stage::dropFinger(long id) {
  std::erase_if(fingers_, [id](auto& e) { return e.first == id; });
}

void Stage::setFocus(const Ref<DisplayObject>& obj, long id) { setFocus(obj.get(), id); }
void Stage::setFocus(std::nullptr_t, long id) { setFocus(static_cast<DisplayObject*>(nullptr), id); }
void Stage::setFocus(DisplayObject* obj, long id) {
  Finger& f = finger(id);
  if (!obj) {
    f.focus.reset();
    f.hasFocus = false;
    return;
  }
  f.focus = obj->weak_from_this();
  // Kept apart from the weak reference: if the focused object dies, touch() delivers to nobody
  // instead of falling back to the objects below.
  f.hasFocus = true;
}

DisplayObject* Stage::focus(long id) const {
  const Finger* f = findFinger(id);
  if (!f || !f->hasFocus) return nullptr;
  return f->focus.lock().get();
}

bool hits(const DisplayObject& obj, double x, double y) {
  const Affine world = obj.worldTransform();
  Affine inv = world.inverse();
  if (world.determinant() == 0) return false;
  Point p = inv.apply({x, y});
  if (obj.asGroup()) return obj.localBounds().contains(p);
  static std::vector<Point> poly;  // reused: a hit test allocates nothing once it has grown
  obj.outlineInto(poly);
  if (poly.size() < 3) return obj.localBounds().contains(p);
  if (!obj.localBounds().contains(p)) return false;
  // Even-odd rule; points on the bounding box edge of a rectangle count as inside above.
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Point &a = poly[i], &b = poly[j];
    // The first test picks edges that straddle p.y, which also rules out dividing by zero on a
    // level edge. For the square (0,0), (10,0), (10,10), (0,10) and p = (4,5), the left edge
    // crosses at x 0 and does not count, the right at x 10 does, so in flips once.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  if (in) return true;
  // Rectangles: the edges count as inside.
  return poly.size() == 4 && obj.type() != "polygon";
}

// Children go last to first and before their group, which leaves out ordered top-most first.
static void collect(const DisplayObject& obj, double x, double y, std::vector<DisplayObject*>& out) {
  if (!obj.touchableWithin()) return;  // nothing here could take the touch
  if (auto* g = obj.asGroup()) {
    const auto& kids = g->children();
    for (size_t i = kids.size(); i-- > 0;) collect(*kids[i], x, y, out);
  }
  if (!obj.touchListener()) return;
  if (!(obj.isShown() || obj.isHitTestable)) return;
  if (hits(obj, x, y)) out.push_back(const_cast<DisplayObject*>(&obj));
}

std::vector<DisplayObject*> Stage::hitTest(double x, double y) const {
  std::vector<DisplayObject*> out;
  collect(*root_, x, y, out);
  return out;
}

bool Stage::touch(TouchPhase phase, double x, double y, long id) {
  if (phase == TouchPhase::Began) {
    Finger& f = finger(id);
    f = Finger{};
    f.xStart = x;
    f.yStart = y;
  } else if (!findFinger(id)) {
    return false;  // no touch of this finger is under way
  }
  // A copy, because a listener may add or drop fingers and so move the entries of fingers_.
  Finger finger = *findFinger(id);
  if (events().active()) events().emit("touch", {{"phase", std::string(name(phase))}, {"x", x}, {"y", y}});

  Scene* sc = scenes().current();
  Scope::Use use(sc ? &sc->scope() : Scope::current());

  TouchEvent e;
  e.phase = phase;
  e.x = x;
  e.y = y;
  e.xStart = finger.xStart;
  e.yStart = finger.yStart;
  e.id = id;
  bool taken = false;
  if (finger.hasFocus) {
    if (auto obj = finger.focus.lock()) {
      e.target = obj.get();
      if (obj->touchListener()) taken = obj->deliverTouch(e);
      else taken = true;
    }
  } else {
    // The targets are held for the whole delivery: a listener may remove what lies below.
    std::vector<Ref<DisplayObject>> nested;
    // A touch() made from a listener would otherwise clear the list its caller is still walking.
    auto& targets = touching_ ? nested : targets_;
    ++touching_;
    static std::vector<DisplayObject*> hit;
    hit.clear();
    collect(*root_, x, y, hit);
    targets.clear();
    // Strong references are taken before the first listener runs, so a nested call may refill the
    // static hit list.
    for (DisplayObject* o : hit) targets.push_back(o->shared_from_this());
    for (auto& obj : targets) {
      if (!obj->touchListener()) continue;
      e.target = obj.get();
      if (obj->deliverTouch(e)) {
        taken = true;
        break;
      }
      // A listener may take the focus and still pass the touch on; the focus wins from then.
      if (const Finger* f = findFinger(id); f && f->hasFocus) break;
    }
    targets.clear();
    --touching_;
  }
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) dropFinger(id);
  return taken;
}

}  // namespace eng
