#pragma once
// Attachments: what a slot can show or hold. Regions are pictures placed on one bone; the
// vertex attachments (meshes, bounding boxes, paths, clipping polygons) carry vertices that
// sit either in their slot's bone space or, weighted, in the spaces of several bones.
// Lengths are already multiplied by the scale factor given to the reader.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skel {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

struct Slot;
class Skeleton;

enum class AttachmentType { Region, BoundingBox, Mesh, Path, Point, Clipping };

struct Attachment {
  explicit Attachment(AttachmentType t) : type(t) {}
  virtual ~Attachment() = default;
  AttachmentType type;
  std::string name;  // the attachment's own name ("name" in the file, else its skin key)
};

// A numbered run of pictures shown in turn: the frame paths are the attachment's path
// followed by start + index, padded with zeros to `digits`.
struct Sequence {
  int count = 1;
  int start = 1;
  int digits = 0;
  int setupIndex = 0;  // the frame shown when no sequence timeline says otherwise
  std::string framePath(const std::string& base, int index) const;
};

// A picture placed relative to its bone.
struct RegionAttachment : Attachment {
  RegionAttachment() : Attachment(AttachmentType::Region) {}
  std::string path;  // image name; the attachment's name unless the file gives one
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  float width = 32, height = 32;
  Color color;
  std::optional<Sequence> sequence;
  // With a sequence: one region per frame, alike but for the path.
  std::vector<std::unique_ptr<RegionAttachment>> frames;
  const RegionAttachment& frame(int sequenceIndex) const;

  // The four corners in skeleton space (bottom left, top left, top right, bottom right), as
  // x, y pairs, and the matching texture coordinates (v grows downward).
  void computeWorldVertices(const Slot& slot, float* out) const;
  static const float kUVs[8];
};

// Vertices in the slot's bone space (x, y pairs) or, when weighted, per vertex a bone
// count followed by that many (bone index); `vertices` then holds (x, y, weight) per
// influence.
struct VertexAttachment : Attachment {
  explicit VertexAttachment(AttachmentType t) : Attachment(t) {}
  std::vector<int> bones;       // empty: not weighted
  std::vector<float> vertices;  // x, y pairs, or x, y, weight per influence
  int worldVerticesLength = 0;  // 2 per vertex
  // The attachment whose deform timelines apply to this one: itself, or a linked mesh's
  // parent when the linked mesh inherits its timelines.
  const VertexAttachment* timelineAttachment = this;
  int id = 0;  // numbers the vertex attachments of a skeleton, for timeline bookkeeping

  bool weighted() const { return !bones.empty(); }
  int vertexCount() const { return worldVerticesLength / 2; }
  // World positions of `count` floats of vertices from float `start`, written from
  // out[offset] every `stride` floats. The slot's deform, when set, offsets the vertices.
  void computeWorldVertices(const Skeleton& skeleton, const Slot& slot, int start, int count, float* out,
                            int offset, int stride) const;
};

// A polygon in its bone's space, for hit areas.
struct BoundingBoxAttachment : VertexAttachment {
  BoundingBoxAttachment() : VertexAttachment(AttachmentType::BoundingBox) {}
  Color color;
};

// A textured triangle mesh. Linked meshes share their parent's geometry (copied here) and
// keep their own picture, colour and size.
struct MeshAttachment : VertexAttachment {
  MeshAttachment() : VertexAttachment(AttachmentType::Mesh) {}
  std::string path;
  std::vector<float> uvs;             // per vertex, 0..1 over the picture, v downward
  std::vector<unsigned short> triangles;  // vertex indices, three per triangle
  int hullLength = 0;                 // floats of vertices on the outline (the first ones)
  std::vector<unsigned short> edges;  // pairs of vertex float offsets (2 x index) the editor draws
  float width = 0, height = 0;
  Color color;
  std::optional<Sequence> sequence;
  const MeshAttachment* parentMesh = nullptr;  // a linked mesh's parent

  std::string framePath(int sequenceIndex) const;
};

// A chain of cubic Bezier curves: per curve, (in handle, point, out handle) vertex triples.
struct PathAttachment : VertexAttachment {
  PathAttachment() : VertexAttachment(AttachmentType::Path) {}
  bool closed = false, constantSpeed = true;
  std::vector<float> lengths;  // length of each curve, accumulated
  Color color;
};

// A point and a direction on a bone, for attaching things in code.
struct PointAttachment : Attachment {
  PointAttachment() : Attachment(AttachmentType::Point) {}
  float x = 0, y = 0, rotation = 0;
  Color color;
  void computeWorldPosition(const Slot& slot, float& wx, float& wy) const;
  float computeWorldRotation(const Slot& slot) const;  // degrees, counter-clockwise
};

// A polygon that clips the drawing of the slots from its own through `endSlot` in draw order.
struct ClippingAttachment : VertexAttachment {
  ClippingAttachment() : VertexAttachment(AttachmentType::Clipping) {}
  int endSlot = -1;  // -1: to the end of the draw order
  Color color;
};

// The picture a mesh or region shows at a sequence index (-1: the setup frame).
int sequenceFrame(const std::optional<Sequence>& sequence, int sequenceIndex);

}  // namespace skel
