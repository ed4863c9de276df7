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

#include <nlohmann/json.hpp>

#include "engine/EventLog.h"
#include "engine/Physics.h"
#include "engine/Stage.h"
#include "engine/System.h"
#include "game/helpers/FigurePose.h"
#include "game/helpers/SpineHelper.h"

using namespace figurepose;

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

  auto& skeleton = actor_.runtime.skeleton;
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
  const auto& skeleton = actor_.runtime.skeleton;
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

// ---- joints ------------------------------------------------------------------------------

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
  auto& skeleton = actor_.runtime.skeleton;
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
