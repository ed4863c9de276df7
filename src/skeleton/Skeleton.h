#pragma once
// A figure made from skeleton data: bones with their local and world transforms, slots with
// their attachments and colours, the draw order, the skin, and the drawing through two image
// hooks. Skeleton space has y up and counter-clockwise rotation; the drawing hands images
// positions with y down and clockwise rotation, relative to the figure's origin.
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "skeleton/Constraint.h"
#include "skeleton/SkeletonData.h"

namespace skel {

class Skeleton;
class VertexDraw;

struct Bone {
  const BoneData* data = nullptr;
  Bone* parent = nullptr;
  // Local transform, in the parent's space.
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  // Applied transform: the local transform the world transform was last made from, after
  // constraints (what constraints that come later read).
  float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
  // World transform: the 2x2 matrix (a b; c d) and the origin (all zero until first posed;
  // a bone the current skin leaves inactive keeps what it had).
  float a = 0, b = 0, c = 0, d = 0, worldX = 0, worldY = 0;
  std::vector<Bone*> children;
  bool sorted = false;  // placed in the update order (while it is being built)
  bool active = true;   // false: a skin-only bone the current skin lacks
  // How it takes on its parent's transform now (its data's, unless an animation keys it).
  Inherit inherit = Inherit::Normal;
  void setInherit(Inherit mode) {
    inherit = mode;
    normal_ = parent && mode == Inherit::Normal;
  }

  const std::string& name() const { return data->name; }
  void setToSetupPose();
  // Poses the bone from its local transform.
  void updateWorldTransform(const Skeleton& skeleton);
  // Poses the bone from the given local transform, which becomes the applied one.
  void updateWorldTransformWith(const Skeleton& skeleton, float x, float y, float rotation, float scaleX,
                                float scaleY, float shearX, float shearY);
  // Works the applied transform out from the world transform (after a constraint changed it),
  // when first read: whoever reads ax to ashearY after a constraint calls ensureApplied().
  void updateAppliedTransform(const Skeleton& skeleton);
  void ensureApplied() {
    if (appliedPending_) computeApplied();
  }
  // Poses the bone from its applied transform as it stands.
  void updateFromApplied(const Skeleton& skeleton);

 private:
  void axisTerms(float rotation, float shearX, float shearY);
  [[gnu::noinline]] void newAxisTerms(float rotation, float shearX, float shearY);
  void updateNormal();                          // a bone with a parent, inheriting normally
  void updateOther(const Skeleton& skeleton);  // the root and the other inherit modes
  bool normal_ = false;                         // whether updateNormal() poses it
  float termRotation_ = std::numeric_limits<float>::quiet_NaN(), termShearX_ = 0, termShearY_ = 0;
  float cosX_ = 1, sinX_ = 0, cosY_ = 0, sinY_ = 1;
  unsigned appliedPass_ = 0;  // the skeleton's pass that last set the applied transform
  bool appliedPending_ = false;  // updateAppliedTransform() asked for, not worked out yet
  const Skeleton* pendingSkeleton_ = nullptr;
  float pending_[12] = {};  // its world transform and its parent's, as they stood then
  void computeApplied();
  friend class Skeleton;

 public:

  float worldRotationX() const;  // degrees, counter-clockwise
  float worldRotationY() const;
  float worldScaleX() const;
  float worldScaleY() const;
  // Skeleton-space point <-> this bone's local space.
  void localToWorld(float lx, float ly, float& wx, float& wy) const;
  void worldToLocal(float wx, float wy, float& lx, float& ly) const;
};

// What a drawn picture shows and where; the figure's origin is (0, 0), y points down.
struct ImagePose {
  float x = 0, y = 0;
  float rotation = 0;  // degrees, clockwise
  float scaleX = 1, scaleY = 1;
  float width = 0, height = 0;  // the attachment's size; the anchor is the centre
  Color tint;                   // colour and opacity
  bool additive = false;
};

// One picture of a figure, made by the createImage hook. Destroying it removes the picture.
class Image {
 public:
  virtual ~Image() = default;
  // Called at every drawing in draw order: bring the picture to the front of the figure
  // and show it as given.
  virtual void show(const ImagePose& pose) = 0;
};

// What a drawn mesh shows: triangles in the figure's space (origin (0, 0), y down).
struct MeshPose {
  const float* vertices = nullptr;  // x, y per vertex
  const float* uvs = nullptr;       // u, v per vertex, 0..1 over the picture, v down
  int vertexCount = 0;
  const unsigned short* triangles = nullptr;  // three vertex indices per triangle
  int indexCount = 0;
  Color tint;
  bool additive = false;
};

// A textured triangle list of a figure, made by the createMesh hook for meshes and for
// clipped regions. Destroying it removes it.
class MeshImage {
 public:
  virtual ~MeshImage() = default;
  // Called at every drawing in draw order, like Image::show.
  virtual void show(const MeshPose& pose) = 0;
};

struct Slot {
  const SlotData* data = nullptr;
  Bone* bone = nullptr;
  Color color;
  Color dark{0, 0, 0, 1};  // two-colour tint (read and animated; the drawing shows `color`)
  const Attachment* attachment = nullptr;
  int attachmentState = 0;  // bookkeeping of the animation state
  std::vector<float> deform;  // vertices set by deform timelines (empty: the attachment's own)
  int sequenceIndex = -1;     // frame set by a sequence timeline (-1: the setup frame)

  // Drawing state: the picture and the attachment it shows.
  std::unique_ptr<Image> image;
  const Attachment* imageAttachment = nullptr;
  const Attachment* failedAttachment = nullptr;  // createImage gave nothing for it
  std::unique_ptr<MeshImage> mesh;  // the triangles shown, and the picture they show
  std::string meshPath;
  bool meshFailed = false;  // createMesh gave nothing for meshPath

  const std::string& name() const { return data->name; }
  void setToSetupPose(const Skeleton& skeleton);
};

class Skeleton {
 public:
  using CreateImage = std::function<std::unique_ptr<Image>(const RegionAttachment&)>;
  using ModifyImage = std::function<bool(Image&, const RegionAttachment&)>;
  using DebugDraw = std::function<void(const Skeleton&)>;
  // A triangle list showing the picture `path` (a mesh's, or a clipped region's) for the
  // attachment, or nothing.
  using CreateMesh = std::function<std::unique_ptr<MeshImage>(const std::string& path, const Attachment&)>;

  explicit Skeleton(std::shared_ptr<const SkeletonData> data);
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

  const SkeletonData& data() const { return *data_; }
  std::shared_ptr<const SkeletonData> sharedData() const { return data_; }

  std::vector<Bone> bones;
  std::vector<Slot> slots;
  std::vector<Slot*> drawOrder;
  Color color;
  float x = 0, y = 0;  // world position of the root's parent space
  bool flipX = false, flipY = false;  // mirror the whole figure about its origin

  float scaleX() const { return flipX ? -1.f : 1.f; }
  float scaleY() const { return flipY ? -1.f : 1.f; }

  // Constraints, in the order of SkeletonData::constraints.
  std::vector<std::unique_ptr<Constraint>> constraints;
  Constraint* findConstraint(ConstraintKind kind, std::string_view name);

  // The skeleton's clock, which physics constraints follow: update() advances it. Kept in
  // double so that fixed physics steps land where the reference runtime's land.
  double time = 0;
  void update(double delta) { time += delta; }

  Bone* rootBone() { return bones.empty() ? nullptr : &bones[0]; }
  Bone* findBone(std::string_view name);
  Slot* findSlot(std::string_view name);
  const Skin* skin() const { return skin_; }

  void setToSetupPose();
  void setBonesToSetupPose();  // bones and constraints
  void setSlotsToSetupPose();  // attachment and colour of every slot, and the draw order

  // Sets the skin (null for none). Slots showing an attachment of the old skin switch to the
  // new skin's attachment of the same key; with no old skin, slots take their setup
  // attachment from the new skin.
  void setSkin(const Skin* skin);
  bool setSkin(std::string_view name);  // false when no skin has that name

  // The slot's attachment under `key` in the current skin, else in the default skin.
  const Attachment* getAttachment(int slot, std::string_view key) const;
  const Attachment* getAttachment(std::string_view slot, std::string_view key) const;
  // Shows the attachment under `key` on the slot; false when the slot or key is unknown.
  bool setAttachment(std::string_view slot, std::string_view key);
  static void setSlotAttachment(Slot& slot, const Attachment* attachment);

  // The slot's bounding box of that skin key (current or default skin), or null.
  const BoundingBoxAttachment* boundingBox(std::string_view slot, std::string_view key) const;

  // Poses every bone from its local transform and applies the constraints in the update
  // order, then draws when the image hooks are set. Physics constraints step to the
  // skeleton's time.
  void updateWorldTransform() { updateWorldTransform(Physics::Update); }
  void updateWorldTransform(Physics physics);
  // Builds the update order again; needed only after changing bones' or constraints' data
  // (setSkin does it itself).
  void updateCache();
  const std::vector<UpdateOrder::Step>& updateSteps() const { return steps_; }

  // Moves or turns every physics constraint's memory of its bone (see PhysicsConstraint).
  void physicsTranslate(float x, float y);
  void physicsRotate(float x, float y, float degrees);

  // Drawing. createImage gives a picture for a region or nothing; modifyImage reports
  // whether an existing picture now shows a different region.
  CreateImage createImage;
  ModifyImage modifyImage;
  CreateMesh createMesh;  // meshes and clipped regions; without it they are not drawn
  bool debugBones = false, debugBounds = false;
  DebugDraw debugDraw;  // called after drawing when either debug flag is on
  // Called at the end of every drawing, once every picture of it has been shown (before
  // debugDraw).
  std::function<void()> drawn;
  void draw();
  // Removes every picture (they are made again at the next drawing).
  void clearImages();

  // Screen-space (y down) bounds of the region attachments shown, false when none.
  bool bounds(float& minX, float& minY, float& maxX, float& maxY) const;

 private:
  std::shared_ptr<const SkeletonData> data_;
  const Skin* skin_ = nullptr;
  std::shared_ptr<VertexDraw> vertexDraw_;  // meshes and clipping
  std::vector<UpdateOrder::Step> steps_;
  std::vector<Constraint*> byOrder_;  // constraints sorted by their `order`
  unsigned pass_ = 0;                 // counts updates of the world transforms
  friend struct Bone;
};

}  // namespace skel
