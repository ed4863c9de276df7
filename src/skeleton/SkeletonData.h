#pragma once
// Skeleton data: everything read from a skeleton file, immutable once loaded and shared by
// every figure made from it (bones, slots, skins with their attachments, animations).
// Lengths are already multiplied by the scale factor given to the reader.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skeleton/Animation.h"
#include "skeleton/AttachmentData.h"
#include "skeleton/Constraint.h"

namespace skel {

// How a bone takes on its parent's world transform.
enum class Inherit { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };

enum class BlendMode { Normal, Additive, Multiply, Screen };

struct BoneData {
  int index = 0;
  std::string name;
  int parent = -1;  // index of the parent bone, -1 for the root
  float length = 0;
  float x = 0, y = 0, rotation = 0;  // rotation in degrees, counter-clockwise
  float scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  Inherit inherit = Inherit::Normal;
  bool skinRequired = false;  // posed only while the skin lists it
};

struct SlotData {
  int index = 0;
  std::string name;
  int bone = 0;
  Color color;
  bool hasAttachment = false;  // the setup pose shows attachmentName
  std::string attachmentName;  // skin key of the setup attachment
  BlendMode blend = BlendMode::Normal;
  bool hasDark = false;  // two-colour tint: the colour dark parts of the picture take
  Color dark{0, 0, 0, 1};
};

// Attachments by slot and skin key.
class Skin {
 public:
  using SlotMap = std::map<std::string, std::unique_ptr<Attachment>, std::less<>>;
  explicit Skin(std::string n, int slotCount) : name(std::move(n)), slots_(slotCount) {}

  std::string name;
  const Attachment* find(int slot, std::string_view key) const;
  void add(int slot, std::string key, std::unique_ptr<Attachment> a);
  // The attachments of one slot, keyed by skin key.
  const SlotMap& slot(int index) const { return slots_[index]; }
  int slotCount() const { return static_cast<int>(slots_.size()); }

  // The skin-only bones and constraints this skin brings.
  std::vector<int> bones;
  std::vector<const ConstraintData*> constraints;

 private:
  std::vector<SlotMap> slots_;
};

class SkeletonData {
 public:
  std::string file;     // the name it was read from, for messages
  std::string version;  // "spine" of the header
  float x = 0, y = 0, width = 0, height = 0;
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::unique_ptr<Skin> defaultSkin;          // the "default" skin, or null
  std::vector<std::unique_ptr<Skin>> skins;   // named skins, in file order
  std::vector<std::unique_ptr<Animation>> animations;
  std::vector<std::unique_ptr<EventData>> events;  // in file order
  // Every constraint, by kind in file order (ik, transform, path, physics); each one's
  // `order` gives the update order.
  std::vector<std::unique_ptr<ConstraintData>> constraints;
  float referenceScale = 100;  // lengths that physics forces are relative to
  int propertyCount = 0;  // size of the property-id space of the timelines

  const BoneData* findBone(std::string_view name) const;
  const SlotData* findSlot(std::string_view name) const;
  const Skin* findSkin(std::string_view name) const;  // named skins and "default"
  const Animation* findAnimation(std::string_view name) const;
  const EventData* findEvent(std::string_view name) const;
  const ConstraintData* findConstraint(ConstraintKind kind, std::string_view name) const;
};

}  // namespace skel
