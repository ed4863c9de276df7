#pragma once
// The display tree. Display objects are shared handles owned by the group that holds them;
// a handle kept elsewhere keeps a removed object alive but detached, so removeSelf() is
// always safe to repeat.
//
// Coordinates are content units. An object's (x, y) is where its anchor point sits in its
// parent; rotation is in degrees, clockwise. Leaf objects span width x height around the
// anchor; groups have no anchor and span their children.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Callback.h"
#include "Events.h"
#include "Geometry.h"
#include "Ref.h"

namespace eng {

class Group;
class RenderContext;
class DisplayObject;

// The buffers of an object's strings and lists, handed from an object that goes to the next
// one made in its memory (see Recycler in Pool.h): emptied, but with their room kept.
struct ObjectStorage {
  std::string name, myName, text, font;
  std::vector<Ref<DisplayObject>> children;
  std::vector<Point> points;
  // The room of its lists.
  size_t room() const { return children.capacity() + points.capacity(); }
  // Lets go of what the buffers still hold (a group's children), keeping their room.
  void release() {
    children.clear();
    points.clear();
  }
};

// Anything a tween can drive: numeric properties addressed by name.
class Tweenable {
 public:
  virtual ~Tweenable() = default;
  // The address of the named numeric property ("x", "y", "alpha", "rotation", "xScale",
  // "yScale", "width", "height", or any other the type exposes), or nullptr.
  virtual double* property(std::string_view name) = 0;
  // Called after a tween has written properties, for types that derive state from them.
  virtual void propertiesChanged() {}
};

// The physics layer's attachment to an object. Removing the object detaches its body.
class BodyLink {
 public:
  virtual ~BodyLink() = default;
  virtual void detach() = 0;                         // leave the world; idempotent
  virtual void dump(nlohmann::json& out) const = 0;  // type, isSensor, active
};

class DisplayObject : public Tweenable, public std::enable_shared_from_this<DisplayObject> {
 public:
  using TouchListener = Callback<bool(TouchEvent&)>;  // true: the touch goes no further
  using CollisionListener = Callback<void(CollisionEvent&)>;

  virtual ~DisplayObject();

  double x = 0, y = 0;
  double rotation = 0;  // degrees, clockwise
  double xScale = 1, yScale = 1;
  double alpha = 1;
  double width = 0, height = 0;  // leaf objects; groups report their children's span
  double anchorX = 0.5, anchorY = 0.5;
  bool isVisible = true;
  bool isHitTestable = false;  // takes touches even while invisible
  Color fill;                  // fill colour of shapes and texts; tint of images and sprites
  Blend blendMode = Blend::Normal;
  std::string myName;  // tag read by touch and collision handlers
  std::string name;    // the name the code knows it by; shown in the dump
  // Decoration: drawn like any other object, but no part of what the game is (a score pop, a
  // text's shadow). It is left out of dumps and of its group's span, so adding or animating
  // one changes nothing a test of the game's behaviour reads. A dump taken with
  // dumpDecorations on shows it (the layout checks measure every text that is drawn).
  bool decoration = false;
  static inline bool dumpDecorations = false;

  Group* parent() const { return parent_; }
  bool isInTree() const { return parent_ != nullptr; }
  // Detach from the parent and leave the physics world. Does nothing the second time.
  virtual void removeSelf();
  void toFront();
  void toBack();

  // The transform from this object's own coordinates (anchor at the origin) to its parent's.
  virtual Affine localTransform() const;
  Affine worldTransform() const;  // to content coordinates (the root group's space)
  // The rectangle the object covers in its own coordinates, anchor applied.
  virtual Bounds localBounds() const;
  Bounds contentBounds() const;
  // The object's outline in its own coordinates (a rectangle's corners, a polygon's vertices).
  std::vector<Point> outline() const;
  // The same into `out` (cleared first), so hit tests and drawing reuse one buffer.
  virtual void outlineInto(std::vector<Point>& out) const;
  // Opacity including every ancestor's.
  double worldAlpha() const;
  // Visible on screen: this object and all ancestors visible with alpha above 0.
  bool isShown() const;

  // A listener reaches its object through the event's target; capturing the object's own Ref
  // in its listener would keep it alive forever.
  // A listener may replace itself while it runs: the new one takes over when the call returns
  // (so delivering an event never has to copy the listener).
  void onTouch(TouchListener l);
  const TouchListener& touchListener() const { return touchListener_; }
  // Whether this object or anything inside it has a touch listener (a hit test skips the
  // rest of the tree).
  bool touchableWithin() const { return touchables_ > 0; }
  void onCollision(CollisionListener l);
  const CollisionListener& collisionListener() const { return collisionListener_; }
  // Call the listener (which must be set); the engine's touch and collision delivery.
  bool deliverTouch(TouchEvent& e);
  void deliverCollision(CollisionEvent& e);

  void setBody(Ref<BodyLink> b) { body_ = std::move(b); }
  const Ref<BodyLink>& body() const { return body_; }

  double* property(std::string_view name) override;

  virtual std::string_view type() const = 0;
  // Dump: the common fields, then each type's own; groups add their children.
  virtual void dump(nlohmann::json& out) const;
  // Draw with the given parent transform and inherited opacity.
  virtual void render(RenderContext& rc, const Affine& parentWorld, double parentAlpha) const {}
  // The rectangle the object's drawing can cover, in its own coordinates (its bounds, widened
  // by a stroke), so a group may skip it when that lies wholly off the screen. False for types
  // that do not say (they are always drawn).
  virtual bool drawnBounds(Bounds& out) const { return false; }
  // Start decoding the pictures this object draws, as sharp as it would draw them under
  // `parentWorld` (content units), shown or not: a figure or a screen about to appear, so its
  // first frame need not wait for them.
  virtual void prefetch(const Affine& parentWorld) const {}
  // This object as a group (a hit test walks into groups), or nullptr.
  virtual const Group* asGroup() const { return nullptr; }

  // A recycled object's buffers: handed over just before it is destroyed, and taken back
  // (emptied) by the next object made in its memory. Types with buffers of their own add them.
  virtual void leaveStorage(ObjectStorage& s);
  virtual void takeStorage(ObjectStorage& s);
  // A fresh object's room for the usual names and texts, so that any later object made in its
  // memory fits without allocating.
  virtual void reserveRoom();

 protected:
  friend class Group;
  Group* parent_ = nullptr;
  TouchListener touchListener_, nextTouchListener_;
  CollisionListener collisionListener_, nextCollisionListener_;
  int inTouch_ = 0, inCollision_ = 0;
  int touchables_ = 0;  // objects with a touch listener here and below
  void setTouchListener(TouchListener l);
  void addTouchables(int n);  // to this object and every ancestor
  bool replaceTouch_ = false, replaceCollision_ = false;
  Ref<BodyLink> body_;
};

class Group : public DisplayObject {
 public:
  static Ref<Group> create(std::string_view name = {});
  ~Group() override;

  // Insert on top (or at a 0-based index). An object in another group moves here.
  void insert(const Ref<DisplayObject>& child);
  void insert(size_t index, const Ref<DisplayObject>& child);
  // Take a child out without removing its physics body (it stays usable elsewhere).
  void detach(DisplayObject* child);
  // Detach every child, top first; the children live on wherever they are still held.
  void detachAll();
  // Put these objects on top, in this order, as inserting each in turn would; nothing moves
  // when they already are the top children in that order (a figure redrawn every frame).
  void raise(const std::vector<Ref<DisplayObject>>& inOrder);
  // Room for this many children, so inserting up to them allocates nothing.
  void reserve(size_t n) { children_.reserve(n); }
  size_t numChildren() const { return children_.size(); }
  const Ref<DisplayObject>& child(size_t i) const { return children_[i]; }
  const std::vector<Ref<DisplayObject>>& children() const { return children_; }
  size_t indexOf(const DisplayObject* child) const;  // numChildren() when absent

  Affine localTransform() const override;
  Bounds localBounds() const override;
  std::string_view type() const override { return "group"; }
  void dump(nlohmann::json& out) const override;
  void render(RenderContext& rc, const Affine& parentWorld, double parentAlpha) const override;
  bool drawnBounds(Bounds& out) const override;  // its shown children's, when each says
  void prefetch(const Affine& parentWorld) const override;  // every child's
  const Group* asGroup() const override { return this; }
  void leaveStorage(ObjectStorage& s) override;
  void takeStorage(ObjectStorage& s) override;
  void reserveRoom() override;

  // Drawn this far off where the group stands, in its parent's units (a jolt of the picture
  // alone): the group's transform, its bounds, hit tests and dumps do not see it.
  Point renderOffset{0, 0};

 private:
  friend class DisplayObject;
  std::vector<Ref<DisplayObject>> children_;
};

}  // namespace eng
