// Small vector-drawing helpers over Cairo shared by the content generators.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace content {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

/// 0xRRGGBB to 0..1 channels.
constexpr Rgb hex(std::uint32_t v) {
  return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t);
Rgb lighter(Rgb c, double t);  ///< towards white by t
Rgb darker(Rgb c, double t);   ///< towards black by t

void setColor(cairo_t* cr, Rgb c, double alpha = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);

/// Fills the current path with `fill` and strokes it with `outline` at
/// `outlineWidth` units (round joins), preserving nothing.
void fillAndStroke(cairo_t* cr, Rgb fill, Rgb outline, double outlineWidth);

/// Fills the current path with a vertical gradient from `top` to `bottom`
/// spanning y0..y1, then strokes it with `outline`.
void gradientFillAndStroke(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, Rgb outline,
                           double outlineWidth);

}  // namespace content
