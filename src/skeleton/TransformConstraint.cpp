// Transform constraints: bones take on a share of a target bone's rotation, position, scale
// and shear, in world space or in their local spaces, either as the target's values
// (absolute) or added to their own (relative).
#include <cmath>

#include "skeleton/Constraints.h"

namespace skel {

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kPi2 = kPi * 2;
constexpr float kDegRad = kPi / 180.f;

// Takes off or adds one turn at most, so the result lies within -pi..pi only when the input is
// less than three pi away from zero. Applied to the gap between two angles it picks the shorter
// way round: a gap of 270 degrees becomes -90.
float wrapPi(float r) {
  if (r > kPi) return r - kPi2;
  if (r < -kPi) return r + kPi2;
  return r;
}

// The same idea in degrees, but for any number of turns: 270 / 360 - 0.5 is 0.25, rounded up to 1,
// which gives -90. Results lie above -180 and up to 180.
float wrap360(float deg) { return deg - std::ceil(deg / 360 - 0.5f) * 360; }

// Turns a world matrix by r radians.
void turn(Bone& bone, float r) {
  // The columns (a, c) and (b, d) are the bone's x and y axes; both turn by the same angle, so
  // their lengths and the shear between them stay. The old values are copied first because each
  // new one needs two of them.
  float cs = std::cos(r), sn = std::sin(r);
  float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
  bone.a = cs * a - sn * c;
  bone.b = cs * b - sn * d;
  bone.c = sn * a + cs * c;
  bone.d = sn * b + cs * d;
}
}  // namespace

std::unique_ptr<Constraint> TransformConstraintData::create(Skeleton& skeleton) const {
  return std::make_unique<TransformConstraint>(*this, skeleton);
}

TransformConstraint::TransformConstraint(const TransformConstraintData& data, Skeleton& skeleton) : data_(data) {
  // These are pointers into the skeleton's bones, so the bones must stay at their addresses as
  // long as the constraint lives.
  for (int b : data.bones) bones.push_back(&skeleton.bones[b]);
  target = &skeleton.bones[data.target];
  setToSetupPose();
}

// Only the shares are copied, so they can change while the figure plays without touching the
// shared data. The offsets are read from data_ at every update.
void TransformConstraint::setToSetupPose() {
  mixRotate = data_.mixRotate;
  mixX = data_.mixX;
  mixY = data_.mixY;
  mixScaleX = data_.mixScaleX;
  mixScaleY = data_.mixScaleY;
  mixShearY = data_.mixShearY;
}

void TransformConstraint::sort(UpdateOrder& order) {
  // An inactive constraint returns before it is added to the order.
  active = target->active && order.inSkin(data_);
  if (!active) return;
  order.sortBone(target);
  for (Bone* bone : bones) {
    // In local mode a bone's world transform is worked out anew from local values, which needs the
    // parent's to be ready first.
    if (data_.local) order.sortBone(bone->parent);
    order.sortBone(bone);
  }
  order.add(this);
  // The children must follow the constraint in the order, since it moves their parents. Marking
  // the constrained bones as sorted waits for a second loop, because one of them may be a child of
  // another and be reset by it.
  for (Bone* bone : bones) order.sortReset(bone->children);
  for (Bone* bone : bones) bone->sorted = true;
}

void TransformConstraint::update(Skeleton& skeleton, Physics) {
  if (mixRotate == 0 && mixX == 0 && mixY == 0 && mixScaleX == 0 && mixScaleY == 0 && mixShearY == 0) return;
  if (data_.local) {
    if (data_.relative) applyRelativeLocal(skeleton);
    else applyAbsoluteLocal(skeleton);
  } else {
    if (data_.relative) applyRelativeWorld(skeleton);
    else applyAbsoluteWorld(skeleton);
  }
}

void TransformConstraint::applyAbsoluteWorld(const Skeleton& skeleton) {
  const bool translate = mixX != 0 || mixY != 0;
  const float ta = target->a, tb = target->b, tc = target->c, td = target->d;
  // A target whose axes are mirrored has a negative determinant, and there a positive offset turns
  // the other way. With a = 1, d = -1 an offset of 30 degrees becomes -0.52 radians.
  const float degRadReflect = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
  const float offsetRotation = data_.offsetRotation * degRadReflect;
  const float offsetShearY = data_.offsetShearY * degRadReflect;
  for (Bone* bone : bones) {
    // Turns by a share of the shorter way to the target's x axis: bone at 30 degrees, target at
    // 90, share 0.5 gives a turn of 30. The scale and shear steps below work on the turned axes.
    if (mixRotate != 0) turn(*bone, wrapPi(std::atan2(tc, ta) - std::atan2(bone->c, bone->a) + offsetRotation) * mixRotate);
    if (translate) {
      float tx, ty;
      target->localToWorld(data_.offsetX, data_.offsetY, tx, ty);
      bone->worldX += (tx - bone->worldX) * mixX;
      bone->worldY += (ty - bone->worldY) * mixY;
    }
    if (mixScaleX != 0) {
      float s = std::sqrt(bone->a * bone->a + bone->c * bone->c);
      // Here s changes from the axis length to the factor that reaches the mixed length: own 2,
      // target 3, share 0.5 gives 2.5 / 2 = 1.25. An axis of length zero has no direction to
      // stretch and would divide by zero, so it stays.
      if (s != 0) s = (s + (std::sqrt(ta * ta + tc * tc) - s + data_.offsetScaleX) * mixScaleX) / s;
      bone->a *= s;
      bone->c *= s;
    }
    if (mixScaleY != 0) {
      float s = std::sqrt(bone->b * bone->b + bone->d * bone->d);
      if (s != 0) s = (s + (std::sqrt(tb * tb + td * td) - s + data_.offsetScaleY) * mixScaleY) / s;
      bone->b *= s;
      bone->d *= s;
    }
    if (mixShearY > 0) {
      float b = bone->b, d = bone->d;
      float by = std::atan2(d, b);
      // The target's angle between its two axes less the bone's own, which is the shear still
      // missing. Only the y axis is then turned, and its length s is put back, so rotation and
      // scale are kept.
      float r = wrapPi(std::atan2(td, tb) - std::atan2(tc, ta) - (by - std::atan2(bone->c, bone->a)));
      r = by + (r + offsetShearY) * mixShearY;
      float s = std::sqrt(b * b + d * d);
      bone->b = std::cos(r) * s;
      bone->d = std::sin(r) * s;
    }
    // The steps above changed the world values directly, so the bone's applied local values have
    // to be brought into line with them.
    bone->updateAppliedTransform(skeleton);
  }
}

void TransformConstraint::applyRelativeWorld(const Skeleton& skeleton) {
  const bool translate = mixX != 0 || mixY != 0;
  const float ta = target->a, tb = target->b, tc = target->c, td = target->d;
  const float degRadReflect = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
  const float offsetRotation = data_.offsetRotation * degRadReflect;
  const float offsetShearY = data_.offsetShearY * degRadReflect;
  for (Bone* bone : bones) {
    // The target's whole angle is added, not the gap to it: target at 40 degrees, offset 5, share
    // 0.5 turns the bone by 22.5 from wherever it stands.
    if (mixRotate != 0) turn(*bone, wrapPi(std::atan2(tc, ta) + offsetRotation) * mixRotate);
    if (translate) {
      float tx, ty;
      target->localToWorld(data_.offsetX, data_.offsetY, tx, ty);
      bone->worldX += tx * mixX;
      bone->worldY += ty * mixY;
    }
    if (mixScaleX != 0) {
      // A target scale of 1 means no change, so only the part beyond 1 counts: scale 1.5 at share
      // 0.5 gives the factor 1.25. Nothing is divided, so a zero length needs no guard.
      float s = (std::sqrt(ta * ta + tc * tc) - 1 + data_.offsetScaleX) * mixScaleX + 1;
      bone->a *= s;
      bone->c *= s;
    }
    if (mixScaleY != 0) {
      float s = (std::sqrt(tb * tb + td * td) - 1 + data_.offsetScaleY) * mixScaleY + 1;
      bone->b *= s;
      bone->d *= s;
    }
    if (mixShearY > 0) {
      float r = wrapPi(std::atan2(td, tb) - std::atan2(tc, ta));
      float b = bone->b, d = bone->d;
      // Axes without shear stand a quarter turn apart, so that much is taken off before the rest
      // is added to the bone's y axis.
      r = std::atan2(d, b) + (r - kPi / 2 + offsetShearY) * mixShearY;
      float s = std::sqrt(b * b + d * d);
      bone->b = std::cos(r) * s;
      bone->d = std::sin(r) * s;
    }
    bone->updateAppliedTransform(skeleton);
  }
}

void TransformConstraint::applyAbsoluteLocal(const Skeleton& skeleton) {
  // The applied local values of the target, and of each bone below, must be current before they
  // are read.
  target->ensureApplied();
  for (Bone* bone : bones) {
    bone->ensureApplied();
    float rotation = bone->arotation;
    if (mixRotate != 0) rotation += (target->arotation - rotation + data_.offsetRotation) * mixRotate;
    float x = bone->ax, y = bone->ay;
    x += (target->ax - x + data_.offsetX) * mixX;
    y += (target->ay - y + data_.offsetY) * mixY;
    float scaleX = bone->ascaleX, scaleY = bone->ascaleY;
    if (mixScaleX != 0 && scaleX != 0)
      scaleX = (scaleX + (target->ascaleX - scaleX + data_.offsetScaleX) * mixScaleX) / scaleX;
    if (mixScaleY != 0 && scaleY != 0)
      scaleY = (scaleY + (target->ascaleY - scaleY + data_.offsetScaleY) * mixScaleY) / scaleY;
    float shearY = bone->ashearY;
    // Wrapped to take the shorter way: from -170 to 170 the gap of 340 becomes -20.
    if (mixShearY != 0) shearY += wrap360(target->ashearY - shearY + data_.offsetShearY) * mixShearY;
    // The bone's world transform is rebuilt from the mixed local values; its x shear passes
    // through unchanged.
    bone->updateWorldTransformWith(skeleton, x, y, rotation, scaleX, scaleY, bone->ashearX, shearY);
  }
}

void TransformConstraint::applyRelativeLocal(const Skeleton& skeleton) {
  target->ensureApplied();
  for (Bone* bone : bones) {
    bone->ensureApplied();
    float rotation = bone->arotation + (target->arotation + data_.offsetRotation) * mixRotate;
    float x = bone->ax + (target->ax + data_.offsetX) * mixX;
    float y = bone->ay + (target->ay + data_.offsetY) * mixY;
    // As in world space, a target scale of 1 leaves the bone alone; 3 at share 0.5 doubles its
    // scale.
    float scaleX = bone->ascaleX * (((target->ascaleX - 1 + data_.offsetScaleX) * mixScaleX) + 1);
    float scaleY = bone->ascaleY * (((target->ascaleY - 1 + data_.offsetScaleY) * mixScaleY) + 1);
    float shearY = bone->ashearY + (target->ashearY + data_.offsetShearY) * mixShearY;
    bone->updateWorldTransformWith(skeleton, x, y, rotation, scaleX, scaleY, bone->ashearX, shearY);
  }
}

}  // namespace skel
