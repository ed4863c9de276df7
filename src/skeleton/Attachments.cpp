// World positions of attachments: region corners, vertex attachments plain and weighted,
// points; and the frames of sequences.
#include <algorithm>
#include <cmath>

#include "skeleton/Skeleton.h"

namespace skel {

namespace {
constexpr float kDegRad = 3.1415927f / 180.f;
}

// With start 1 and digits 4, index 2 on base "run_" gives "run_0003". A number longer than
// `digits` is kept whole.
std::string Sequence::framePath(const std::string& base, int index) const {
  std::string n = std::to_string(start + index);
  if (static_cast<int>(n.size()) < digits) n.insert(0, static_cast<size_t>(digits) - n.size(), '0');
  return base + n;
}

int sequenceFrame(const std::optional<Sequence>& sequence, int sequenceIndex) {
  if (!sequence) return 0;
  int i = sequenceIndex < 0 ? sequence->setupIndex : sequenceIndex;
  // Indices past the end hold the last frame: 9 of 5 frames gives 4. The inner max keeps the
  // clamp's bounds in order for a count of 0.
  return std::clamp(i, 0, std::max(0, sequence->count - 1));
}

const RegionAttachment& RegionAttachment::frame(int sequenceIndex) const {
  if (frames.empty()) return *this;
  return *frames[static_cast<size_t>(sequenceFrame(sequence, sequenceIndex)) % frames.size()];
}

std::string MeshAttachment::framePath(int sequenceIndex) const {
  if (!sequence) return path;
  return sequence->framePath(path, sequenceFrame(sequence, sequenceIndex));
}

const float RegionAttachment::kUVs[8] = {0, 1, 0, 0, 1, 0, 1, 1};

// Scales around the region's centre, rotates, then shifts by x, y, all in bone space, before the
// bone takes each corner to the skeleton. A width of 32 with scaleX 2 spans -32 to 32.
void RegionAttachment::computeWorldVertices(const Slot& slot, float* out) const {
  const Bone& bone = *slot.bone;
  float lx = -width / 2 * scaleX, ly = -height / 2 * scaleY;
  float lx2 = lx + width * scaleX, ly2 = ly + height * scaleY;
  float c = std::cos(rotation * kDegRad), s = std::sin(rotation * kDegRad);
  // The corner order must match kUVs, which pairs with it entry by entry.
  const float corners[8] = {lx, ly, lx, ly2, lx2, ly2, lx2, ly};
  for (int i = 0; i < 8; i += 2) {
    float px = corners[i] * c - corners[i + 1] * s + x, py = corners[i] * s + corners[i + 1] * c + y;
    bone.localToWorld(px, py, out[i], out[i + 1]);
  }
}

void VertexAttachment::computeWorldVertices(const Skeleton& skeleton, const Slot& slot, int start, int count,
                                            float* out, int offset, int stride) const {
  // The end is counted in output floats: 8 floats of vertices with a stride of 5 from offset 0 end
  // at 20.
  const int end = offset + (count >> 1) * stride;
  const std::vector<float>& deform = slot.deform;
  // A deform holds the vertices (plain) or an offset per influence (weighted).
  const size_t deformLength = bones.empty() ? vertices.size() : vertices.size() / 3 * 2;
  // A deform whose size doesn't fit this attachment is ignored and the undeformed vertices are
  // used.
  const bool deformed = !deform.empty() && deform.size() == deformLength;
  if (bones.empty()) {
    const float* v = deformed ? deform.data() : vertices.data();
    const Bone& bone = *slot.bone;
    for (int i = start, w = offset; w < end; i += 2, w += stride) {
      float vx = v[i], vy = v[i + 1];
      out[w] = vx * bone.a + vy * bone.b + bone.worldX;
      out[w + 1] = vx * bone.c + vy * bone.d + bone.worldY;
    }
    return;
  }
  // Skip the influences of the vertices before `start`.
  int v = 0, skip = 0;
  // Vertices have differing numbers of bones, so the place of `start` can only be found by walking
  // the counts.
  for (int i = 0; i < start; i += 2) {
    int n = bones[v];
    v += n + 1;
    skip += n;
  }
  const std::vector<Bone>& skeletonBones = skeleton.bones;
  for (int w = offset, b = skip * 3, f = skip * 2; w < end; w += stride) {
    float wx = 0, wy = 0;
    int n = bones[v++];
    // From here `n` is the index just past this vertex's bones.
    n += v;
    for (; v < n; ++v, b += 3) {
      const Bone& bone = skeletonBones[bones[v]];
      float vx = vertices[b], vy = vertices[b + 1], weight = vertices[b + 2];
      if (deformed) {
        vx += deform[f];
        vy += deform[f + 1];
        f += 2;
      }
      // Weights are applied as stored, without being normalised.
      wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
      wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
    }
    out[w] = wx;
    out[w + 1] = wy;
  }
}

void PointAttachment::computeWorldPosition(const Slot& slot, float& wx, float& wy) const {
  slot.bone->localToWorld(x, y, wx, wy);
}

float PointAttachment::computeWorldRotation(const Slot& slot) const {
  const Bone& b = *slot.bone;
  float r = rotation * kDegRad, c = std::cos(r), s = std::sin(r);
  // Turns the direction by the bone's matrix without its translation, so scale and shear affect
  // the angle. The result lies between -180 and 180.
  float x = c * b.a + s * b.b, y = c * b.c + s * b.d;
  return std::atan2(y, x) / kDegRad;
}

}  // namespace skel
