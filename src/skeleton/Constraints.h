#pragma once
// The runtime IK, transform and physics constraints of a figure.
#include <cmath>

#include "skeleton/ConstraintData.h"
#include "skeleton/Skeleton.h"

namespace skel {

class IkConstraint : public Constraint {
 public:
  IkConstraint(const IkConstraintData& data, Skeleton& skeleton);
  const IkConstraintData& data() const override { return data_; }
  void sort(UpdateOrder& order) override;
  void update(Skeleton& skeleton, Physics physics) override;
  void setToSetupPose() override;

  // Turns (and with compress or stretch, scales) one bone to point at the target point.
  static void apply(const Skeleton& skeleton, Bone& bone, float targetX, float targetY, bool compress,
                    bool stretch, bool uniform, float alpha);
  // Bends a parent and child so the child's tip reaches the target point.
  static void apply(const Skeleton& skeleton, Bone& parent, Bone& child, float targetX, float targetY,
                    int bendDirection, bool stretch, bool uniform, float softness, float alpha);

  std::vector<Bone*> bones;
  Bone* target = nullptr;
  int bendDirection = 1;
  bool compress = false, stretch = false;
  float mix = 1, softness = 0;

 private:
  const IkConstraintData& data_;
};

class TransformConstraint : public Constraint {
 public:
  TransformConstraint(const TransformConstraintData& data, Skeleton& skeleton);
  const TransformConstraintData& data() const override { return data_; }
  void sort(UpdateOrder& order) override;
  void update(Skeleton& skeleton, Physics physics) override;
  void setToSetupPose() override;

  std::vector<Bone*> bones;
  Bone* target = nullptr;
  float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;

 private:
  void applyAbsoluteWorld(const Skeleton& skeleton);
  void applyRelativeWorld(const Skeleton& skeleton);
  void applyAbsoluteLocal(const Skeleton& skeleton);
  void applyRelativeLocal(const Skeleton& skeleton);
  const TransformConstraintData& data_;
};

class PhysicsConstraint : public Constraint {
 public:
  PhysicsConstraint(const PhysicsConstraintData& data, Skeleton& skeleton);
  const PhysicsConstraintData& data() const override { return data_; }
  void sort(UpdateOrder& order) override;
  void update(Skeleton& skeleton, Physics physics) override;
  void setToSetupPose() override;

  // Forgets the motion: the next update starts the simulation from the pose it finds.
  void reset(const Skeleton& skeleton);
  // Moves (turns) the simulation's memory of the bone, so a figure placed somewhere else
  // does not swing as though it had travelled there.
  void translate(float x, float y);
  void rotate(float x, float y, float degrees);

  Bone* bone = nullptr;
  float inertia = 1, strength = 100, damping = 1, massInverse = 1, wind = 0, gravity = 0, mix = 1;

  // Simulation state.
  bool needsReset = true;
  float ux = 0, uy = 0, cx = 0, cy = 0, tx = 0, ty = 0;
  float xOffset = 0, xVelocity = 0, yOffset = 0, yVelocity = 0;
  float rotateOffset = 0, rotateVelocity = 0, scaleOffset = 0, scaleVelocity = 0;
  double remaining = 0, lastTime = 0;
  // The damping a step of ft seconds applies, kept while damping and the step stay the same.
  float dampingPerStep(float ft) {
    if (damping != dampedBy_ || ft != dampedOver_) {
      dampedBy_ = damping;
      dampedOver_ = ft;
      dampingPerStep_ = std::pow(damping, 60 * ft);
    }
    return dampingPerStep_;
  }
  float dampedBy_ = -1, dampedOver_ = -1, dampingPerStep_ = 1;

 private:
  const PhysicsConstraintData& data_;
};

}  // namespace skel
