// The skeleton actor's bounding-box outlines: placing them on their bones, dragging them,
// giving them physics bodies and pivot joints, and the limp figure whose bones follow those
// bodies.
//
// Two spaces meet here. Skeleton space has y up and counter-clockwise angles; the outlines
// live in the space of the figure group's parent, with y down and clockwise angles. A bone
// at world (wx, wy) has its outline at (group x + wx, group y - wy). An outline's angle is
// the bone's angle within the figure before the figure's mirroring, negated unless exactly
// one axis is mirrored (the outline's vertices carry the mirroring themselves).
//
// Going back (drag and limp), the outline's position is taken into the bone's parent space
// through the inverse of the parent's world transform; a root bone's parent is the figure's
// own frame (its origin and mirroring). The bone then gets the local rotation that gives it
// the outline's angle, so a bone whose parent is turned keeps the angle its outline shows
// instead of adding the parent's turn to it.
#include "game/helpers/FigureExtras.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/EventLog.h"
#include "engine/Physics.h"
#include "engine/Stage.h"
#include "engine/System.h"
#include "game/helpers/SpineHelper.h"

namespace {

constexpr double kRadToDeg = 180.0 / M_PI;

// A number as the console shows it: whole numbers without a fraction.
std::string number(double v) {
  char buf[32];
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", v);
  else std::snprintf(buf, sizeof buf, "%.14g", v);
  return buf;
}

double wrap(double deg) {
  deg = std::fmod(deg, 360.0);
  if (deg > 180) deg -= 360;
  if (deg <= -180) deg += 360;
  return deg;
}

// The bone's angle within the figure, before the figure's mirroring (degrees, skeleton
// space). Undoing the mirror on the world matrix leaves the rotation the bones build up.
double figureAngle(const skel::Skeleton& s, const skel::Bone& b) {
  return std::atan2(double(b.c) * s.scaleY(), double(b.a) * s.scaleX()) * kRadToDeg;
}

// Where a bone goes to match its outline: local position and the figure angle to reach.
struct BoneTarget {
  float x = 0, y = 0;
  double angle = 0;
};

BoneTarget targetOf(const SpineHelper& actor, const Outline& o) {
  const skel::Skeleton& s = *actor.skeleton;
  const eng::Group& g = *actor.returnSkeleton();
  const float px = float(o.x - g.x), py = float(-(o.y - g.y));
  const double r = o.rotation - g.rotation;
  BoneTarget t;
  t.angle = s.flipX == s.flipY ? -r : r;
  const skel::Bone& bone = *o.bbBone;
  if (bone.parent) {
    bone.parent->worldToLocal(px, py, t.x, t.y);
  } else {
    // The root's parent is the figure's own frame: its origin and its mirroring.
    t.x = (px - s.x) * s.scaleX();
    t.y = (py - s.y) * s.scaleY();
  }
  return t;
}

// Sets the bone's local position, and the local rotation that gives it the target angle
// under its parent's current world transform.
void poseBone(skel::Skeleton& s, skel::Bone& bone, const BoneTarget& t) {
  bone.x = t.x;
  bone.y = t.y;
  bone.rotation = float(t.angle);
  // Exact in one pass for a parent that only turns and scales evenly; a second pass takes
  // up what uneven scale or shear leaves.
  for (int pass = 0; pass < 2; ++pass) {
    bone.updateWorldTransform(s);
    const double off = wrap(t.angle - figureAngle(s, bone));
    if (std::fabs(off) < 1e-4) break;
    bone.rotation = float(bone.rotation + off);
  }
}

eng::BodyType bodyTypeOf(const std::string& type) {
  if (type == "static" || type == "kinematic") return eng::BodyType::Static;
  if (type != "dynamic") eng::console("SpineHelper: body type \"" + type + "\" is unknown, the body is dynamic");
  return eng::BodyType::Dynamic;
}

}  // namespace

// ---- outlines ------------------------------------------------------------------------------

std::vector<eng::Ref<Outline>> FigureExtras::outlines() const {
  std::vector<eng::Ref<Outline>> out;
  if (!imgBoxes) return out;
  for (const auto& c : imgBoxes->children())
    if (auto o = std::dynamic_pointer_cast<Outline>(c)) out.push_back(std::move(o));
  return out;
}

eng::Ref<Outline> FigureExtras::drawBoundingBox(const BoundingBoxOptions& opt) {
  isPolygonPresent = true;

  auto& skeleton = actor_.skeleton;
  skel::Bone* bone = skeleton && opt.bone ? skeleton->findBone(*opt.bone) : nullptr;
  skel::Slot* slot = skeleton && opt.slot ? skeleton->findSlot(*opt.slot) : nullptr;
  const skel::BoundingBoxAttachment* box =
      slot && opt.boundingBox ? skeleton->boundingBox(*opt.slot, *opt.boundingBox) : nullptr;
  if (!bone || !slot || !box) {
    eng::showAlert("Spine Helper", "Please provide a valid bone, slot or bounding box name", {"OK"});
    return nullptr;
  }

  // The box's vertices in screen orientation; the attachment itself is left as read.
  std::vector<eng::Point> points;
  points.reserve(box->vertexCount());
  for (int i = 0; i < box->vertexCount(); ++i) {
    double vx = box->vertices[2 * i], vy = box->vertices[2 * i + 1];
    points.push_back({actor_.flipX ? -vx : vx, actor_.flipY ? vy : -vy});
  }
  auto outline = std::make_shared<Outline>();
  outline->setVertices(std::move(points));
  outline->anchorX = opt.anchorX;
  outline->anchorY = opt.anchorY;
  const eng::Group& g = *actor_.returnSkeleton();
  outline->x = g.x + bone->worldX;
  outline->y = g.y - bone->worldY;
  const double angle = figureAngle(*skeleton, *bone);
  outline->rotation = actor_.flipX == actor_.flipY ? -angle : angle;

  outline->boundingBox = *opt.boundingBox;
  outline->boneName = *opt.bone;
  outline->name = *opt.bone;
  outline->bbBone = bone;
  outline->slotName = *opt.slot;

  outline->fill = eng::Color{0, 1, 1, 1};
  outline->strokeColor = eng::Color{1, 0, 0, 1};
  outline->strokeWidth = 1;
  outline->alpha = 0.01;

  // The outlines share the figure's parent, so they stay over the figure wherever that
  // group is placed; the first outline puts them there.
  if (!imgBoxes) imgBoxes = eng::Group::create("imgBoxes");
  if (!imgBoxes->isInTree()) {
    if (g.parent()) g.parent()->insert(imgBoxes);
    else eng::stage().insert(imgBoxes);
  }
  imgBoxes->insert(outline);  // before the body, which starts where the outline is

  if (opt.hasBody) {
    physicsEnabled = true;
    outline->density = opt.density;
    outline->friction = opt.friction;
    outline->bounce = opt.bounce;
    outline->isSensor = opt.isSensor;
    outline->bodyType = opt.bodyType;
    eng::BodyOptions body;
    body.type = bodyTypeOf(opt.bodyType);
    body.density = opt.density;
    body.friction = opt.friction;
    body.bounce = opt.bounce;
    body.isSensor = opt.isSensor;
    eng::physics().addBody(outline, body);
  }

  if (dragEnabled) {
    std::weak_ptr<char> alive = alive_;
    if (physicsEnabled && outline->bodyType == "dynamic") {
      outline->onTouch([this, alive](eng::TouchEvent& e) {
        return !alive.expired() && physicsDrag(static_cast<Outline&>(*e.target), e);
      });
    } else if (!physicsEnabled || outline->bodyType == "static") {
      eng::console("Non-Physics drag enabled");
      outline->onTouch([this, alive](eng::TouchEvent& e) {
        return !alive.expired() && plainDrag(static_cast<Outline&>(*e.target), e);
      });
    }
  }

  imgBoxes->toFront();
  return outline;
}

void FigureExtras::placeBoundingBoxes() {
  const auto& skeleton = actor_.skeleton;
  if (!skeleton || !actor_.returnSkeleton()) return;
  const eng::Group& g = *actor_.returnSkeleton();
  const bool sameFlip = actor_.flipX == actor_.flipY;
  for (const auto& o : outlines()) {
    if (!o->bbBone) continue;
    const skel::Bone& b = *o->bbBone;
    o->x = g.x + b.worldX;
    o->y = g.y - b.worldY;
    const double angle = figureAngle(*skeleton, b);
    o->rotation = sameFlip ? -angle : angle;
    // The animation carries the body: it must not gather speed from the world meanwhile,
    // or the figure would be flung the moment it goes limp.
    if (eng::Body* body = eng::Body::of(*o); body && body->type() == eng::BodyType::Dynamic && body->isAttached())
      body->setLinearVelocity(0, 0);
  }
}

void FigureExtras::stopPhysics() {
  physicsIsPlaying = false;
  dragEnabled = false;
  if (physicsEF) {
    physicsEF.cancel();
    physicsEF = {};
  }
}

// ---- drag ----------------------------------------------------------------------------------

bool FigureExtras::plainDrag(Outline& o, const eng::TouchEvent& e) {
  auto& skeleton = actor_.skeleton;
  if (!skeleton || !o.bbBone) return false;
  const BoneTarget target = targetOf(actor_, o);  // from where the outline is before this event
  switch (e.phase) {
    case eng::TouchPhase::Began:
      o.oldX = o.x;
      o.oldY = o.y;
      eng::stage().setFocus(&o, e.id);
      o.hasFocus = true;
      // The figure freezes under the finger; the animation keeps its time.
      o.frozeFrameStep = actor_.frameStep.active();
      if (o.frozeFrameStep) actor_.frameStep.cancel();
      break;
    case eng::TouchPhase::Moved:
      if (!o.hasFocus) break;
      o.x = e.x - e.xStart + o.oldX;
      o.y = e.y - e.yStart + o.oldY;
      poseBone(*skeleton, *o.bbBone, target);
      skeleton->updateWorldTransform();
      break;
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
      if (!o.hasFocus) break;
      eng::stage().setFocus(nullptr, e.id);
      o.hasFocus = false;
      if (playAnimationAfterDrag) {
        actor_.playAnimation();
      } else {
        actor_.stopAnimation();
        // Stopping a figure that was playing when the drag began makes it limp, as
        // stopAnimation itself would have done had the frame step still been running.
        if (o.frozeFrameStep && physicsEnabled && !physicsIsPlaying) playPhysics();
      }
      o.frozeFrameStep = false;
      break;
  }
  return true;
}

bool FigureExtras::physicsDrag(Outline& o, const eng::TouchEvent& e) {
  auto& skeleton = actor_.skeleton;
  if (!skeleton || !o.bbBone) return false;
  const BoneTarget target = targetOf(actor_, o);
  switch (e.phase) {
    case eng::TouchPhase::Began:
      o.oldX = o.x;
      o.oldY = o.y;
      eng::stage().setFocus(&o, e.id);
      o.hasFocus = true;
      actor_.stopAnimation();  // goes limp: physicsEnabled is true for an outline with this handler
      if (o.tempJoint) o.tempJoint->removeSelf();
      o.tempJoint = eng::physics().newTouchJoint(o, e.x, e.y);
      if (o.tempJoint) eng::console("joint created at\t" + number(e.x) + "\t" + number(e.y));
      break;
    case eng::TouchPhase::Moved:
      if (!o.hasFocus) break;
      if (o.tempJoint) {
        o.tempJoint->setTarget(e.x, e.y);
        o.tempJoint->setMaxForce(10000);
        o.tempJoint->setFrequency(50);
        o.tempJoint->setDampingRatio(0);
      }
      poseBone(*skeleton, *o.bbBone, target);
      skeleton->updateWorldTransform();
      break;
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
      if (!o.hasFocus) break;
      eng::stage().setFocus(nullptr, e.id);
      o.hasFocus = false;
      if (o.tempJoint) {
        o.tempJoint->removeSelf();
        o.tempJoint = nullptr;
      }
      if (playAnimationAfterDrag) actor_.playAnimation();
      else actor_.stopAnimation();
      break;
  }
  return true;
}

// ---- limp physics --------------------------------------------------------------------------

void FigureExtras::playPhysics() {
  eng::console("Because Physics is Enabled, now playPhysics() is running");
  physicsIsPlaying = true;
  actor_.animationIsPlaying = false;
  physicsEF.cancel();  // never two physics steps at once
  physicsEF = eng::frames.subscribe([this](const eng::FrameEvent&) { physicsStep(); }, &scope_);
}

// Every bone with an outline goes where its outline is, in imgBoxes order, parents' world
// transforms brought up to date after each one so that a child reads where its parent went.
void FigureExtras::physicsStep() {
  auto& skeleton = actor_.skeleton;
  if (!skeleton || !actor_.returnSkeleton()) return;
  for (const auto& o : outlines()) {
    if (!o->bbBone) continue;
    poseBone(*skeleton, *o->bbBone, targetOf(actor_, *o));
    skeleton->updateWorldTransform();
  }
}

void FigureExtras::createJoint(const std::optional<std::string>& parentBone, const std::optional<std::string>& childBone,
                              double lowerLimit, double upperLimit) {
  static const char* kInvalid = "Child or Parent Bone Name: is not valid. Please provide a valid bone name";
  if (!parentBone || !childBone) {
    spineHelperAlert(kInvalid);
    return;
  }
  eng::Ref<Outline> parent, child;
  for (const auto& o : outlines()) {
    if (!parent && o->name == *parentBone) {
      parent = o;
      eng::console("Parent boneName exists");
    }
    if (!child && o->name == *childBone) {
      child = o;
      eng::console("Child boneName exists");
    }
  }
  if (!parent || !child) {
    spineHelperAlert(kInvalid);
    return;
  }
  const eng::Point at = child->parent() ? child->parent()->worldTransform().apply({child->x, child->y})
                                        : eng::Point{child->x, child->y};
  auto joint = eng::physics().newPivotJoint(*parent, *child, at.x, at.y);
  if (!joint) {
    eng::console("SpineHelper: no joint between " + *parentBone + " and " + *childBone +
                 ": both outlines need their own physics bodies");
    return;
  }
  joint->setRotationLimits(lowerLimit, upperLimit);
  joint->setLimitEnabled(true);
  boneJoints.push_back(std::move(joint));
}

// ---- hiding and listing --------------------------------------------------------------------

void FigureExtras::hideBone(const std::optional<std::string>& slotName, const std::optional<std::string>& boundingBox) {
  auto& skeleton = actor_.skeleton;
  skel::Slot* slot = skeleton && slotName ? skeleton->findSlot(*slotName) : nullptr;
  if (!slot) {
    spineHelperAlert("Slot Name: is not valid. Please provide a valid slot name");
    return;
  }
  skel::Skeleton::setSlotAttachment(*slot, nullptr);

  const auto all = outlines();
  if (!boundingBox || all.empty()) return;
  eng::Ref<Outline> found;
  for (const auto& o : all)
    if (o->boundingBox == *boundingBox) {
      found = o;
      break;
    }
  if (!found) {
    spineHelperAlert("BoundingBox Name: is not valid. Please provide a BoundingBox name");
    return;
  }
  eng::console("boundingBox Slot exists");
  if (physicsEnabled) eng::physics().removeBody(*found);
}

void FigureExtras::identifyBoundingBoxes() {
  if (!imgBoxes) return;
  nlohmann::json dump;
  imgBoxes->dump(dump);
  eng::console(dump.dump());
  for (size_t i = 0; i < imgBoxes->numChildren(); ++i)
    if (auto* o = dynamic_cast<Outline*>(imgBoxes->child(i).get()))
      eng::console("BoundingBox Name: " + o->name + "\t=> YourInstance.imgBoxes[" + std::to_string(i + 1) + "]");
}
