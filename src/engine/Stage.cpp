#include "Stage.h"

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

void Stage::setFocus(const Ref<DisplayObject>& obj, long id) { setFocus(obj.get(), id); }
void Stage::setFocus(std::nullptr_t, long id) { setFocus(static_cast<DisplayObject*>(nullptr), id); }
void Stage::setFocus(DisplayObject* obj, long id) {
  Finger& f = fingers_[id];
  if (!obj) {
    f.focus.reset();
    f.hasFocus = false;
    return;
  }
  f.focus = obj->weak_from_this();
  f.hasFocus = true;
}

DisplayObject* Stage::focus(long id) const {
  auto it = fingers_.find(id);
  if (it == fingers_.end() || !it->second.hasFocus) return nullptr;
  return it->second.focus.lock().get();
}

bool hits(const DisplayObject& obj, double x, double y) {
  Affine inv = obj.worldTransform().inverse();
  if (obj.worldTransform().determinant() == 0) return false;
  Point p = inv.apply({x, y});
  if (dynamic_cast<const Group*>(&obj)) return obj.localBounds().contains(p);
  static std::vector<Point> poly;  // reused: a hit test allocates nothing once it has grown
  obj.outlineInto(poly);
  if (poly.size() < 3) return obj.localBounds().contains(p);
  if (!obj.localBounds().contains(p)) return false;
  // Even-odd rule; points on the bounding box edge of a rectangle count as inside above.
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Point &a = poly[i], &b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  if (in) return true;
  // Rectangles: the edges count as inside.
  return poly.size() == 4 && obj.type() != "polygon";
}

static void collect(const DisplayObject& obj, double x, double y, std::vector<DisplayObject*>& out) {
  if (auto* g = dynamic_cast<const Group*>(&obj)) {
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
    Finger f;
    f.xStart = x;
    f.yStart = y;
    fingers_[id] = f;
  } else if (!fingers_.count(id)) {
    return false;  // no touch of this finger is under way
  }
  Finger finger = fingers_[id];
  events().emit("touch", {{"phase", std::string(name(phase))}, {"x", x}, {"y", y}});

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
      auto l = obj->touchListener();
      if (l) taken = l(e);
      else taken = true;
    }
  } else {
    std::vector<Ref<DisplayObject>> targets;
    for (DisplayObject* o : hitTest(x, y)) targets.push_back(o->shared_from_this());
    for (auto& obj : targets) {
      auto l = obj->touchListener();
      if (!l) continue;
      e.target = obj.get();
      if (l(e)) {
        taken = true;
        break;
      }
      // A listener may take the focus and still pass the touch on; the focus wins from then.
      if (auto it = fingers_.find(id); it != fingers_.end() && it->second.hasFocus) break;
    }
  }
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) fingers_.erase(id);
  return taken;
}

}  // namespace eng
