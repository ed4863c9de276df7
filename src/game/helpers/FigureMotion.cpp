// The figure's extras in motion: dragging outlines (plainly, or through a touch joint on a
// body) and the limp figure whose bones follow their outlines' bodies.
#include "game/helpers/FigureExtras.h"

#include <nlohmann/json.hpp>

#include "engine/EventLog.h"
#include "engine/Physics.h"
#include "engine/Stage.h"
#include "engine/System.h"
#include "game/helpers/FigurePose.h"
#include "game/helpers/SpineHelper.h"

using namespace figurepose;

// ---- drag ----------------------------------------------------------------------------------

namespace {

// A finger takes an outline: where it stood, and the touch's focus.
void grab(Outline& o, const eng::TouchEvent& e) {
  o.oldX = o.x;
  o.oldY = o.y;
  eng::stage().setFocus(&o, e.id);
  o.hasFocus = true;
}

// The finger lets go; false when the outline held no focus.
bool release(Outline& o, const eng::TouchEvent& e) {
  if (!o.hasFocus) return false;
  eng::stage().setFocus(nullptr, e.id);
  o.hasFocus = false;
  return true;
}

}  // namespace

bool FigureExtras::plainDrag(Outline& o, const eng::TouchEvent& e) {
  auto& skeleton = actor_.runtime.skeleton;
  if (!skeleton || !o.bbBone) return false;
  const BoneTarget target = targetOf(actor_, o);  // from where the outline is before this event
  switch (e.phase) {
    case eng::TouchPhase::Began:
      grab(o, e);
      // The figure freezes under the finger; the animation keeps its time.
      o.frozeFrameStep = actor_.runtime.frameStep.active();
      if (o.frozeFrameStep) actor_.runtime.frameStep.cancel();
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
      if (!release(o, e)) break;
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
  auto& skeleton = actor_.runtime.skeleton;
  if (!skeleton || !o.bbBone) return false;
  const BoneTarget target = targetOf(actor_, o);
  switch (e.phase) {
    case eng::TouchPhase::Began:
      grab(o, e);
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
      if (!release(o, e)) break;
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
  actor_.runtime.animationIsPlaying = false;
  physicsEF.cancel();  // never two physics steps at once
  physicsEF = eng::frames.subscribe([this](const eng::FrameEvent&) { physicsStep(); }, &scope_);
}

// Every bone with an outline goes where its outline is, in imgBoxes order, parents' world
// transforms brought up to date after each one so that a child reads where its parent went.
void FigureExtras::physicsStep() {
  auto& skeleton = actor_.runtime.skeleton;
  if (!skeleton || !actor_.returnSkeleton()) return;
  for (const auto& o : outlines()) {
    if (!o->bbBone) continue;
    poseBone(*skeleton, *o->bbBone, targetOf(actor_, *o));
    skeleton->updateWorldTransform();
  }
}
