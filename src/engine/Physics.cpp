#include "engine/Physics.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <memory>
#include <tuple>

#include <box2d/box2d.h>
#include <nlohmann/json.hpp>

#include "engine/EventLog.h"
#include "engine/Pool.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace eng {

namespace {

constexpr double kPpm = PhysicsWorld::kPixelsPerMetre;
constexpr double kDeg = M_PI / 180.0;

b2Vec2 toMetres(double x, double y) { return b2Vec2(float(x / kPpm), float(y / kPpm)); }

struct Pose {
  double x, y, angle;  // content units, radians
};

Pose worldPose(const DisplayObject& obj) {
  Affine w = obj.worldTransform();
  return {w.tx, w.ty, std::atan2(w.b, w.a)};
}

bool samePose(const Pose& p, double x, double y, double angle) {
  return std::abs(p.x - x) < 1e-6 && std::abs(p.y - y) < 1e-6 && std::abs(p.angle - angle) < 1e-9;
}

Body* bodyOf(b2Fixture* f) { return reinterpret_cast<Body*>(f->GetBody()->GetUserData().pointer); }

// The convex hull of the points, counter-clockwise in Box2D's sense, points closer than Box2D
// can tell apart merged. `p` is sorted in place; the result goes to `out`.
void hull(std::vector<b2Vec2>& p, std::vector<b2Vec2>& out) {
  std::sort(p.begin(), p.end(), [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](const b2Vec2& o, const b2Vec2& a, const b2Vec2& b) {
    return double(a.x - o.x) * (b.y - o.y) - double(a.y - o.y) * (b.x - o.x);
  };
  static std::vector<b2Vec2> h;
  h.assign(2 * p.size(), b2Vec2{});
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  h.resize(k > 1 ? k - 1 : k);
  out.clear();
  for (const b2Vec2& v : h)
    if (out.empty() || b2DistanceSquared(out.back(), v) > 0.01f * 0.01f) out.push_back(v);
  if (out.size() > 1 && b2DistanceSquared(out.front(), out.back()) <= 0.01f * 0.01f) out.pop_back();
}

double area(const b2Vec2* v, size_t n) {
  double a = 0;
  for (size_t i = 0; i < n; ++i) {
    const b2Vec2& p = v[i];
    const b2Vec2& q = v[(i + 1) % n];
    a += double(p.x) * q.y - double(q.x) * p.y;
  }
  return std::abs(a) / 2;
}

// The shapes of one body, reused from body to body (Box2D copies a shape into its fixture).
struct Shapes {
  bool isCircle = false;
  b2CircleShape circle;
  std::vector<b2PolygonShape> polygons;
};

// The object's shape in body coordinates (metres, unrotated), scaled as the object is now:
// a circle for a circle, otherwise the convex hull of its outline, cut into pieces of at
// most eight vertices as Box2D needs. A shape without extent becomes a tiny box.
const Shapes& shapesOf(const DisplayObject& obj) {
  static Shapes shapes;
  static std::vector<Point> pts;
  static std::vector<b2Vec2> local, h;
  shapes.isCircle = false;
  shapes.polygons.clear();
  Affine w = obj.worldTransform();
  if (obj.type() == "circle") {
    double sx = std::hypot(w.a, w.b), sy = std::hypot(w.c, w.d);
    shapes.isCircle = true;
    shapes.circle = b2CircleShape();
    shapes.circle.m_radius = float(std::max(0.5, obj.width / 2 * std::max(sx, sy)) / kPpm);
    return shapes;
  }
  double angle = std::atan2(w.b, w.a), cs = std::cos(-angle), sn = std::sin(-angle);
  obj.outlineInto(pts);
  if (pts.size() < 3) {
    Bounds b = obj.localBounds();
    pts.clear();
    if (!b.empty()) {
      pts.push_back({b.xMin, b.yMin});
      pts.push_back({b.xMax, b.yMin});
      pts.push_back({b.xMax, b.yMax});
      pts.push_back({b.xMin, b.yMax});
    }
  }
  local.clear();
  Bounds box;
  for (Point p : pts) {
    double vx = w.a * p.x + w.c * p.y, vy = w.b * p.x + w.d * p.y;  // linear part only
    Point q{cs * vx - sn * vy, sn * vx + cs * vy};
    box.add(q);
    local.push_back(toMetres(q.x, q.y));
  }
  h.clear();
  if (local.size() >= 3) hull(local, h);
  if (h.size() >= 3 && area(h.data(), h.size()) > 1e-4) {
    // A fan from the first vertex: pieces share edges, each convex with up to eight vertices.
    for (size_t first = 1; first + 1 < h.size(); first += b2_maxPolygonVertices - 2) {
      b2Vec2 piece[b2_maxPolygonVertices];
      size_t n = 0;
      piece[n++] = h[0];
      for (size_t i = first; i < h.size() && n < b2_maxPolygonVertices; ++i) piece[n++] = h[i];
      if (n < 3 || area(piece, n) < 1e-6) continue;
      shapes.polygons.emplace_back();
      shapes.polygons.back().Set(piece, int(n));
    }
    if (!shapes.polygons.empty()) return shapes;
  }
  double hw = 0.25, hh = 0.25, cx = 0, cy = 0;  // half a pixel when there is no extent
  if (!box.empty()) {
    hw = std::max(0.25, (box.xMax - box.xMin) / 2);
    hh = std::max(0.25, (box.yMax - box.yMin) / 2);
    cx = (box.xMin + box.xMax) / 2;
    cy = (box.yMin + box.yMax) / 2;
  }
  shapes.polygons.emplace_back();
  shapes.polygons.back().SetAsBox(float(hw / kPpm), float(hh / kPpm), toMetres(cx, cy), 0);
  return shapes;
}


// Box2D pads every polygon with a skin of b2_polygonRadius (0.3 px at our scale) and counts
// shapes closer than a hair as touching, so two boxes would overlap while still up to 0.6 px
// apart. Sensors and static bodies (the game's hero body, fists and shock waves, which only
// ever meet sensors) answer "do these rectangles overlap?" exactly: no skin, and drawn in by
// a hundredth of a pixel, so boxes that merely touch do not overlap and any real overlap does.
// Dynamic solid bodies keep their skin, which keeps their collisions stable.
void exactOverlap(b2Shape& shape) {
  if (shape.GetType() != b2Shape::e_polygon) return;
  auto& poly = static_cast<b2PolygonShape&>(shape);
  poly.m_radius = 0;
  const float inset = float(0.01 / kPpm);
  for (int i = 0; i < poly.m_count; ++i) {
    b2Vec2 d = poly.m_vertices[i] - poly.m_centroid;
    float len = d.Length();
    if (len > 2 * inset) poly.m_vertices[i] -= (inset / len) * d;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Box2D callbacks: contacts are only queued here; no game code runs inside the step.

class PhysicsWorld::Contacts : public b2ContactListener {
 public:
  explicit Contacts(PhysicsWorld& w) : world_(w) {}
  void BeginContact(b2Contact* c) override { queue(c, true); }
  void EndContact(b2Contact* c) override { queue(c, false); }

 private:
  // A body made of several pieces touches another through several fixture pairs; the pair of
  // bodies begins with the first and ends with the last.
  void queue(b2Contact* c, bool began) {
    Body* a = bodyOf(c->GetFixtureA());
    Body* b = bodyOf(c->GetFixtureB());
    if (!a || !b || a == b) return;
    if (b->id_ < a->id_) std::swap(a, b);
    auto key = std::pair(a->id_, b->id_);
    auto& touching = world_.touching_;
    auto it = std::find_if(touching.begin(), touching.end(), [&](auto& e) { return e.first == key; });
    if (it == touching.end()) it = touching.insert(touching.end(), {key, 0});
    int n = it->second += began ? 1 : -1;
    bool report = began ? n == 1 : n == 0;
    if (n <= 0) touching.erase(it);
    if (!report || world_.silentEnds_ || a->removed_ || b->removed_) return;
    world_.pending_.push_back({began, a->weak_from_this(), b->weak_from_this(), world_.pendingSeq_++});
  }
  PhysicsWorld& world_;
};

class PhysicsWorld::Goodbyes : public b2DestructionListener {
 public:
  explicit Goodbyes(PhysicsWorld& w) : world_(w) {}
  void SayGoodbye(b2Joint* joint) override {
    auto* j = reinterpret_cast<Joint*>(joint->GetUserData().pointer);
    if (!j) return;
    j->joint_ = nullptr;
    std::erase(world_.joints_, j);
  }
  void SayGoodbye(b2Fixture*) override {}

 private:
  PhysicsWorld& world_;
};

// ---------------------------------------------------------------------------------------------
// Body

Body::~Body() { detach(); }

Body* Body::of(const DisplayObject& obj) { return dynamic_cast<Body*>(obj.body().get()); }

void Body::detach() {
  if (removed_) return;
  removed_ = true;
  if (world_) world_->destroyBody(*this);
}

void Body::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (body_ && !removed_) {
    if (world_->world_->IsLocked()) return;  // never happens: no game code runs in a step
    if (active && !objectRef_.expired()) {
      // Come back where the object is now, so the overlap found is the current one.
      Pose p = worldPose(*object_);
      body_->SetTransform(toMetres(p.x, p.y), float(p.angle));
      lastX_ = p.x, lastY_ = p.y, lastAngle_ = p.angle;
    }
    body_->SetEnabled(active);
  }
}

void Body::setLinearVelocity(double vx, double vy) {
  if (body_) body_->SetLinearVelocity(toMetres(vx, vy));
}

Point Body::linearVelocity() const {
  if (!body_) return {};
  b2Vec2 v = body_->GetLinearVelocity();
  return {v.x * kPpm, v.y * kPpm};
}

void Body::dump(nlohmann::json& out) const {
  out["type"] = options_.type == BodyType::Static ? "static" : "dynamic";
  out["isSensor"] = options_.isSensor;
  out["active"] = active_;
  out["attached"] = isAttached();
}

// ---------------------------------------------------------------------------------------------
// Joints

Joint::~Joint() { removeSelf(); }

void Joint::removeSelf() {
  if (!joint_ || !world_ || !world_->world_) return;
  b2Joint* j = joint_;
  joint_ = nullptr;
  std::erase(world_->joints_, this);
  world_->world_->DestroyJoint(j);
}

void TouchJoint::setTarget(double x, double y) {
  if (joint_) static_cast<b2MouseJoint*>(joint_)->SetTarget(toMetres(x, y));
}

Point TouchJoint::target() const {
  if (!joint_) return {};
  b2Vec2 t = static_cast<b2MouseJoint*>(joint_)->GetTarget();
  return {t.x * kPpm, t.y * kPpm};
}

void TouchJoint::setMaxForce(double f) {
  maxForce_ = f;
  if (joint_) static_cast<b2MouseJoint*>(joint_)->SetMaxForce(float(f));
}

void TouchJoint::setFrequency(double hz) {
  frequency_ = hz;
  applySpring();
}

void TouchJoint::setDampingRatio(double ratio) {
  dampingRatio_ = ratio;
  applySpring();
}

void TouchJoint::applySpring() {
  if (!joint_) return;
  float stiffness = 0, damping = 0;
  b2LinearStiffness(stiffness, damping, float(frequency_), float(dampingRatio_), joint_->GetBodyA(),
                    joint_->GetBodyB());
  auto* m = static_cast<b2MouseJoint*>(joint_);
  m->SetStiffness(stiffness);
  m->SetDamping(damping);
}

void PivotJoint::setRotationLimits(double lowerDeg, double upperDeg) {
  if (!joint_) return;
  if (upperDeg < lowerDeg) std::swap(lowerDeg, upperDeg);
  auto* r = static_cast<b2RevoluteJoint*>(joint_);
  r->SetLimits(float(lowerDeg * kDeg), float(upperDeg * kDeg));
  r->EnableLimit(true);
}

void PivotJoint::setLimitEnabled(bool on) {
  if (joint_) static_cast<b2RevoluteJoint*>(joint_)->EnableLimit(on);
}

bool PivotJoint::isLimitEnabled() const {
  return joint_ && static_cast<b2RevoluteJoint*>(joint_)->IsLimitEnabled();
}

double PivotJoint::lowerLimit() const {
  return joint_ ? static_cast<b2RevoluteJoint*>(joint_)->GetLowerLimit() / kDeg : 0;
}

double PivotJoint::upperLimit() const {
  return joint_ ? static_cast<b2RevoluteJoint*>(joint_)->GetUpperLimit() / kDeg : 0;
}

double PivotJoint::angle() const {
  return joint_ ? static_cast<b2RevoluteJoint*>(joint_)->GetJointAngle() / kDeg : 0;
}

// ---------------------------------------------------------------------------------------------
// The world

PhysicsWorld::PhysicsWorld() = default;

PhysicsWorld::~PhysicsWorld() {
  stop();
  delete spareWorld_;
  delete contacts_;
  delete goodbyes_;
}

PhysicsWorld& physics() {
  // The event log is made first so that it outlives the world, whose teardown at exit logs.
  (void)events();
  static PhysicsWorld world;
  return world;
}

void PhysicsWorld::start() {
  paused_ = false;
  if (world_) return;
  steps_ = 0;
  if (spareWorld_) {
    world_ = std::exchange(spareWorld_, nullptr);
    world_->SetGravity(b2Vec2(float(gravity_.x), float(gravity_.y)));
  } else {
    world_ = new b2World(b2Vec2(float(gravity_.x), float(gravity_.y)));
  }
  if (!contacts_) contacts_ = new Contacts(*this);
  if (!goodbyes_) goodbyes_ = new Goodbyes(*this);
  world_->SetContactListener(contacts_);
  world_->SetDestructionListener(goodbyes_);
  world_->SetAllowSleeping(false);
  events().emit("physics", {{"action", "start"}});
}

void PhysicsWorld::pause() {
  if (!world_ || paused_) return;
  paused_ = true;
  events().emit("physics", {{"action", "pause"}});
}

void PhysicsWorld::resume() {
  if (!world_ || !paused_) return;
  paused_ = false;
  events().emit("physics", {{"action", "resume"}});
}

void PhysicsWorld::stop() {
  if (!world_) return;
  for (Joint* j : joints_) j->joint_ = nullptr;
  joints_.clear();
  for (Body* b : bodies_) {
    b->body_ = nullptr;
    b->removed_ = true;
    b->world_ = nullptr;
  }
  bodies_.clear();
  pending_.clear();
  removals_.clear();
  touching_.clear();
  world_->SetContactListener(nullptr);
  world_->SetDestructionListener(nullptr);
  // Emptied (without a word to the listeners, as a deleted world says none) and kept for the
  // next start; a second stopped world is deleted.
  for (b2Body* b = world_->GetBodyList(); b;) {
    b2Body* next = b->GetNext();
    world_->DestroyBody(b);
    b = next;
  }
  if (spareWorld_) delete world_;
  else spareWorld_ = world_;
  world_ = nullptr;
  ground_ = nullptr;
  paused_ = false;
  events().emit("physics", {{"action", "stop"}});
}

void PhysicsWorld::setGravity(double gx, double gy) {
  gravity_ = {gx, gy};
  if (world_) world_->SetGravity(b2Vec2(float(gx), float(gy)));
}

Ref<Body> PhysicsWorld::addBody(const Ref<DisplayObject>& obj, const BodyOptions& options) {
  if (!obj) return nullptr;
  if (!world_) {
    console("physics: addBody needs a started world");
    return nullptr;
  }
  if (obj->body()) obj->body()->detach();

  Ref<Body> body = makePooled<Body>(Body::Token());
  body->world_ = this;
  body->object_ = obj.get();
  body->objectRef_ = obj;
  body->options_ = options;
  body->id_ = nextId_++;

  Pose p = worldPose(*obj);
  b2BodyDef def;
  def.type = options.type == BodyType::Static ? b2_staticBody : b2_dynamicBody;
  def.position = toMetres(p.x, p.y);
  def.angle = float(p.angle);
  def.allowSleep = false;
  def.awake = true;
  def.userData.pointer = reinterpret_cast<uintptr_t>(body.get());
  body->lastX_ = p.x, body->lastY_ = p.y, body->lastAngle_ = p.angle;

  body->body_ = world_->CreateBody(&def);
  auto addFixture = [&](b2Shape& shape) {
    if (options.isSensor || options.type == BodyType::Static) exactOverlap(shape);
    b2FixtureDef fix;
    fix.shape = &shape;
    fix.density = float(options.density);
    fix.friction = float(options.friction);
    fix.restitution = float(options.bounce);
    fix.isSensor = options.isSensor;
    body->body_->CreateFixture(&fix);
  };
  auto& shapes = const_cast<Shapes&>(shapesOf(*obj));
  if (shapes.isCircle) addFixture(shapes.circle);
  for (auto& poly : shapes.polygons) addFixture(poly);
  bodies_.push_back(body.get());
  obj->setBody(body);
  return body;
}

void PhysicsWorld::removeBody(DisplayObject& obj) {
  if (!obj.body()) return;
  Ref<BodyLink> keep = obj.body();
  obj.setBody(nullptr);
  keep->detach();
}

void PhysicsWorld::destroyBody(Body& body) {
  std::erase(bodies_, &body);
  if (!body.body_ || !world_) {
    body.body_ = nullptr;
    return;
  }
  if (world_->IsLocked()) {
    // Box2D is inside its step; the body goes once the step is over.
    removals_.push_back(&body);
    return;
  }
  b2Body* b = body.body_;
  body.body_ = nullptr;
  b->GetUserData().pointer = 0;
  silentEnds_ = true;  // a removed body takes part in nothing more, not even an "ended"
  world_->DestroyBody(b);
  silentEnds_ = false;
  // Its ends were not counted (its user data is gone): the pairs it was in go with it.
  std::erase_if(touching_, [id = body.id_](const auto& e) { return e.first.first == id || e.first.second == id; });
}

void PhysicsWorld::flushRemovals() {
  std::vector<Body*> list;
  list.swap(removals_);
  for (Body* b : list) destroyBody(*b);
}

b2Body* PhysicsWorld::ground() {
  if (!ground_ && world_) {
    b2BodyDef def;
    ground_ = world_->CreateBody(&def);
  }
  return ground_;
}

Ref<TouchJoint> PhysicsWorld::newTouchJoint(const DisplayObject& obj, double x, double y) {
  Body* body = Body::of(obj);
  if (!world_ || !body || !body->isAttached()) return nullptr;
  Ref<TouchJoint> j(new TouchJoint());
  b2MouseJointDef def;
  def.bodyA = ground();
  def.bodyB = body->body_;
  def.target = toMetres(x, y);
  def.maxForce = float(j->maxForce_);
  b2LinearStiffness(def.stiffness, def.damping, float(j->frequency_), float(j->dampingRatio_), def.bodyA,
                    def.bodyB);
  def.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Joint*>(j.get()));
  j->world_ = this;
  j->joint_ = world_->CreateJoint(&def);
  joints_.push_back(j.get());
  return j;
}

Ref<PivotJoint> PhysicsWorld::newPivotJoint(const DisplayObject& a, const DisplayObject& b, double x,
                                            double y) {
  Body* ba = Body::of(a);
  Body* bb = Body::of(b);
  if (!world_ || !ba || !bb || !ba->isAttached() || !bb->isAttached() || ba == bb) return nullptr;
  Ref<PivotJoint> j(new PivotJoint());
  b2RevoluteJointDef def;
  def.Initialize(ba->body_, bb->body_, toMetres(x, y));
  def.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Joint*>(j.get()));
  j->world_ = this;
  j->joint_ = world_->CreateJoint(&def);
  joints_.push_back(j.get());
  return j;
}

void PhysicsWorld::syncFromObjects() {
  // A body kept alive by a handle after its object is gone leaves the world.
  std::vector<Body*> orphans;
  for (Body* b : bodies_)
    if (b->objectRef_.expired()) orphans.push_back(b);
  for (Body* b : orphans) b->detach();

  for (Body* b : bodies_) {
    if (!b->body_ || !b->active_) continue;
    Pose p = worldPose(*b->object_);
    if (samePose(p, b->lastX_, b->lastY_, b->lastAngle_)) continue;
    b->body_->SetTransform(toMetres(p.x, p.y), float(p.angle));
    b->lastX_ = p.x, b->lastY_ = p.y, b->lastAngle_ = p.angle;
  }
}

void PhysicsWorld::writeBack() {
  for (Body* b : bodies_) {
    if (!b->body_ || !b->active_ || b->options_.type != BodyType::Dynamic) continue;
    b2Vec2 pos = b->body_->GetPosition();
    double x = pos.x * kPpm, y = pos.y * kPpm, angle = b->body_->GetAngle();
    // A body at rest keeps its object's exact position (no float round trip).
    if (std::abs(x - b->lastX_) < 1e-3 && std::abs(y - b->lastY_) < 1e-3 &&
        std::abs(angle - b->lastAngle_) < 1e-6)
      continue;
    DisplayObject& obj = *b->object_;
    Affine parent = obj.parent() ? obj.parent()->worldTransform() : Affine{};
    Point local = parent.inverse().apply({x, y});
    obj.x = local.x;
    obj.y = local.y;
    obj.rotation = (angle - std::atan2(parent.b, parent.a)) / kDeg;
    Pose now = worldPose(obj);
    b->lastX_ = now.x, b->lastY_ = now.y, b->lastAngle_ = now.angle;
  }
}

void PhysicsWorld::deliver() {
  auto& list = delivering_;
  list.clear();
  list.swap(pending_);
  // Pairs in creation order of their bodies; one pair's events keep the order Box2D found them.
  std::sort(list.begin(), list.end(), [](const Pending& p, const Pending& q) {
    auto a = p.a.lock(), b = p.b.lock(), c = q.a.lock(), d = q.b.lock();
    auto key = [](const Ref<Body>& x) { return x ? x->id_ : 0; };
    return std::tuple(key(a), key(b), p.seq) < std::tuple(key(c), key(d), q.seq);
  });
  for (const Pending& p : list) {
    for (int side = 0; side < 2; ++side) {
      Ref<Body> self = (side == 0 ? p.a : p.b).lock();
      Ref<Body> other = (side == 0 ? p.b : p.a).lock();
      if (!self || !other || self->removed_ || other->removed_) break;
      Ref<DisplayObject> target = self->objectRef_.lock();
      Ref<DisplayObject> otherObj = other->objectRef_.lock();
      if (!target || !otherObj) break;
      if (!target->collisionListener()) continue;
      CollisionEvent ev{p.began ? CollisionPhase::Began : CollisionPhase::Ended, target, otherObj};
      // Work a handler schedules belongs to the scene on screen, as for touches.
      Scene* sc = scenes().current();
      Scope::Use use(sc ? &sc->scope() : Scope::current());
      target->deliverCollision(ev);
    }
  }
}

void PhysicsWorld::step() {
  if (!isRunning()) return;
  syncFromObjects();
  world_->Step(float(kStepSeconds), 8, 3);
  flushRemovals();
  ++steps_;
  writeBack();
  deliver();
}

}  // namespace eng
