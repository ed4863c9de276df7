#pragma once
// Vector shapes: rectangles and polygons, filled and optionally stroked.
#include <span>
#include <vector>

#include "DisplayObject.h"

namespace eng {

// An outlined shape's bounds widened by its stroke (drawn centred on the edges, its ends
// reaching half a width past each corner).
bool strokedBounds(const DisplayObject& o, double strokeWidth, Bounds& out);

class Rect : public DisplayObject {
 public:
  static Ref<Rect> create(double x, double y, double width, double height);
  Color strokeColor{0, 0, 0, 1};
  double strokeWidth = 0;  // 0: no stroke
  std::string_view type() const override { return "rect"; }
  void dump(nlohmann::json& out) const override;
  void render(RenderContext& rc, const Affine& parentWorld, double parentAlpha) const override;
  bool drawnBounds(Bounds& out) const override { return strokedBounds(*this, strokeWidth, out); }
};

// A polygon from vertices in any coordinates; it is anchored at the vertices' bounds, so with
// the default anchor (0.5, 0.5) the object's (x, y) is the centre of those bounds.
class Polygon : public DisplayObject {
 public:
  static Ref<Polygon> create(double x, double y, std::vector<Point> vertices);
  Color strokeColor{0, 0, 0, 1};
  double strokeWidth = 0;
  const std::vector<Point>& vertices() const { return vertices_; }
  void setVertices(std::vector<Point> v);
  // The same, copied into the room the polygon has (a rebuilt screen's shapes allocate nothing).
  void assignVertices(std::span<const Point> v);
  void outlineInto(std::vector<Point>& out) const override;
  std::string_view type() const override { return "polygon"; }
  void leaveStorage(ObjectStorage& s) override;
  void takeStorage(ObjectStorage& s) override;
  void reserveRoom() override;
  void dump(nlohmann::json& out) const override;
  void render(RenderContext& rc, const Affine& parentWorld, double parentAlpha) const override;
  bool drawnBounds(Bounds& out) const override { return strokedBounds(*this, strokeWidth, out); }
 private:
  std::vector<Point> vertices_;
  Bounds vb_;
};

// A filled circle (drawn as a polygon of many sides).
class Circle : public DisplayObject {
 public:
  static Ref<Circle> create(double x, double y, double radius);
  double radius() const { return width / 2; }
  Color strokeColor{0, 0, 0, 1};
  double strokeWidth = 0;
  void outlineInto(std::vector<Point>& out) const override;
  std::string_view type() const override { return "circle"; }
  void render(RenderContext& rc, const Affine& parentWorld, double parentAlpha) const override;
  bool drawnBounds(Bounds& out) const override { return strokedBounds(*this, strokeWidth, out); }
};

}  // namespace eng
