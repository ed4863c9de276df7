#pragma once
// Points, bounds, colours and 2D affine transforms in content coordinates
// (x grows to the right, y downward, angles in degrees, clockwise).
#include <algorithm>
#include <cmath>
#include <limits>

namespace eng {

struct Point {
  double x = 0, y = 0;
};

struct Bounds {
  double xMin = std::numeric_limits<double>::infinity();
  double yMin = std::numeric_limits<double>::infinity();
  double xMax = -std::numeric_limits<double>::infinity();
  double yMax = -std::numeric_limits<double>::infinity();
  bool empty() const { return xMin > xMax || yMin > yMax; }
  void add(Point p) {
    xMin = std::min(xMin, p.x); yMin = std::min(yMin, p.y);
    xMax = std::max(xMax, p.x); yMax = std::max(yMax, p.y);
  }
  void add(const Bounds& b) {
    if (b.empty()) return;
    add(Point{b.xMin, b.yMin}); add(Point{b.xMax, b.yMax});
  }
  // Edges count as inside.
  bool contains(Point p) const { return p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax; }
};

// Colour channels from 0 to 1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  static Color rgb255(int r, int g, int b, float a = 1) { return {r / 255.f, g / 255.f, b / 255.f, a}; }
  bool operator==(const Color&) const = default;
};

enum class Blend { Normal, Additive };

// x' = a*x + c*y + tx ; y' = b*x + d*y + ty
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  // Translation, then clockwise rotation (degrees, y down), then scale: the transform of a
  // display object placed at (x, y).
  static Affine compose(double x, double y, double rotationDeg, double sx, double sy) {
    double r = rotationDeg * M_PI / 180.0, cs = std::cos(r), sn = std::sin(r);
    return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
  }
  Affine operator*(const Affine& o) const {  // this applied after o
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  double determinant() const { return a * d - b * c; }
  Affine inverse() const {
    double det = determinant();
    if (det == 0) return {};
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  }
};

}  // namespace eng
