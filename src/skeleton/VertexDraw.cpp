/*
 * Turns mesh slots, and region slots inside a clip, into triangles with screen positions, texture
 * coordinates and a tint, and hands them to the slot's mesh object. Slots have to arrive in
 * drawing order after begin(), because a clipping slot sets a state that later slots use until the
 * end slot has been drawn. A clipping polygon is cut into counter-clockwise triangles once, and
 * each drawn triangle is then cut against each of those pieces. The working buffers are members
 * used again from slot to slot, so their contents last only until the next one.
 */
#include "skeleton/VertexDraw.h"

#include <cmath>

#include "skeleton/Skeleton.h"

namespace skel {

namespace {

// Twice the signed area of the triangle: above zero when c lies to the left of the line from a to
// b, zero when the three are in line. For (0,0), (1,0), (0,1) it is 1.
float cross(float ax, float ay, float bx, float by, float cx, float cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

}  // namespace

// ---- Clipper -------------------------------------------------------------------------------

void Clipper::start(const float* polygon, int floats) {
  pieces_.clear();
  const int n = floats / 2;
  if (n < 3) return;
  // Counter-clockwise (y up).
  float area = 0;
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    area += polygon[2 * i] * polygon[2 * j + 1] - polygon[2 * j] * polygon[2 * i + 1];
  }
  polygon_.assign(polygon, polygon + 2 * n);
  ring_.resize(n);
  // The ring holds point numbers, not coordinates, and is reversed for a clockwise polygon. The
  // tests below rely on this: a convex corner then has a positive cross product.
  for (int i = 0; i < n; ++i) ring_[i] = area >= 0 ? i : n - 1 - i;
  auto px = [&](int i) { return polygon_[2 * i]; };
  auto py = [&](int i) { return polygon_[2 * i + 1]; };
  auto piece = [&](int a, int b, int c) {
    for (int k : {a, b, c}) pieces_.push_back(px(k)), pieces_.push_back(py(k));
  };
  // Ear clipping: cut off a convex corner with no other point inside, until a triangle is left.
  int guard = 0;
  while (ring_.size() > 3 && guard++ < 4 * n) {
    const int m = static_cast<int>(ring_.size());
    bool cut = false;
    for (int i = 0; i < m; ++i) {
      int a = ring_[(i + m - 1) % m], b = ring_[i], c = ring_[(i + 1) % m];
      // A corner that bends inward or is flat cannot be an ear.
      if (cross(px(a), py(a), px(b), py(b), px(c), py(c)) <= 0) continue;
      bool ear = true;
      for (int k : ring_) {
        if (k == a || k == b || k == c) continue;
        // Points on an edge count as inside, so a corner touched by another point is left for a
        // later round.
        if (cross(px(a), py(a), px(b), py(b), px(k), py(k)) >= 0 && cross(px(b), py(b), px(c), py(c), px(k), py(k)) >= 0 &&
            cross(px(c), py(c), px(a), py(a), px(k), py(k)) >= 0) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      piece(a, b, c);
      ring_.erase(ring_.begin() + i);
      cut = true;
      break;
    }
    if (!cut) break;  // degenerate: the rest as a fan
  }
  // This also emits the last triangle in the normal case: a ring of three gives exactly one round.
  for (size_t i = 1; i + 1 < ring_.size(); ++i) {
    int a = ring_[0], b = ring_[i], c = ring_[i + 1];
    if (cross(px(a), py(a), px(b), py(b), px(c), py(c)) > 0) piece(a, b, c);
  }
  if (pieces_.empty()) pieces_.assign(6, 0.f);  // nothing inside: clips everything away
}

void Clipper::clip(const float* v, const float* uv, const unsigned short* tris, int indexCount) {
  vertices.clear();
  uvs.clear();
  triangles.clear();
  const size_t pieceCount = pieces_.size() / 6;
  for (int t = 0; t + 2 < indexCount; t += 3) {
    const int i0 = tris[t], i1 = tris[t + 1], i2 = tris[t + 2];
    const float x0 = v[2 * i0], y0 = v[2 * i0 + 1], x1 = v[2 * i1], y1 = v[2 * i1 + 1];
    const float x2 = v[2 * i2], y2 = v[2 * i2 + 1];
    const float det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
    // det is the divisor of the weights below, and a triangle without area has nothing to draw.
    if (det == 0 || !std::isfinite(det)) continue;
    for (size_t p = 0; p < pieceCount; ++p) {
      const float* q = &pieces_[p * 6];
      // Sutherland-Hodgman: keep what lies left of each edge of the convex piece.
      work_.assign({x0, y0, x1, y1, x2, y2});
      for (int e = 0; e < 3 && !work_.empty(); ++e) {
        // The modulo leads the third edge back to the first corner of the piece.
        const float ex = q[2 * e], ey = q[2 * e + 1], fx = q[(2 * e + 2) % 6], fy = q[(2 * e + 3) % 6];
        work2_.clear();
        const size_t n = work_.size() / 2;
        for (size_t k = 0; k < n; ++k) {
          float ax = work_[2 * k], ay = work_[2 * k + 1];
          float bx = work_[(2 * k + 2) % (2 * n)], by = work_[(2 * k + 3) % (2 * n)];
          float sa = cross(ex, ey, fx, fy, ax, ay), sb = cross(ex, ey, fx, fy, bx, by);
          if (sa >= 0) work2_.push_back(ax), work2_.push_back(ay);
          if ((sa >= 0) != (sb >= 0)) {
            // The signs differ here, so the divisor is not zero. With sa = 3 and sb = -1, s is
            // 0.75 and the new point lies three quarters of the way from a to b.
            float s = sa / (sa - sb);
            work2_.push_back(ax + (bx - ax) * s);
            work2_.push_back(ay + (by - ay) * s);
          }
        }
        work_.swap(work2_);
      }
      const size_t n = work_.size() / 2;
      if (n < 3) continue;
      const size_t first = vertices.size() / 2;
      // Indices are 16 bits wide. When the next piece would not fit, the result ends with the
      // whole pieces gathered so far.
      if (first + n > 65535) return;
      for (size_t k = 0; k < n; ++k) {
        float x = work_[2 * k], y = work_[2 * k + 1];
        // Barycentric weights in the original triangle carry the texture coordinates over.
        float a = ((y1 - y2) * (x - x2) + (x2 - x1) * (y - y2)) / det;
        float b = ((y2 - y0) * (x - x2) + (x0 - x2) * (y - y2)) / det;
        float c = 1 - a - b;
        vertices.push_back(x);
        vertices.push_back(y);
        uvs.push_back(uv[2 * i0] * a + uv[2 * i1] * b + uv[2 * i2] * c);
        uvs.push_back(uv[2 * i0 + 1] * a + uv[2 * i1 + 1] * b + uv[2 * i2 + 1] * c);
      }
      // A triangle cut by a convex piece stays convex, so a fan from its first point covers it:
      // five points give three triangles.
      for (size_t k = 1; k + 1 < n; ++k) {
        triangles.push_back(static_cast<unsigned short>(first));
        triangles.push_back(static_cast<unsigned short>(first + k));
        triangles.push_back(static_cast<unsigned short>(first + k + 1));
      }
    }
  }
}

// ---- VertexDraw ----------------------------------------------------------------------------

void VertexDraw::endClip(const Slot& slot) {
  // Called after the slot has been handled, so the end slot itself is still clipped.
  if (clipSlot_ && slot.data->index == clipEnd_) {
    clipper_.stop();
    clipSlot_ = nullptr;
  }
}

void VertexDraw::show(Skeleton& sk, Slot& slot, const float* world, const float* uvs, int vertexCount,
                      const unsigned short* triangles, int indexCount, const Color& tint) {
  MeshPose pose;
  if (clipper_.active()) {
    // From here on the pointers and counts refer to the clipper's own vectors, which the next
    // clip() overwrites. The counts may be zero.
    clipper_.clip(world, uvs, triangles, indexCount);
    world = clipper_.vertices.data();
    uvs = clipper_.uvs.data();
    vertexCount = static_cast<int>(clipper_.vertices.size() / 2);
    triangles = clipper_.triangles.data();
    indexCount = static_cast<int>(clipper_.triangles.size());
  }
  screen_.resize(static_cast<size_t>(vertexCount) * 2);
  for (int i = 0; i < vertexCount; ++i) {
    screen_[2 * i] = world[2 * i];
    // World space has y up and the screen has y down.
    screen_[2 * i + 1] = -world[2 * i + 1];
  }
  pose.vertices = screen_.data();
  pose.uvs = uvs;
  pose.vertexCount = vertexCount;
  pose.triangles = triangles;
  pose.indexCount = indexCount;
  // The three colours multiply channel by channel: 0.5, 0.5 and 1 give 0.25.
  pose.tint = {sk.color.r * slot.color.r * tint.r, sk.color.g * slot.color.g * tint.g,
               sk.color.b * slot.color.b * tint.b, sk.color.a * slot.color.a * tint.a};
  pose.additive = slot.data->blend == BlendMode::Additive;
  slot.mesh->show(pose);
}

bool VertexDraw::drawSlot(Skeleton& sk, Slot& slot) {
  const Attachment* att = slot.attachment;
  // An empty slot takes the same way as a point: nothing is drawn here and false is returned.
  const AttachmentType type = att ? att->type : AttachmentType::Point;
  if (type == AttachmentType::Clipping) {
    slot.image.reset(), slot.imageAttachment = nullptr, slot.mesh.reset();
    // While one clip runs, a second clipping slot does not replace it.
    if (!clipSlot_) {
      const auto& clip = static_cast<const ClippingAttachment&>(*att);
      world_.resize(clip.worldVerticesLength);
      clip.computeWorldVertices(sk, slot, 0, clip.worldVerticesLength, world_.data(), 0, 2);
      clipper_.start(world_.data(), clip.worldVerticesLength);
      if (clipper_.active()) {
        clipSlot_ = &slot;
        clipEnd_ = clip.endSlot;
      }
    }
    endClip(slot);
    return true;
  }
  const bool mesh = type == AttachmentType::Mesh;
  // Outside a clip a region goes back to the image path, so a mesh left from an earlier frame is
  // dropped first.
  if (!mesh && !(clipSlot_ && type == AttachmentType::Region)) {
    slot.mesh.reset();
    endClip(slot);
    return false;
  }
  slot.image.reset(), slot.imageAttachment = nullptr;

  const RegionAttachment* region = nullptr;
  const MeshAttachment* m = nullptr;
  const std::string* path;
  if (mesh) {
    m = static_cast<const MeshAttachment*>(att);
    if (m->sequence) {
      // Kept in a member because path still points to it after this block.
      sequencePath_ = m->framePath(slot.sequenceIndex);
      path = &sequencePath_;
    } else {
      path = &m->path;  // no copy each frame
    }
  } else {
    region = &static_cast<const RegionAttachment*>(att)->frame(slot.sequenceIndex);
    path = &region->path;
  }
  if (!slot.mesh || slot.meshPath != *path) {
    // A failed creation is remembered with its path, so the hook is not asked again each frame.
    // Another path gives a new try.
    if (!(slot.meshFailed && slot.meshPath == *path)) {
      slot.mesh = sk.createMesh ? sk.createMesh(*path, *att) : nullptr;
      slot.meshPath = *path;
      slot.meshFailed = !slot.mesh;
    } else {
      slot.mesh.reset();
    }
  }
  if (slot.mesh) {
    if (m) {
      world_.resize(m->worldVerticesLength);
      m->computeWorldVertices(sk, slot, 0, m->worldVerticesLength, world_.data(), 0, 2);
      show(sk, slot, world_.data(), m->uvs.data(), m->vertexCount(), m->triangles.data(),
           static_cast<int>(m->triangles.size()), m->color);
    } else {
      world_.resize(8);
      region->computeWorldVertices(slot, world_.data());
      show(sk, slot, world_.data(), RegionAttachment::kUVs, 4, quad_.data(), 6, region->color);
    }
  }
  endClip(slot);
  return true;
}

}  // namespace skel
