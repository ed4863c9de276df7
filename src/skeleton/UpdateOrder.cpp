// The update order of a figure: bones and constraints interleaved (see Constraint.h).
#include <algorithm>

#include "skeleton/Skeleton.h"

namespace skel {

bool UpdateOrder::inSkin(const ConstraintData& data) const {
  if (!data.skinRequired) return true;
  const Skin* skin = skeleton_.skin();
  return skin && std::find(skin->constraints.begin(), skin->constraints.end(), &data) != skin->constraints.end();
}

// Going up through the parents first puts a parent's step ahead of its child's. A bone can get a
// second step after sortReset() clears its mark.
void UpdateOrder::sortBone(Bone* bone) {
  if (!bone || bone->sorted) return;
  if (bone->parent) sortBone(bone->parent);
  bone->sorted = true;
  steps_.push_back({bone, nullptr});
}

void UpdateOrder::sortReset(const std::vector<Bone*>& bones) {
  for (Bone* bone : bones) {
    // Inactive bones keep their mark, which is what keeps sortBone() from queueing them.
    if (!bone->active) continue;
    if (bone->sorted) sortReset(bone->children);
    bone->sorted = false;
  }
}

void Skeleton::updateCache() {
  steps_.clear();
  for (Bone& bone : bones) {
    bone.sorted = bone.data->skinRequired;
    bone.active = !bone.sorted;
  }
  if (skin_) {
    for (int index : skin_->bones) {
      // A skin's bone needs its whole chain of parents, so those are switched on as well.
      for (Bone* bone = &bones[index]; bone; bone = bone->parent) {
        bone->sorted = false;
        bone->active = true;
      }
    }
  }
  UpdateOrder order(*this, steps_);
  for (Constraint* c : byOrder_) c->sort(order);
  // Picks up the bones that no constraint queued, or that one reset.
  for (Bone& bone : bones) order.sortBone(&bone);
}

}  // namespace skel
