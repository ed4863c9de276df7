/*
 * Makes, dumps and draws the filled shapes with their optional strokes. Drawing is shared:
 * outlineInto gives a shape's points in local units, and renderOutlined fills them and strokes
 * over the fill. A Polygon keeps its vertices as given, with their bounds in vb_, and fits them to
 * width, height and anchor only when the outline is asked for. Its vertex buffer passes through
 * ObjectStorage so that the room can be used again.
 */
#include "Shapes.h"

#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "Pool.h"
#include "Render.h"

namespace eng {

static nlohmann::json colorJson(Color c) { return {{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}}; }
static Color withAlpha(Color c, double a) {
  c.a = float(c.a * a);
  return c;
}

static void dumpStroke(nlohmann::json& out, Color color, double width) {
  if (width <= 0) return;
  out["strokeWidth"] = width;
  out["strokeColor"] = colorJson(color);
}

// A filled outline with an optional stroke, as rectangles and polygons draw.
bool strokedBounds(const DisplayObject& o, double strokeWidth, Bounds& out) {
  // The corner of a stroke piece lies half the width times the square root of 2 from its vertex:
  // for width 4 that is about 2.83, inside the 4 added on each side. Empty bounds stay empty.
  out = o.localBounds();
  if (strokeWidth > 0 && !out.empty()) {
    // A full width covers the half width a stroke reaches out, even at a corner's diagonal.
    out.xMin -= strokeWidth;
    out.yMin -= strokeWidth;
    out.xMax += strokeWidth;
    out.yMax += strokeWidth;
  }
  return true;
}

static void renderOutlined(const DisplayObject& o, Color stroke, double strokeWidth, RenderContext& rc,
                           const Affine& pw, double pa) {
  if (!o.isVisible || o.alpha <= 0) return;
  Affine w = pw * o.localTransform();
  // Opacity multiplies down the tree: a parent at 0.5 and a shape at 0.5 draw at 0.25, times the
  // colour's own alpha.
  double a = pa * o.alpha;
  // One buffer serves every shape, so its points hold only until the next shape is drawn, and
  // drawing must stay on one thread.
  static std::vector<Point> pts;  // reused: drawing allocates nothing once it has grown
  o.outlineInto(pts);
  // Fill first: the stroke is centred on the edge, so its inner half has to cover the fill.
  rc.polygon(w, pts, withAlpha(o.fill, a), o.blendMode);
  if (strokeWidth > 0) rc.stroke(w, pts, strokeWidth, withAlpha(stroke, a), o.blendMode);
}

Ref<Rect> Rect::create(double x, double y, double w, double h) {
  auto r = Recycler<Rect, ObjectStorage>::make();
  r->x = x;
  r->y = y;
  r->width = w;
  r->height = h;
  return r;
}

void Rect::dump(nlohmann::json& out) const {
  DisplayObject::dump(out);
  out["width"] = width;
  out["height"] = height;
  dumpStroke(out, strokeColor, strokeWidth);
}

void Rect::render(RenderContext& rc, const Affine& pw, double pa) const {
  renderOutlined(*this, strokeColor, strokeWidth, rc, pw, pa);
}

// ---------------------------------------------------------------------------------------

Ref<Polygon> Polygon::create(double x, double y, std::vector<Point> v) {
  auto p = Recycler<Polygon, ObjectStorage>::make();
  p->x = x;
  p->y = y;
  p->assignVertices(v);
  return p;
}

void Polygon::leaveStorage(ObjectStorage& s) {
  DisplayObject::leaveStorage(s);
  // vb_ is not touched, so it no longer matches until vertices are set again.
  s.points = std::move(vertices_);
}
void Polygon::reserveRoom() {
  DisplayObject::reserveRoom();
  vertices_.reserve(32);
}
void Polygon::takeStorage(ObjectStorage& s) {
  DisplayObject::takeStorage(s);
  s.points.clear();
  // Keeps the larger buffer: room for 64 points replaces room for 32, while room for 16 stays in
  // s. Vertices held before a swap are lost, so they must be set afterwards.
  if (s.points.capacity() > vertices_.capacity()) vertices_ = std::move(s.points);
}

// v must not point into this polygon's own vertices_, which are overwritten while v is read. Width
// and height are reset to the new bounds, dropping a size set earlier.
void Polygon::assignVertices(std::span<const Point> v) {
  vertices_.assign(v.begin(), v.end());
  vb_ = Bounds{};
  for (auto& p : vertices_) vb_.add(p);
  width = vb_.empty() ? 0 : vb_.xMax - vb_.xMin;
  height = vb_.empty() ? 0 : vb_.yMax - vb_.yMin;
}

// Takes over the caller's buffer in place of the polygon's own; otherwise it has the same effect
// as assignVertices.
void Polygon::setVertices(std::vector<Point> v) {
  vertices_ = std::move(v);
  vb_ = Bounds{};
  for (auto& p : vertices_) vb_.add(p);
  width = vb_.empty() ? 0 : vb_.xMax - vb_.xMin;
  height = vb_.empty() ? 0 : vb_.yMax - vb_.yMin;
}

void Polygon::outlineInto(std::vector<Point>& out) const {
  // The vertices' bounds are the object's box: the anchor point of that box sits at (0, 0).
  out.clear();
  if (vb_.empty()) return;
  double bw = vb_.xMax - vb_.xMin, bh = vb_.yMax - vb_.yMin;
  // Vertices from x = 10 to 30 with width set to 40 give sx = 2; with anchorX 0.5 they land at -20
  // and 20. A flat axis keeps scale 1, which avoids dividing by zero.
  double sx = bw > 0 ? width / bw : 1, sy = bh > 0 ? height / bh : 1;
  for (auto& p : vertices_)
    out.push_back({(p.x - vb_.xMin) * sx - anchorX * width, (p.y - vb_.yMin) * sy - anchorY * height});
}

void Polygon::dump(nlohmann::json& out) const {
  DisplayObject::dump(out);
  nlohmann::json v = nlohmann::json::array();
  // The vertices as given, before outlineInto scales and anchors them.
  for (auto& p : vertices_) v.push_back({p.x, p.y});
  out["vertices"] = v;
  dumpStroke(out, strokeColor, strokeWidth);
}

void Polygon::render(RenderContext& rc, const Affine& pw, double pa) const {
  renderOutlined(*this, strokeColor, strokeWidth, rc, pw, pa);
}

// ---------------------------------------------------------------------------------------

Ref<Circle> Circle::create(double x, double y, double r) {
  auto c = Recycler<Circle, ObjectStorage>::make();
  c->x = x;
  c->y = y;
  c->width = c->height = 2 * r;
  return c;
}

void Circle::outlineInto(std::vector<Point>& out) const {
  out.clear();
  // 48 sides are 7.5 degrees each; at radius 100 the edges fall at most about 0.2 units inside the
  // true circle. Unequal width and height give an ellipse.
  const int n = 48;
  double cx = (0.5 - anchorX) * width, cy = (0.5 - anchorY) * height;
  // The first point is not repeated at the end, since fill and stroke both join the last point to
  // the first.
  for (int i = 0; i < n; ++i) {
    double t = 2 * std::numbers::pi * i / n;
    out.push_back({cx + std::cos(t) * width / 2, cy + std::sin(t) * height / 2});
  }
}

void Circle::render(RenderContext& rc, const Affine& pw, double pa) const {
  renderOutlined(*this, strokeColor, strokeWidth, rc, pw, pa);
}

}  // namespace eng
