#pragma once
// The data of IK, transform and physics constraints as the file gives them. Lengths are
// already multiplied by the reader's scale factor.
#include <vector>

#include "skeleton/Constraint.h"

namespace skel {

// Turns one bone, or a parent and child, so that the chain's tip reaches the target bone.
struct IkConstraintData : ConstraintData {
  IkConstraintData() : ConstraintData(ConstraintKind::Ik) {}
  std::vector<int> bones;  // one or two bone indexes, parent first
  int target = 0;
  int bendDirection = 1;   // +1 or -1: which way the joint of a two-bone chain bends
  bool compress = false, stretch = false, uniform = false;
  float mix = 1, softness = 0;
  std::unique_ptr<Constraint> create(Skeleton& skeleton) const override;
};

// Moves bones toward the transform of a target bone, by a mix per channel.
struct TransformConstraintData : ConstraintData {
  TransformConstraintData() : ConstraintData(ConstraintKind::Transform) {}
  std::vector<int> bones;
  int target = 0;
  float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
  float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
  bool relative = false, local = false;
  std::unique_ptr<Constraint> create(Skeleton& skeleton) const override;
};

// Springs a bone's world transform behind its animated one.
struct PhysicsConstraintData : ConstraintData {
  PhysicsConstraintData() : ConstraintData(ConstraintKind::Physics) {}
  int bone = 0;
  // How much of each simulated channel reaches the bone (0 turns the channel off).
  float x = 0, y = 0, rotate = 0, scaleX = 0, shearX = 0;
  float limit = 5000;  // greatest speed taken from the bone's movement, per second
  double step = 1.0 / 60;  // seconds per simulation step
  float inertia = 1, strength = 100, damping = 1, massInverse = 1, wind = 0, gravity = 0, mix = 1;
  // Whether the timelines keyed for all physics constraints at once reach this one.
  bool inertiaGlobal = false, strengthGlobal = false, dampingGlobal = false, massGlobal = false,
       windGlobal = false, gravityGlobal = false, mixGlobal = false;
  std::unique_ptr<Constraint> create(Skeleton& skeleton) const override;
};

}  // namespace skel
