#pragma once
// Constraints and the update order.
//
// A constraint adjusts bones after the bones it reads are posed. The skeleton keeps one list
// of steps, bones and constraints interleaved, and runs it at every update of the world
// transforms: constraints in the export's `order`, each placed after the bones it reads (its
// targets and the parents of the bones it moves), and every bone below a constrained bone
// posed again after the constraint. Bones that no constraint touches are posed once, parents
// first.
//
// A new kind of constraint needs its data (a ConstraintData that makes the runtime object)
// and its runtime (a Constraint whose sort() tells the UpdateOrder which bones it reads and
// moves, and whose update() does the work).
#include <memory>
#include <string>
#include <vector>

namespace skel {

class Skeleton;
class Skin;
struct Bone;
class UpdateOrder;

// How physics constraints take part in an update of the world transforms.
enum class Physics {
  None,    // not applied at all
  Reset,   // the simulation restarts from the current pose, then steps like Update
  Update,  // stepped to the skeleton's time, then applied
  Pose     // applied as last stepped, without stepping
};

enum class ConstraintKind { Ik, Transform, Path, Physics };

class Constraint;

// What the file says of a constraint; shared by every figure made from the data.
struct ConstraintData {
  explicit ConstraintData(ConstraintKind k) : kind(k) {}
  virtual ~ConstraintData() = default;
  ConstraintKind kind;
  std::string name;
  int index = 0;              // place in SkeletonData::constraints (and Skeleton::constraints)
  int order = 0;              // the export's update order, lowest first
  bool skinRequired = false;  // active only while the skin lists it
  // The runtime object of this constraint for a figure.
  virtual std::unique_ptr<Constraint> create(Skeleton& skeleton) const = 0;
};

class Constraint {
 public:
  virtual ~Constraint() = default;
  virtual const ConstraintData& data() const = 0;
  const std::string& name() const { return data().name; }
  ConstraintKind kind() const { return data().kind; }
  int order() const { return data().order; }

  // Places the constraint in the update order after the bones it reads, marking the bones it
  // moves; sets `active` (false: its bones are not in the skin, or the skin lacks it).
  virtual void sort(UpdateOrder& order) = 0;
  // Adjusts its bones' world transforms.
  virtual void update(Skeleton& skeleton, Physics physics) = 0;
  // Back to the values the file gives (mixes and the like).
  virtual void setToSetupPose() = 0;

  bool active = false;
};

// Builds the skeleton's list of update steps (see the top of this file). Constraints call it
// from sort().
class UpdateOrder {
 public:
  struct Step {
    Bone* bone = nullptr;              // a bone posed from its local transform, or
    Constraint* constraint = nullptr;  // a constraint applied
  };

  UpdateOrder(Skeleton& skeleton, std::vector<Step>& steps) : skeleton_(skeleton), steps_(steps) {}
  Skeleton& skeleton() { return skeleton_; }

  // Whether the constraint may be active under the current skin (ignoring its bones).
  bool inSkin(const ConstraintData& data) const;
  // Adds the bone (after its parents) unless it is already placed.
  void sortBone(Bone* bone);
  // The bones below these will be posed again after what is added next.
  void sortReset(const std::vector<Bone*>& bones);
  void add(Constraint* constraint) { steps_.push_back({nullptr, constraint}); }

 private:
  Skeleton& skeleton_;
  std::vector<Step>& steps_;
};

}  // namespace skel
