// Drawing helpers of the interface art: one outline colour, the pixel alphabet
// as vector paths, glows, stars and a seeded scatter for decorations.
#pragma once

#include "Glyphs.h"
#include "common/Draw.h"

#include <cairo.h>

#include <cstdint>
#include <string>

namespace assets {

using content::Rgb;
using content::hex;

/// The dark ink every piece of the interface is outlined with.
inline constexpr Rgb kInk = hex(0x1b1233);

/// Appends the outline of `text` to the current path. The baseline starts at
/// (x, baseline); each grid pixel is cellW x cellH; `skew` leans the letters
/// (x shift per unit of height). Returns the advance in units.
double textPath(cairo_t* cr, const std::string& text, double x, double baseline, double cellW, double cellH,
                double skew = 0, double gapColumns = 1);
/// The same, with every glyph emboldened: each vertical stroke one column wider.
double boldTextPath(cairo_t* cr, const std::string& text, double x, double baseline, double cellW, double cellH,
                    double skew = 0, double gapColumns = 1);
int boldTextColumns(const std::string& text, double gapColumns = 1);
/// Width of `text` in grid columns (with one-column gaps, no trailing gap).
int textColumns(const std::string& text, double gapColumns = 1);

/// A disc of colour fading from alpha aIn at the centre to aOut at radius r.
void radialGlow(cairo_t* cr, double cx, double cy, double r, Rgb c, double aIn, double aOut = 0);
/// A star path with `points` tips.
void starPath(cairo_t* cr, double cx, double cy, double rOut, double rIn, int points, double rotation = 0);
/// Strokes the current path (preserved) with width w in colour c.
void stroke(cairo_t* cr, Rgb c, double w, double alpha = 1.0);
/// Fills the current path (preserved).
void fill(cairo_t* cr, Rgb c, double alpha = 1.0);
void linear(cairo_t* cr, double x0, double y0, double x1, double y1, Rgb a, Rgb b, double alphaA = 1,
            double alphaB = 1);

/// A deterministic generator for placing decorations.
struct Scatter {
  std::uint32_t s;
  explicit Scatter(std::uint32_t seed) : s(seed * 2654435761u + 1) {}
  double next() {  // 0..1
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return (s & 0xffffff) / double(0x1000000);
  }
  double range(double lo, double hi) { return lo + (hi - lo) * next(); }
};

}  // namespace assets
