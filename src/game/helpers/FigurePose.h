#pragma once
// The pose arithmetic the figure's extras share: between skeleton space (y up, counter-
// clockwise angles) and the space of the figure group's parent (y down, clockwise angles).
// Internal to FigureExtras.cpp and FigureMotion.cpp.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/Physics.h"
#include "game/helpers/FigureExtras.h"
#include "game/helpers/SpineHelper.h"

namespace figurepose {


inline constexpr double kRadToDeg = 180.0 / M_PI;

// A number as the console shows it: whole numbers without a fraction.
inline std::string number(double v) {
  char buf[32];
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", v);
  else std::snprintf(buf, sizeof buf, "%.14g", v);
  return buf;
}

inline double wrap(double deg) {
  deg = std::fmod(deg, 360.0);
  if (deg > 180) deg -= 360;
  if (deg <= -180) deg += 360;
  return deg;
}

// The bone's angle within the figure, before the figure's mirroring (degrees, skeleton
// space). Undoing the mirror on the world matrix leaves the rotation the bones build up.
inline double figureAngle(const skel::Skeleton& s, const skel::Bone& b) {
  return std::atan2(double(b.c) * s.scaleY(), double(b.a) * s.scaleX()) * kRadToDeg;
}

// Where a bone goes to match its outline: local position and the figure angle to reach.
struct BoneTarget {
  float x = 0, y = 0;
  double angle = 0;
};

inline BoneTarget targetOf(const SpineHelper& actor, const Outline& o) {
  const skel::Skeleton& s = *actor.runtime.skeleton;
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
inline void poseBone(skel::Skeleton& s, skel::Bone& bone, const BoneTarget& t) {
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

inline eng::BodyType bodyTypeOf(const std::string& type) {
  if (type == "static" || type == "kinematic") return eng::BodyType::Static;
  if (type != "dynamic") eng::console("SpineHelper: body type \"" + type + "\" is unknown, the body is dynamic");
  return eng::BodyType::Dynamic;
}

}  // namespace figurepose
