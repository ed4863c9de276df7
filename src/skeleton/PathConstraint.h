#pragma once
// Path constraints: bones placed along the path attachment of a target slot, spaced by their
// lengths or by fixed, percent or proportional steps, and turned along the path.
#include <vector>

#include "skeleton/ConstraintData.h"
#include "skeleton/Skeleton.h"

namespace skel {

enum class PositionMode { Fixed, Percent };
enum class SpacingMode { Length, Fixed, Percent, Proportional };
enum class RotateMode { Tangent, Chain, ChainScale };

struct PathConstraintData : ConstraintData {
  PathConstraintData() : ConstraintData(ConstraintKind::Path) {}
  std::vector<int> bones;
  int target = 0;  // the slot holding the path
  PositionMode positionMode = PositionMode::Percent;
  SpacingMode spacingMode = SpacingMode::Length;
  RotateMode rotateMode = RotateMode::Tangent;
  float offsetRotation = 0;
  float position = 0, spacing = 0;  // lengths already scaled where the mode makes them lengths
  float mixRotate = 1, mixX = 1, mixY = 1;
  std::unique_ptr<Constraint> create(Skeleton& skeleton) const override;
};

class PathConstraint : public Constraint {
 public:
  PathConstraint(const PathConstraintData& data, Skeleton& skeleton);
  const PathConstraintData& data() const override { return data_; }
  void sort(UpdateOrder& order) override;
  void update(Skeleton& skeleton, Physics physics) override;
  void setToSetupPose() override;

  std::vector<Bone*> bones;
  Slot* target = nullptr;
  float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;

 private:
  // Positions and angles (x, y, radians per space) along the path.
  const std::vector<float>& computeWorldPositions(const Skeleton& skeleton, const PathAttachment& path,
                                                  int spacesCount, bool tangents);
  void sortAttachment(UpdateOrder& order, const Attachment* attachment);
  const PathConstraintData& data_;
  std::vector<float> spaces_, positions_, world_, curves_, lengths_;
  float segments_[10] = {};
};

// The path timelines: position, spacing and the three mixes.
void applyPathTimeline(const Timeline& t, PathConstraint& c, float time, float alpha, MixBlend blend);

}  // namespace skel
