#pragma once
// The skeleton actor's extras, kept apart from the actor as a runtime keeps bounds apart from
// the skeleton: bounding-box outlines that follow their bones, dragging them, physics bodies
// and pivot joints on them, and the limp figure whose bones follow those bodies. An actor
// makes its extras the first time they are asked for (SpineHelper::extras()).
//
// An outline follows its box's bone while the animation plays; outlines made while
// dragEnabled is true can be dragged; outlines with bodies, linked by createJoint, make a
// stopped figure go limp (playPhysics) until playAnimation. Bodies need a started physics
// world.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Physics.h"
#include "engine/Shapes.h"
#include "engine/Time.h"
#include "skeleton/Skeleton.h"

class SpineHelper;

// A bounding-box outline: a practically invisible polygon that follows the bone of one of
// the skeleton's bounding boxes, and can be dragged or carry a physics body. `name` holds
// the bone's name too.
class Outline : public eng::Polygon {
 public:
  std::string boundingBox;  // the bounding-box attachment
  std::string boneName;     // the bone it follows
  skel::Bone* bbBone = nullptr;  // that bone; valid while its actor lives
  std::string slotName;     // the slot holding the box
  // The physics settings, when it has a body (bodyType stays empty without one).
  double density = 0, friction = 0, bounce = 0;
  bool isSensor = false;
  std::string bodyType;
  // Drag state: position at touch start, touch focus held, touch joint of a physics drag.
  double oldX = 0, oldY = 0;
  bool hasFocus = false;
  eng::Ref<eng::TouchJoint> tempJoint;
  bool frozeFrameStep = false;  // a plain drag unsubscribed the figure's frame step
};

class FigureExtras {
 public:
  // drawBoundingBox's options: which box, the outline's anchor, and its physics body.
  struct BoundingBoxOptions {
    std::optional<std::string> bone;
    std::optional<std::string> slot;
    std::optional<std::string> boundingBox;
    double anchorX = 0.5, anchorY = 0.5;
    bool hasBody = false;
    double density = 0.3, friction = 0.3, bounce = 0.2;
    bool isSensor = false;
    std::string bodyType = "dynamic";  // "dynamic" or "static" ("kinematic" acts as static)
  };

  explicit FigureExtras(SpineHelper& actor) : actor_(actor) {}
  FigureExtras(const FigureExtras&) = delete;
  FigureExtras& operator=(const FigureExtras&) = delete;

  eng::Ref<Outline> drawBoundingBox(const BoundingBoxOptions& options);
  void playPhysics();
  void createJoint(const std::optional<std::string>& parentBone, const std::optional<std::string>& childBone,
                   double lowerLimit = -270, double upperLimit = 270);
  void hideBone(const std::optional<std::string>& slot, const std::optional<std::string>& boundingBox = std::nullopt);
  void identifyBoundingBoxes();
  // The outlines in imgBoxes order.
  std::vector<eng::Ref<Outline>> outlines() const;
  // Outlines follow their bones (the actor's frame step calls it while isPolygonPresent).
  void placeBoundingBoxes();
  // The figure plays again: no limp step, no drag.
  void stopPhysics();

  bool dragEnabled = false;
  bool playAnimationAfterDrag = true;
  eng::Ref<eng::Group> imgBoxes = eng::Group::create("imgBoxes");
  bool isPolygonPresent = false;
  bool physicsIsPlaying = false;
  bool physicsEnabled = false;
  eng::Subscription physicsEF;
  std::vector<eng::Ref<eng::PivotJoint>> boneJoints;  // made by createJoint, kept for the figure's life

 private:
  bool plainDrag(Outline& outline, const eng::TouchEvent& e);
  bool physicsDrag(Outline& outline, const eng::TouchEvent& e);
  void physicsStep();

  SpineHelper& actor_;
  eng::Scope scope_;  // owns the limp step
  // Outline touch handlers hold it weakly, so they do nothing once the actor is gone.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};
