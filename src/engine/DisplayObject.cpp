/*
 * Implements a tree of drawable objects and the groups that hold them. A group owns its children
 * through shared handles while each child points back with a raw parent pointer, so inserting,
 * detaching and destroying a group must keep the two in step. Transforms, opacity and visibility
 * are worked out on request by walking up the parent chain; rendering walks down instead, handing
 * the accumulated transform and alpha to the children. Counts of touch listeners are kept up to
 * date on the ancestors as listeners and children come and go. Buffers pass from an object being
 * destroyed to a new one through leaveStorage and takeStorage.
 */
#include "DisplayObject.h"

#include "Pool.h"
#include "Render.h"

#include <algorithm>
#include <cassert>

#include <nlohmann/json.hpp>

namespace eng {

DisplayObject::~DisplayObject() = default;

namespace {
// Takes a buffer's room: the contents are dropped, the capacity stays.
template <class B>
void takeRoom(B& into, B& from) {
  // Clearing comes first, so the move below brings over capacity but no old contents. A buffer no
  // larger than the present one stays behind in the storage.
  from.clear();
  if (from.capacity() > into.capacity()) into = std::move(from);
}
}  // namespace

void DisplayObject::leaveStorage(ObjectStorage& s) {
  s.name = std::move(name);
  s.myName = std::move(myName);
}
void DisplayObject::takeStorage(ObjectStorage& s) {
  takeRoom(name, s.name);
  takeRoom(myName, s.myName);
}
void DisplayObject::reserveRoom() {
  name.reserve(32);
  myName.reserve(16);
}

void DisplayObject::onTouch(TouchListener l) {
  if (inTouch_) {
    // Assigning touchListener_ here would replace the callable while it is running, so the new one
    // waits for deliverTouch to finish. A second call during the same delivery overwrites the
    // first, and the separate flag lets an empty listener count as a replacement too.
    nextTouchListener_ = std::move(l);
    replaceTouch_ = true;
  } else {
    setTouchListener(std::move(l));
  }
}
void DisplayObject::setTouchListener(TouchListener l) {
  const bool had = static_cast<bool>(touchListener_);
  touchListener_ = std::move(l);
  const bool has = static_cast<bool>(touchListener_);
  // Only a change between empty and set moves the counts: a first listener adds 1, swapping one
  // for another adds nothing, clearing it takes 1 away.
  if (had != has) addTouchables(has ? 1 : -1);
}
void DisplayObject::addTouchables(int n) {
  for (DisplayObject* o = this; o; o = o->parent_) o->touchables_ += n;
}
void DisplayObject::onCollision(CollisionListener l) {
  if (inCollision_) {
    nextCollisionListener_ = std::move(l);
    replaceCollision_ = true;
  } else {
    collisionListener_ = std::move(l);
  }
}

bool DisplayObject::deliverTouch(TouchEvent& e) {
  assert(touchListener_ && "deliverTouch needs a listener");
  ++inTouch_;
  bool taken = touchListener_(e);
  // The depth counter covers a listener that causes another delivery to the same object: the inner
  // return brings 2 down to 1, and the swap waits for the outermost call. Going through
  // setTouchListener keeps the ancestors' counts right if the replacement is empty.
  if (--inTouch_ == 0 && replaceTouch_) {
    setTouchListener(std::move(nextTouchListener_));
    nextTouchListener_ = nullptr;
    replaceTouch_ = false;
  }
  return taken;
}
void DisplayObject::deliverCollision(CollisionEvent& e) {
  assert(collisionListener_ && "deliverCollision needs a listener");
  ++inCollision_;
  collisionListener_(e);
  if (--inCollision_ == 0 && replaceCollision_) {
    collisionListener_ = std::move(nextCollisionListener_);
    nextCollisionListener_ = nullptr;
    replaceCollision_ = false;
  }
}

void DisplayObject::removeSelf() {
  if (body_) {
    body_->detach();
    body_.reset();
  }
  // This comes last because the parent may hold the only handle: detach can then destroy this
  // object, so no member may be touched afterwards.
  if (parent_) parent_->detach(this);
}

void DisplayObject::toFront() {
  if (!parent_) return;
  Group* p = parent_;
  // The group's handle may be the only one; this one keeps the object alive between detach and
  // insert.
  auto self = shared_from_this();
  p->detach(this);
  p->insert(self);
}

void DisplayObject::toBack() {
  if (!parent_) return;
  Group* p = parent_;
  auto self = shared_from_this();
  p->detach(this);
  p->insert(0, self);
}

Affine DisplayObject::localTransform() const { return Affine::compose(x, y, rotation, xScale, yScale); }

Affine DisplayObject::worldTransform() const {
  Affine m = localTransform();
  // Ancestors multiply from the left, so a point passes through the object's own transform first
  // and the root's last.
  for (const Group* p = parent_; p; p = p->parent_) m = p->localTransform() * m;
  return m;
}

Bounds DisplayObject::localBounds() const {
  Bounds b;
  // The anchor is a fraction of the size: with width 100, anchorX 0.5 spans -50 to 50 and anchorX
  // 0 spans 0 to 100.
  b.add(Point{-anchorX * width, -anchorY * height});
  b.add(Point{(1 - anchorX) * width, (1 - anchorY) * height});
  return b;
}

std::vector<Point> DisplayObject::outline() const {
  std::vector<Point> out;
  outlineInto(out);
  return out;
}
void DisplayObject::outlineInto(std::vector<Point>& out) const {
  Bounds b = localBounds();
  out.clear();
  out.push_back({b.xMin, b.yMin});
  out.push_back({b.xMax, b.yMin});
  out.push_back({b.xMax, b.yMax});
  out.push_back({b.xMin, b.yMax});
}

Bounds DisplayObject::contentBounds() const {
  Bounds local = localBounds(), out;
  if (local.empty()) return out;
  // Rotation can make any corner the extreme one, so all four are transformed and the upright box
  // around them is returned. At scale 1, a 100 by 20 box turned 90 degrees comes out 20 wide and
  // 100 high.
  Affine m = worldTransform();
  out.add(m.apply({local.xMin, local.yMin}));
  out.add(m.apply({local.xMax, local.yMin}));
  out.add(m.apply({local.xMax, local.yMax}));
  out.add(m.apply({local.xMin, local.yMax}));
  return out;
}

double DisplayObject::worldAlpha() const {
  double a = alpha;
  for (const Group* p = parent_; p; p = p->parent_) a *= p->alpha;
  return a;
}

bool DisplayObject::isShown() const {
  for (const DisplayObject* o = this; o; o = o->parent_)
    if (!o->isVisible || o->alpha <= 0) return false;
  return true;
}

double* DisplayObject::property(std::string_view n) {
  if (n == "x") return &x;
  if (n == "y") return &y;
  if (n == "alpha") return &alpha;
  if (n == "rotation") return &rotation;
  if (n == "xScale") return &xScale;
  if (n == "yScale") return &yScale;
  if (n == "width") return &width;
  if (n == "height") return &height;
  return nullptr;
}

void DisplayObject::dump(nlohmann::json& out) const {
  out["type"] = type();
  out["name"] = name.empty() ? myName : name;
  out["myName"] = myName;
  out["x"] = x;
  out["y"] = y;
  Bounds b = contentBounds();
  if (b.empty()) b = Bounds{x, y, x, y};
  out["bounds"] = {{"xMin", b.xMin}, {"yMin", b.yMin}, {"xMax", b.xMax}, {"yMax", b.yMax}};
  out["rotation"] = rotation;
  out["xScale"] = xScale;
  out["yScale"] = yScale;
  out["alpha"] = alpha;
  out["isVisible"] = isVisible;
  out["isHitTestable"] = isHitTestable;
  out["fill"] = {{"r", fill.r}, {"g", fill.g}, {"b", fill.b}, {"a", fill.a}};
  if (body_) {
    nlohmann::json body;
    body_->dump(body);
    out["body"] = body;
  }
}

// ---------------------------------------------------------------------------------------

Ref<Group> Group::create(std::string_view name) {
  auto g = Recycler<Group, ObjectStorage>::make(name);
  g->name.assign(name);
  return g;
}

void Group::leaveStorage(ObjectStorage& s) {
  DisplayObject::leaveStorage(s);
  // What the destructor does for the children, then their list's room is handed over (the
  // children themselves are let go after the destruction).
  for (auto& c : children_) c->parent_ = nullptr;
  s.children = std::move(children_);
  // With the list emptied, the destructor's loop finds no children left to unlink.
  children_.clear();
}
void Group::takeStorage(ObjectStorage& s) {
  DisplayObject::takeStorage(s);
  takeRoom(children_, s.children);
}
void Group::reserveRoom() {
  DisplayObject::reserveRoom();
  children_.reserve(16);
}

Group::~Group() {
  // Children held elsewhere outlive the group, and their raw parent pointer would dangle.
  for (auto& c : children_) c->parent_ = nullptr;
}

void Group::insert(const Ref<DisplayObject>& child) { insert(children_.size(), child); }

void Group::insert(size_t index, const Ref<DisplayObject>& child) {
  if (!child || child.get() == this) return;
  // The argument may refer to an element of a child list that detach is about to erase, so a copy
  // of the handle is used from here on.
  Ref<DisplayObject> keep = child;
  if (keep->parent_) keep->parent_->detach(keep.get());
  // Clamped after the detach, which may have shortened this very list: raising one of 3 children
  // asks for index 3, but only 2 remain and it goes in at 2.
  index = std::min(index, children_.size());
  // Room for a few more at once: a layer that takes a fist or a burst during play has it
  // from when it was built, not from its first busy frame.
  if (children_.size() == children_.capacity()) children_.reserve(std::max<size_t>(16, 2 * children_.size()));
  children_.insert(children_.begin() + static_cast<long>(index), keep);
  keep->parent_ = this;
  // The child brings the listeners of its whole subtree, and detach subtracts the same number.
  if (keep->touchables_) addTouchables(keep->touchables_);
}

void Group::detach(DisplayObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const Ref<DisplayObject>& c) { return c.get() == child; });
  if (it == children_.end()) return;
  Ref<DisplayObject> keep = *it;  // the erase must not destroy it under our feet
  children_.erase(it);
  keep->parent_ = nullptr;
  if (keep->touchables_) addTouchables(-keep->touchables_);
}

void Group::raise(const std::vector<Ref<DisplayObject>>& inOrder) {
  const size_t n = inOrder.size(), size = children_.size();
  // Compares the list's tail with the request. With children a, b, c, d, asking for c, d returns
  // here; asking for d, c reinserts both and gives a, b, d, c.
  if (n <= size && std::equal(inOrder.begin(), inOrder.end(), children_.begin() + static_cast<long>(size - n))) return;
  for (const auto& o : inOrder) insert(o);
}

void Group::detachAll() {
  while (!children_.empty()) detach(children_.back().get());
}

size_t Group::indexOf(const DisplayObject* child) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return i;
  return children_.size();
}

// Groups have no anchor: (x, y) is their origin.
Affine Group::localTransform() const { return Affine::compose(x, y, rotation, xScale, yScale); }

// Hidden children still count towards the span, unlike in drawnBounds, which skips them but
// includes decorations.
Bounds Group::localBounds() const {
  Bounds out;
  for (auto& c : children_) {
    if (c->decoration) continue;
    Bounds cb = c->localBounds();
    if (cb.empty()) continue;
    Affine m = c->localTransform();
    out.add(m.apply({cb.xMin, cb.yMin}));
    out.add(m.apply({cb.xMax, cb.yMin}));
    out.add(m.apply({cb.xMax, cb.yMax}));
    out.add(m.apply({cb.xMin, cb.yMax}));
  }
  return out;
}

void Group::dump(nlohmann::json& out) const {
  DisplayObject::dump(out);
  nlohmann::json kids = nlohmann::json::array();
  for (auto& c : children_) {
    if (c->decoration && !dumpDecorations) continue;
    nlohmann::json k;
    c->dump(k);
    kids.push_back(std::move(k));
  }
  out["children"] = std::move(kids);
}

namespace {
bool shows(const DisplayObject& o) { return o.isVisible && o.alpha > 0; }

Bounds transformed(const Affine& m, const Bounds& b) {
  Bounds w;
  if (b.empty()) return w;
  w.add(m.apply({b.xMin, b.yMin}));
  w.add(m.apply({b.xMax, b.yMin}));
  w.add(m.apply({b.xMax, b.yMax}));
  w.add(m.apply({b.xMin, b.yMax}));
  return w;
}

// Whether the box, under the transform, covers none of the visible rectangle. A box that
// only touches an edge covers no pixel of it (a screen slid away by exactly its own size).
bool offScreen(const Affine& m, const Bounds& b, const Bounds& view) {
  if (b.empty()) return true;
  Bounds w = transformed(m, b);
  constexpr double kTouch = 1e-3;  // content units: far below a pixel
  // With a view from 0 to 320, a box starting at 320 passes the 319.999 limit and counts as off
  // screen.
  return w.xMax <= view.xMin + kTouch || w.xMin >= view.xMax - kTouch || w.yMax <= view.yMin + kTouch ||
         w.yMin >= view.yMax - kTouch;
}
}  // namespace

void Group::prefetch(const Affine& parentWorld) const {
  const Affine world = parentWorld * localTransform();
  for (auto& c : children_) c->prefetch(world);
}

bool Group::drawnBounds(Bounds& out) const {
  out = Bounds{};
  Bounds cb;
  for (auto& c : children_) {
    if (!shows(*c)) continue;  // draws nothing
    // One shown child that cannot tell its extent makes the whole group's unknown, and out is then
    // only partly filled.
    if (!c->drawnBounds(cb)) return false;
    out.add(transformed(c->localTransform(), cb));
  }
  return true;
}

void Group::render(RenderContext& rc, const Affine& parentWorld, double parentAlpha) const {
  if (!isVisible || alpha <= 0) return;
  Affine world = parentWorld * localTransform();
  // The offset sits between the parent's and the group's own transform, so the group's rotation
  // and scale do not affect it.
  if (renderOffset.x != 0 || renderOffset.y != 0)
    world = parentWorld * Affine::compose(renderOffset.x, renderOffset.y, 0, 1, 1) * localTransform();
  double a = parentAlpha * alpha;
  // An empty visible rectangle turns culling off.
  const bool cull = !rc.visible.empty();
  Bounds drawn;
  for (auto& c : children_) {
    // Skip what lies wholly off the screen (a slid-away menu, a screen not yet shown), so
    // its pictures are not even decoded.
    if (cull && shows(*c) && c->drawnBounds(drawn) && offScreen(world * c->localTransform(), drawn, rc.visible))
      continue;
    c->render(rc, world, a);
  }
}

}  // namespace eng
