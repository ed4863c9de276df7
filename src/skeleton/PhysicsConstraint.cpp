// Physics constraints: a damped spring per channel (x, y, rotation and shear, scale) that
// trails the bone's animated world transform. The bone's movement since the last update,
// times the inertia, pushes the spring's offset; the spring is stepped in fixed steps of
// the constraint's rate up to the skeleton's time, pulled back by its strength, slowed by
// its damping, pushed by wind and gravity, and the offsets times the mix move the bone.
#include <algorithm>
#include <cmath>

#include "skeleton/Constraints.h"

namespace skel {

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kPi2 = kPi * 2;
constexpr float kInvPi2 = 1 / kPi2;
constexpr float kDegRad = kPi / 180.f;

// With a limit of 0 the result is 0, so an update with no elapsed time adds no push to the x and y
// offsets.
float clampAbs(float v, float limit) { return v > limit ? limit : (v < -limit ? -limit : v); }
}  // namespace

std::unique_ptr<Constraint> PhysicsConstraintData::create(Skeleton& skeleton) const {
  return std::make_unique<PhysicsConstraint>(*this, skeleton);
}

PhysicsConstraint::PhysicsConstraint(const PhysicsConstraintData& data, Skeleton& skeleton) : data_(data) {
  bone = &skeleton.bones[data.bone];
  setToSetupPose();
}

// Restores only the tunable values; offsets, velocities and remembered positions stay, so a spring
// in motion carries on until reset is called.
void PhysicsConstraint::setToSetupPose() {
  inertia = data_.inertia;
  strength = data_.strength;
  damping = data_.damping;
  massInverse = data_.massInverse;
  wind = data_.wind;
  gravity = data_.gravity;
  mix = data_.mix;
}

// The bone goes ahead of this constraint because update reads its world transform, and the
// children are reset because they are posed from the matrix that update changes.
void PhysicsConstraint::sort(UpdateOrder& order) {
  active = bone->active && order.inSkin(data_);
  if (!active) return;
  order.sortBone(bone);
  order.add(this);
  order.sortReset(bone->children);
  bone->sorted = true;
}

// Stops the spring at the skeleton's present time. The bone's position is not read here, so
// needsReset makes the next update take it afresh instead of counting a jump as movement.
void PhysicsConstraint::reset(const Skeleton& skeleton) {
  remaining = 0;
  lastTime = skeleton.time;
  needsReset = true;
  xOffset = xVelocity = yOffset = yVelocity = 0;
  rotateOffset = rotateVelocity = scaleOffset = scaleVelocity = 0;
}

// Shifting the remembered positions back makes the next update see the bone as having moved that
// much further.
void PhysicsConstraint::translate(float x, float y) {
  ux -= x;
  uy -= y;
  cx -= x;
  cy -= y;
}

void PhysicsConstraint::rotate(float x, float y, float degrees) {
  float r = degrees * kDegRad, cs = std::cos(r), sn = std::sin(r);
  float dx = cx - x, dy = cy - y;
  // The point's displacement under the turn goes to translate: (10, 0) turned by 90 degrees gives
  // about (-10, 10).
  translate(dx * cs - dy * sn - dx, dx * sn + dy * cs - dy);
}

void PhysicsConstraint::update(Skeleton& skeleton, Physics physics) {
  if (mix == 0) return;
  const PhysicsConstraintData& p = data_;
  const bool x = p.x > 0, y = p.y > 0, rotateOrShearX = p.rotate > 0 || p.shearX > 0, scaleX = p.scaleX > 0;
  Bone& b = *bone;
  const float l = b.data->length;
  switch (physics) {
    case Physics::None:
      return;
    case Physics::Reset:
      reset(skeleton);
      [[fallthrough]];
    case Physics::Update: {
      const double delta = std::max(skeleton.time - lastTime, 0.0);
      remaining += delta;
      lastTime = skeleton.time;
      const float bx = b.worldX, by = b.worldY;
      if (needsReset) {
        needsReset = false;
        ux = bx;
        uy = by;
      } else {
        // The step count is decided in double, as the reference runtime decides it.
        double a = remaining;
        const double t = p.step;
        const float ft = static_cast<float>(t);
        float i = inertia, f = skeleton.data().referenceScale, d = -1;
        // qx and qy cap the push by the time passed: a limit of 500 over 0.02 s allows 10 units at
        // scale 1. qy is taken before qx gets the x scale.
        float qx = p.limit * static_cast<float>(delta), qy = qx * std::fabs(skeleton.scaleY());
        qx *= std::fabs(skeleton.scaleX());
        if (x || y) {
          if (x) {
            // The push is opposite to the movement: a bone that went 10 to the right with inertia
            // 0.5 adds -5. ux holds the position before the offset is added, so the spring's own
            // offset isn't counted as movement.
            xOffset += clampAbs((ux - bx) * i, qx);
            ux = bx;
          }
          if (y) {
            yOffset += clampAbs((uy - by) * i, qy);
            uy = by;
          }
          if (a >= t) {
            d = dampingPerStep(ft);
            const float m = massInverse * ft, e = strength, w = wind * f * skeleton.scaleX(),
                        g = gravity * f * skeleton.scaleY();
            // Only whole steps run: 0.05 s at a step of 0.02 makes two and leaves about 0.01 for
            // the next update.
            do {
              if (x) {
                xVelocity += (w - xOffset * e) * m;
                xOffset += xVelocity * ft;
                xVelocity *= d;
              }
              if (y) {
                yVelocity -= (g + yOffset * e) * m;
                yOffset += yVelocity * ft;
                yVelocity *= d;
              }
              a -= t;
            } while (a >= t);
          }
          if (x) b.worldX += xOffset * mix * p.x;
          if (y) b.worldY += yOffset * mix * p.y;
        }
        if (rotateOrShearX || scaleX) {
          float ca = std::atan2(b.c, b.a), c, s, mr = 0;
          float dx = clampAbs(cx - b.worldX, qx), dy = clampAbs(cy - b.worldY, qy);
          if (rotateOrShearX) {
            mr = (p.rotate + p.shearX) * mix;
            // The angle from the bone's present axis to the tip of the last update, seen from the
            // present position, less the rotation the spring already gives.
            float r = std::atan2(dy + ty, dx + tx) - ca - rotateOffset * mr;
            // The ceil term brings the angle into the range -pi to pi, so 350 degrees counts as
            // -10 and the spring takes the short way round.
            rotateOffset += (r - std::ceil(r * kInvPi2 - 0.5f) * kPi2) * i;
            r = rotateOffset * mr + ca;
            c = std::cos(r);
            s = std::sin(r);
            if (scaleX) {
              // r is now the bone's world length, which turns movement along the bone into a
              // fraction of that length; a length of 0 is left out to avoid dividing by it.
              r = l * b.worldScaleX();
              if (r > 0) scaleOffset += (dx * c + dy * s) * i / r;
            }
          } else {
            c = std::cos(ca);
            s = std::sin(ca);
            float r = l * b.worldScaleX();
            if (r > 0) scaleOffset += (dx * c + dy * s) * i / r;
          }
          // Starts again from the full remainder, so rotation and scale take the same number of
          // steps as x and y.
          a = remaining;
          if (a >= t) {
            if (d == -1) d = dampingPerStep(ft);
            const float m = massInverse * ft, e = strength, w = wind, g = gravity, h = l / f;
            while (true) {
              a -= t;
              if (scaleX) {
                scaleVelocity += (w * c - g * s - scaleOffset * e) * m;
                scaleOffset += scaleVelocity * ft;
                scaleVelocity *= d;
              }
              if (rotateOrShearX) {
                rotateVelocity -= ((w * s + g * c) * h + rotateOffset * e) * m;
                rotateOffset += rotateVelocity * ft;
                rotateVelocity *= d;
                if (a < t) break;
                float r = rotateOffset * mr + ca;
                c = std::cos(r);
                s = std::sin(r);
              } else if (a < t) {
                break;
              }
            }
          }
        }
        remaining = a;
      }
      // Taken after the x and y offsets, unlike ux and uy, since rotation and scale respond to
      // where the bone ends up.
      cx = b.worldX;
      cy = b.worldY;
      break;
    }
    case Physics::Pose:
      if (x) b.worldX += xOffset * mix * p.x;
      if (y) b.worldY += yOffset * mix * p.y;
      break;
  }
  if (rotateOrShearX) {
    float o = rotateOffset * mix, s, c, a;
    // The y axis turns by the rotate share only, the x axis by both: with o 0.5, rotate 0.4 and
    // shearX 0.6 they turn 0.2 and 0.5 radians.
    if (p.shearX > 0) {
      float r = 0;
      if (p.rotate > 0) {
        r = o * p.rotate;
        s = std::sin(r);
        c = std::cos(r);
        a = b.b;
        b.b = c * a - s * b.d;
        b.d = s * a + c * b.d;
      }
      r += o * p.shearX;
      s = std::sin(r);
      c = std::cos(r);
      a = b.a;
      b.a = c * a - s * b.c;
      b.c = s * a + c * b.c;
    } else {
      o *= p.rotate;
      s = std::sin(o);
      c = std::cos(o);
      a = b.a;
      b.a = c * a - s * b.c;
      b.c = s * a + c * b.c;
      a = b.b;
      b.b = c * a - s * b.d;
      b.d = s * a + c * b.d;
    }
  }
  if (scaleX) {
    float s = 1 + scaleOffset * mix * p.scaleX;
    b.a *= s;
    b.c *= s;
  }
  // The tip is kept after rotation and scale, for the next update to measure its angle against.
  if (physics != Physics::Pose) {
    tx = l * b.a;
    ty = l * b.c;
  }
  b.updateAppliedTransform(skeleton);
}

void Skeleton::physicsTranslate(float dx, float dy) {
  for (auto& c : constraints)
    if (c->kind() == ConstraintKind::Physics) static_cast<PhysicsConstraint&>(*c).translate(dx, dy);
}

void Skeleton::physicsRotate(float px, float py, float degrees) {
  for (auto& c : constraints)
    if (c->kind() == ConstraintKind::Physics) static_cast<PhysicsConstraint&>(*c).rotate(px, py, degrees);
}

}  // namespace skel
