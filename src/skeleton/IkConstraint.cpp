// IK: one bone pointed at a target, or a parent and child bent so the child's tip reaches
// it (law of cosines, or for unevenly scaled parents the nearest point of the ellipse the tip
// can sweep). Softness eases the chain's straightening as the target comes within reach;
// compress and stretch scale the bones to reach targets nearer or farther than their length.
#include <cmath>

#include "skeleton/Constraints.h"

namespace skel {

namespace {
// Worked in double, as near-straight chains need: there the bend's cosine sits a hair from 1
// and single precision picks the wrong side of it.
constexpr double kPi = 3.14159265358979323846;
// Degrees in one radian: bone rotations are in degrees, the trigonometry in radians.
constexpr double kRadDeg = 180 / kPi;

double atan2Deg(double y, double x) { return std::atan2(y, x) * kRadDeg; }

// Takes off or adds a single turn, so 270 becomes -90; the result is within a half turn only for
// input from -540 to 540.
double wrap180(double deg) {
  if (deg > 180) return deg - 360;
  if (deg < -180) return deg + 360;
  return deg;
}

// The parent space of a bone: its parent's world transform, or the skeleton's for the root.
struct ParentSpace {
  float a, b, c, d, worldX, worldY;
};

ParentSpace parentSpace(const Skeleton& skeleton, const Bone& bone) {
  if (const Bone* p = bone.parent) return {p->a, p->b, p->c, p->d, p->worldX, p->worldY};
  // The root has no parent bone, so the skeleton's scale and position stand in as an unrotated
  // matrix.
  return {skeleton.scaleX(), 0, 0, skeleton.scaleY(), skeleton.x, skeleton.y};
}
}  // namespace

std::unique_ptr<Constraint> IkConstraintData::create(Skeleton& skeleton) const {
  return std::make_unique<IkConstraint>(*this, skeleton);
}

// Keeps pointers into the skeleton's bones, so that list must not move while the constraint lives.
IkConstraint::IkConstraint(const IkConstraintData& data, Skeleton& skeleton) : data_(data) {
  for (int b : data.bones) bones.push_back(&skeleton.bones[b]);
  target = &skeleton.bones[data.target];
  setToSetupPose();
}

// Copies the shared data into this instance's live values, which are the ones update reads.
void IkConstraint::setToSetupPose() {
  mix = data_.mix;
  softness = data_.softness;
  bendDirection = data_.bendDirection;
  compress = data_.compress;
  stretch = data_.stretch;
}

void IkConstraint::sort(UpdateOrder& order) {
  active = target->active && order.inSkin(data_);
  if (!active) return;
  // The target goes first because update reads its world position.
  order.sortBone(target);
  Bone* parent = bones.front();
  order.sortBone(parent);
  if (bones.size() == 1) {
    order.add(this);
    order.sortReset(parent->children);
  } else {
    Bone* child = bones.back();
    order.sortBone(child);
    order.add(this);
    order.sortReset(parent->children);
    // update writes the child's world transform itself, so the child is marked as placed once the
    // reset is done.
    child->sorted = true;
  }
}

void IkConstraint::update(Skeleton& skeleton, Physics) {
  if (mix == 0) return;
  if (bones.size() == 1)
    apply(skeleton, *bones[0], target->worldX, target->worldY, compress, stretch, data_.uniform, mix);
  else
    apply(skeleton, *bones[0], *bones[1], target->worldX, target->worldY, bendDirection, stretch, data_.uniform,
          softness, mix);
}

// Brings the target into the parent's space, takes its angle there and turns the bone by alpha of
// the difference. With the target at 45 degrees and the bone at 15 without shear, the difference
// is 30, and alpha 0.5 gives 30 degrees.
void IkConstraint::apply(const Skeleton& skeleton, Bone& bone, float targetX, float targetY, bool compress,
                         bool stretch, bool uniform, float alpha) {
  bone.ensureApplied();
  ParentSpace p = parentSpace(skeleton, bone);
  double pa = p.a, pb = p.b, pc = p.c, pd = p.d;
  double rotationIK = -bone.ashearX - bone.arotation, tx, ty;
  const Inherit inherit = bone.inherit;
  const double sx = skeleton.scaleX(), sy = skeleton.scaleY();
  // This bone takes no rotation or scale from its parent, so the world offset is used without
  // inverting the parent's matrix.
  if (inherit == Inherit::OnlyTranslation) {
    tx = (targetX - bone.worldX) * sx;
    ty = (targetY - bone.worldY) * sy;
  } else {
    if (inherit == Inherit::NoRotationOrReflection) {
      // Replaces the parent's y axis with one at right angles to its x axis, sized to keep the
      // area but not a mirroring. The parent's own angle is then added, since the bone does not
      // inherit it.
      double s = std::fabs(pa * pd - pb * pc) / std::fmax(0.0001, pa * pa + pc * pc);
      double sa = pa / sx, sc = pc / sy;
      pb = -sc * s * sx;
      pd = sa * s * sy;
      rotationIK += atan2Deg(sc, sa);
    }
    double x = targetX - p.worldX, y = targetY - p.worldY;
    double d = pa * pd - pb * pc;
    // A flattened parent space can't be inverted; a zero offset gives angle 0 instead of a
    // division by almost nothing.
    if (std::fabs(d) <= 0.0001) {
      tx = 0;
      ty = 0;
    } else {
      tx = (x * pd - y * pb) / d - bone.ax;
      ty = (y * pa - x * pc) / d - bone.ay;
    }
  }
  rotationIK += atan2Deg(ty, tx);
  // A negative x scale makes the bone point backwards, so it needs a half turn more.
  if (bone.ascaleX < 0) rotationIK += 180;
  rotationIK = wrap180(rotationIK);
  double scaleX = bone.ascaleX, scaleY = bone.ascaleY;
  if (compress || stretch) {
    // Such bones do not take the parent's scale, so the distance to compare with their length is
    // measured in world units.
    if (inherit == Inherit::NoScale || inherit == Inherit::NoScaleOrReflection) {
      tx = targetX - bone.worldX;
      ty = targetY - bone.worldY;
    }
    double b = bone.data->length * scaleX;
    if (b > 0.0001) {
      double dd = tx * tx + ty * ty;
      if ((compress && dd < b * b) || (stretch && dd > b * b)) {
        // With length 100, distance 150 and alpha 0.5, s is (1.5 - 1) * 0.5 + 1 = 1.25. The length
        // test above keeps the divisor positive.
        double s = (std::sqrt(dd) / b - 1) * alpha + 1;
        scaleX *= s;
        if (uniform) scaleY *= s;
      }
    }
  }
  bone.updateWorldTransformWith(skeleton, bone.ax, bone.ay, bone.arotation + rotationIK * alpha, scaleX, scaleY,
                                bone.ashearX, bone.ashearY);
}

// Solves a triangle in the space of the parent's own parent: l1 runs from the parent to the
// child's origin, l2 is the child's length, and the target gives the third side. a1 and a2 become
// the two bones' turns, blended in by alpha at the end.
void IkConstraint::apply(const Skeleton& skeleton, Bone& parent, Bone& child, float targetX, float targetY,
                         int bendDir, bool stretch, bool uniform, float softnessIn, float alpha) {
  parent.ensureApplied();
  child.ensureApplied();
  if (parent.inherit != Inherit::Normal || child.inherit != Inherit::Normal) return;
  double softness = softnessIn;
  double px = parent.ax, py = parent.ay, psx = parent.ascaleX, psy = parent.ascaleY, sx = psx, sy = psy;
  double csx = child.ascaleX;
  int os1, os2, s2;
  // The solve uses positive scales. os1 and os2 keep the half turns for negative x scales, and s2
  // is -1 when exactly one of the parent's scales is negative, which reverses the child's turn.
  if (psx < 0) {
    psx = -psx;
    os1 = 180;
    s2 = -1;
  } else {
    os1 = 0;
    s2 = 1;
  }
  if (psy < 0) {
    psy = -psy;
    s2 = -s2;
  }
  if (csx < 0) {
    csx = -csx;
    os2 = 180;
  } else {
    os2 = 0;
  }
  double cx = child.ax, cy, cwx, cwy, a = parent.a, b = parent.b, c = parent.c, d = parent.d;
  const bool u = std::fabs(psx - psy) <= 0.0001;
  if (!u || stretch) {
    // With uneven scale or stretch the child is put on the parent's x axis, as the solve then
    // needs l1 to lie along it. The zero is also written to the child below.
    cy = 0;
    cwx = a * cx + parent.worldX;
    cwy = c * cx + parent.worldY;
  } else {
    cy = child.ay;
    cwx = a * cx + b * cy + parent.worldX;
    cwy = c * cx + d * cy + parent.worldY;
  }
  ParentSpace pp = parentSpace(skeleton, parent);
  a = pp.a;
  b = pp.b;
  c = pp.c;
  d = pp.d;
  double id = a * d - b * c, x = cwx - pp.worldX, y = cwy - pp.worldY;
  id = std::fabs(id) <= 0.0001 ? 0 : 1 / id;
  double dx = (x * d - y * b) * id - px, dy = (y * a - x * c) * id - py;
  double l1 = std::sqrt(dx * dx + dy * dy), l2 = child.data->length * csx, a1, a2;
  // With the child on the parent's origin there is no triangle to solve, so the parent alone aims
  // at the target and the child is set to rotation 0.
  if (l1 < 0.0001) {
    apply(skeleton, parent, targetX, targetY, false, stretch, false, alpha);
    child.updateWorldTransformWith(skeleton, cx, cy, 0, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
    return;
  }
  x = targetX - pp.worldX;
  y = targetY - pp.worldY;
  double tx = (x * d - y * b) * id - px, ty = (y * a - x * c) * id - py;
  double dd = tx * tx + ty * ty;
  if (softness != 0) {
    softness *= psx * (csx + 1) * 0.5;
    // sd is how far the target is into the soft zone, which starts one softness before full reach.
    // With both lengths 50, unit scales and softness 10, a target at 100 gives sd 10 and p 0.025,
    // so the chain aims for 97.5; it is straight only from 110 on.
    double td = std::sqrt(dd), sd = td - l1 - l2 * psx + softness;
    if (sd > 0) {
      double p = std::fmin(1.0, sd / (softness * 2)) - 1;
      p = (sd - softness * (1 - p * p)) / td;
      tx -= p * tx;
      ty -= p * ty;
      dd = tx * tx + ty * ty;
    }
  }
  if (u) {
    l2 *= psx;
    // The cosine of the bend, with 1 for a straight chain. Two lengths of 50 and a squared
    // distance of 5000 give 0, a right angle. Beyond -1 the target is too near and the chain
    // folds; beyond 1 it is out of reach.
    double cosine = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    if (cosine < -1) {
      cosine = -1;
      a2 = kPi * bendDir;
    } else if (cosine > 1) {
      cosine = 1;
      a2 = 0;
      if (stretch) {
        a = (std::sqrt(dd) / (l1 + l2) - 1) * alpha + 1;
        sx *= a;
        if (uniform) sy *= a;
      }
    } else {
      a2 = std::acos(cosine) * bendDir;
    }
    a = l1 + l2 * cosine;
    b = l2 * std::sin(a2);
    // (a, b) is the tip with the parent at angle 0, so this is the angle from that tip to the
    // target.
    a1 = std::atan2(ty * a - tx * b, tx * a + ty * b);
  } else {
    a = psx * l2;
    b = psy * l2;
    double aa = a * a, bb = b * b, ta = std::atan2(ty, tx);
    // The tip sweeps an ellipse centred l1 along the parent's x axis, with half axes a and b.
    // Crossing it with the circle of radius sqrt(dd) gives c2 * r * r + c1 * r + c = 0, where r is
    // the tip's x.
    c = bb * l1 * l1 + aa * dd - aa * bb;
    double c1 = -2 * bb * l1, c2 = bb - aa;
    d = c1 * c1 - 4 * c2 * c;
    bool solved = false;
    if (d >= 0) {
      double q = std::sqrt(d);
      // Giving q the sign of c1 avoids subtracting nearly equal numbers; the second root then
      // comes from c / q.
      if (c1 < 0) q = -q;
      q = -(c1 + q) * 0.5;
      double r0 = q / c2, r1 = c / q;
      double r = std::fabs(r0) < std::fabs(r1) ? r0 : r1;
      if (r * r <= dd) {
        y = std::sqrt(dd - r * r) * bendDir;
        a1 = ta - std::atan2(y, r);
        // Dividing by the scales turns the point on the ellipse back into the child's own angle.
        a2 = std::atan2(y / psy, (r - l1) / psx);
        solved = true;
      }
    }
    if (!solved) {
      double minAngle = kPi, minX = l1 - a, minDist = minX * minX, minY = 0;
      double maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
      // The circle misses the ellipse, so the nearest and farthest tips are sought: first the ends
      // on the x axis, at l1 - a and l1 + a, then the angle with this cosine, where the distance
      // can also peak or dip.
      c = -a * l1 / (aa - bb);
      if (c >= -1 && c <= 1) {
        c = std::acos(c);
        x = a * std::cos(c) + l1;
        y = b * std::sin(c);
        d = x * x + y * y;
        if (d < minDist) {
          minAngle = c;
          minDist = d;
          minX = x;
          minY = y;
        }
        if (d > maxDist) {
          maxAngle = c;
          maxDist = d;
          maxX = x;
          maxY = y;
        }
      }
      if (dd <= (minDist + maxDist) * 0.5) {
        a1 = ta - std::atan2(minY * bendDir, minX);
        a2 = minAngle * bendDir;
      } else {
        a1 = ta - std::atan2(maxY * bendDir, maxX);
        a2 = maxAngle * bendDir;
      }
    }
  }
  double os = std::atan2(cy, cx) * s2;
  double rotation = parent.arotation;
  // os is the angle of the child's offset from the parent's x axis: taken from the parent's turn
  // here and added to the child's below. Wrapping makes a partial alpha turn the short way.
  a1 = wrap180((a1 - os) * kRadDeg + os1 - rotation);
  // The parent is written before the child, whose world transform builds on it.
  parent.updateWorldTransformWith(skeleton, px, py, rotation + a1 * alpha, sx, sy, 0, 0);
  rotation = child.arotation;
  a2 = wrap180(((a2 + os) * kRadDeg - child.ashearX) * s2 + os2 - rotation);
  child.updateWorldTransformWith(skeleton, cx, cy, rotation + a2 * alpha, child.ascaleX, child.ascaleY, child.ashearX,
                                 child.ashearY);
}

}  // namespace skel
