#pragma once
// The drawing of meshes and clipping for Skeleton::draw: meshes and regions inside a
// clipping polygon go to the createMesh hook as triangles; everything else is left to the
// region image hook.
#include <string>
#include <vector>

namespace skel {

class Skeleton;
struct Slot;
struct ClippingAttachment;

// Clips triangles to a simple polygon (convex or not). The polygon is cut into triangles;
// each drawn triangle is clipped against each of them.
class Clipper {
 public:
  // Starts clipping to the polygon (x, y pairs); fewer than three points clip nothing.
  void start(const float* polygon, int floats);
  void stop() { pieces_.clear(); }
  bool active() const { return !pieces_.empty(); }
  // Clips the triangles (vertex indices into x, y pairs and u, v pairs). The result, in
  // vertices, uvs and triangles, replaces the previous one.
  void clip(const float* vertices, const float* uvs, const unsigned short* triangles, int indexCount);
  std::vector<float> vertices, uvs;
  std::vector<unsigned short> triangles;

 private:
  std::vector<float> pieces_;  // convex pieces, three points (six floats) each, counter-clockwise
  std::vector<float> polygon_, work_, work2_;
  std::vector<int> ring_;
};

class VertexDraw {
 public:
  void begin() { clipper_.stop(), clipSlot_ = nullptr, clipEnd_ = -1; }
  // Draws the slot when it shows a mesh or a clipping polygon, or a region inside a clip,
  // and returns true; false leaves the slot to the region path.
  bool drawSlot(Skeleton& skeleton, Slot& slot);

 private:
  void show(Skeleton& skeleton, Slot& slot, const float* world, const float* uvs, int vertexCount,
            const unsigned short* triangles, int indexCount, const struct Color& tint);
  void endClip(const Slot& slot);
  Clipper clipper_;
  const Slot* clipSlot_ = nullptr;
  int clipEnd_ = -1;
  std::vector<float> world_, screen_;
  std::string sequencePath_;
  std::vector<unsigned short> quad_{0, 1, 2, 2, 3, 0};
};

}  // namespace skel
