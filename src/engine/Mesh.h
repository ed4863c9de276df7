#pragma once
// A textured triangle list: vertices in the object's own coordinates, texture coordinates
// over a picture (a whole image or one frame of a sheet) and three vertex indices per
// triangle, tinted by `fill` and faded by `alpha`. Without a picture the triangles are
// filled with the fill colour. An optional outline (a closed loop of points) is stroked on
// top, for developer views.
#include <vector>

#include "DisplayObject.h"

namespace eng {

class Texture;
class ImageSheet;

class Mesh : public DisplayObject {
 public:
  static Ref<Mesh> create();

  // Replaces the triangles: x, y and u, v pairs per vertex, indices below vertexCount.
  void setTriangles(const float* xy, const float* uv, int vertexCount, const unsigned short* indices, int indexCount);
  void setTexture(Ref<Texture> texture);
  // One frame of a sheet: u, v 0..1 span the frame's untrimmed picture.
  void setSheetFrame(Ref<ImageSheet> sheet, int frame);
  void clearPicture();

  std::vector<Point> outlinePoints;  // stroked when strokeWidth > 0
  Color strokeColor{0, 0, 0, 1};
  double strokeWidth = 0;

  int vertexCount() const { return static_cast<int>(points_.size()); }
  int triangleCount() const { return static_cast<int>(indices_.size() / 3); }
  const std::vector<Point>& points() const { return points_; }

  Bounds localBounds() const override;
  std::string_view type() const override { return "mesh"; }
  void dump(nlohmann::json& out) const override;
  void render(RenderContext& rc, const Affine& parentWorld, double parentAlpha) const override;

 private:
  std::vector<Point> points_, uvs_;
  std::vector<unsigned short> indices_;
  Ref<Texture> texture_;
  Ref<ImageSheet> sheet_;
  int frame_ = 1;
};

}  // namespace eng
