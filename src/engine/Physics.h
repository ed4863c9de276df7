#pragma once
// The physics world: Box2D 2.4 under display objects.
//
// Bodies are attached to display objects and follow them: before every step each body takes
// its object's world position and rotation (content units; a fixed scale of kPixelsPerMetre
// stays inside this layer). After the step, dynamic bodies that the simulation moved write
// their new pose back to their objects, which is how a limp figure's outlines follow gravity
// and joints. The shape is the object's outline (rectangle corners or polygon vertices) at
// the scale it has when the body is added.
//
// Contacts are reported as Box2D finds them: at least one of the two bodies must be dynamic,
// so two static bodies never meet. Dynamic bodies never sleep, since a sensor overlap would
// not wake them. Begin and end contacts are queued during the step and delivered after it,
// pair by pair in body creation order, to both objects' collision listeners. No game code
// runs inside Box2D's step, so handlers may remove objects and bodies freely; events still
// queued for a removed body are dropped, for both sides. Removing a body ends its contacts
// silently; switching a body off (setActive(false)) ends them with an "ended".
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DisplayObject.h"
#include "Ref.h"

class b2Body;
class b2Joint;
class b2World;

namespace eng {

class PhysicsWorld;

enum class BodyType { Static, Dynamic };

// Options of a new body; every member has its default.
struct BodyOptions {
  BodyType type = BodyType::Dynamic;
  double density = 1;
  double friction = 0.3;
  double bounce = 0.2;
  bool isSensor = false;
};

// A physics body attached to a display object. Owned by the object (DisplayObject::body());
// removing the object, or calling removeSelf() here, takes the body out of the world.
class Body : public BodyLink, public std::enable_shared_from_this<Body> {
 public:
  // Only the world makes bodies (it pools their memory).
  class Token {
    friend class PhysicsWorld;
    Token() = default;
  };
  explicit Body(Token) {}
  ~Body() override;
  // The body of an object, or nullptr when it has none.
  static Body* of(const DisplayObject& obj);

  BodyType type() const { return options_.type; }
  const BodyOptions& options() const { return options_; }
  bool isSensor() const { return options_.isSensor; }
  // False once the body has left the world (removed, or the world stopped).
  bool isAttached() const { return body_ != nullptr && !removed_; }

  // Switches the body out of and back into all contacts. An overlap that exists when the
  // body is switched back on begins a contact at the next step.
  void setActive(bool active);
  bool isBodyActive() const { return active_; }

  // Content units per second and degrees per second (dynamic bodies).
  void setLinearVelocity(double vx, double vy);
  Point linearVelocity() const;

  // Leave the world. Idempotent; called by DisplayObject::removeSelf().
  void removeSelf() { detach(); }
  void detach() override;
  void dump(nlohmann::json& out) const override;

  uint64_t id() const { return id_; }
  DisplayObject* object() const { return object_; }
  b2Body* box2d() const { return body_; }

 private:
  friend class PhysicsWorld;

  PhysicsWorld* world_ = nullptr;
  b2Body* body_ = nullptr;
  DisplayObject* object_ = nullptr;   // the owner; valid while the body is attached
  WeakRef<DisplayObject> objectRef_;  // to hand the object to collision listeners
  BodyOptions options_;
  uint64_t id_ = 0;
  bool active_ = true;
  bool removed_ = false;
  // The pose last exchanged with the object (content units, radians), to see who moved.
  double lastX_ = 0, lastY_ = 0, lastAngle_ = 0;
};

// A joint between bodies. Removing either body removes the joint too.
class Joint {
 public:
  virtual ~Joint();
  void removeSelf();
  bool isAttached() const { return joint_ != nullptr; }

 protected:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  b2Joint* joint_ = nullptr;
};

// Pulls a body's point toward a target point (a finger dragging a figure's outline).
class TouchJoint : public Joint {
 public:
  void setTarget(double x, double y);  // content coordinates
  Point target() const;
  void setMaxForce(double f);            // newtons
  void setFrequency(double hz);          // spring frequency
  void setDampingRatio(double ratio);    // 0 = no damping, 1 = critical
  double maxForce() const { return maxForce_; }
  double frequency() const { return frequency_; }
  double dampingRatio() const { return dampingRatio_; }

 private:
  friend class PhysicsWorld;
  void applySpring();
  double maxForce_ = 1000, frequency_ = 5, dampingRatio_ = 0.7;
};

// Holds two bodies together at an anchor; they may turn about it within the limits.
class PivotJoint : public Joint {
 public:
  // Degrees; the limits apply while enabled.
  void setRotationLimits(double lowerDeg, double upperDeg);
  void setLimitEnabled(bool on);
  bool isLimitEnabled() const;
  double lowerLimit() const;  // degrees
  double upperLimit() const;
  double angle() const;       // degrees the second body has turned relative to the first
};

class PhysicsWorld {
 public:
  static constexpr double kPixelsPerMetre = 30;
  static constexpr double kStepSeconds = 1.0 / 60;

  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // start() makes the world (if there is none) and runs it; pause() and resume() hold and
  // release the steps; stop() takes every body and joint out and discards the world.
  void start();
  void pause();
  void resume();
  void stop();
  bool isStarted() const { return world_ != nullptr; }
  bool isRunning() const { return world_ != nullptr && !paused_ && !suspended_; }
  bool isPaused() const { return paused_; }

  // App lifecycle: held while the app is in the background, independent of pause().
  void suspend() { suspended_ = true; }
  void unsuspend() { suspended_ = false; }

  // Metres per second squared, y downward like content coordinates. Default (0, 9.8).
  void setGravity(double gx, double gy);
  Point gravity() const { return gravity_; }

  // Attach a body to the object (which must be held by a Ref). Nothing, and a console line,
  // when the world is not started; an object's old body is replaced.
  Ref<Body> addBody(const Ref<DisplayObject>& obj, const BodyOptions& options = {});
  // Take the object's body out of the world; harmless when it has none.
  void removeBody(DisplayObject& obj);

  Ref<TouchJoint> newTouchJoint(const DisplayObject& obj, double x, double y);
  // Anchored at (x, y) in content coordinates; rotation limits switched off until set.
  Ref<PivotJoint> newPivotJoint(const DisplayObject& a, const DisplayObject& b, double x, double y);

  // One step of 1/60 s: bodies follow their objects, Box2D steps, dynamic bodies write back,
  // collision events are delivered. Does nothing unless running.
  void step();

  size_t bodyCount() const { return bodies_.size(); }
  // Pairs of bodies touching now (tests).
  size_t touchingPairs() const { return touching_.size(); }
  long stepCount() const { return steps_; }  // since the world was made

 private:
  friend class Body;
  friend class Joint;
  friend class TouchJoint;
  class Contacts;
  class Goodbyes;
  struct Pending {
    bool began;
    WeakRef<Body> a, b;
    uint64_t seq;  // the order Box2D found them
  };

  void syncFromObjects();
  void writeBack();
  void deliver();
  void destroyBody(Body& body);
  void flushRemovals();
  b2Body* ground();

  b2World* world_ = nullptr;
  b2Body* ground_ = nullptr;
  Contacts* contacts_ = nullptr;
  Goodbyes* goodbyes_ = nullptr;
  // A stopped world emptied of its bodies, kept with the room its allocators grew to for the
  // next start (every game scene instance starts one): starting again allocates nothing.
  // What Box2D numbers inside it differs from a new world's; nothing outside depends on that,
  // since contacts are delivered in the order of the bodies' own ids.
  b2World* spareWorld_ = nullptr;
  Point gravity_{0, 9.8};
  bool paused_ = false;
  bool suspended_ = false;
  bool silentEnds_ = false;
  long steps_ = 0;
  uint64_t nextId_ = 1;
  std::vector<Body*> bodies_;  // in creation order
  std::vector<Pending> pending_, delivering_;  // their room is kept from step to step
  uint64_t pendingSeq_ = 0;
  // Fixture pairs touching, by body pair: a short flat list, so contacts allocate nothing.
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, int>> touching_;
  std::vector<Body*> removals_;
  std::vector<Joint*> joints_;
};

// The app's one world.
PhysicsWorld& physics();

}  // namespace eng
