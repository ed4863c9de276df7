/*
 * Turns strings of pixel glyphs into cairo paths and wraps the stroke, fill and gradient steps
 * that paint them. The text and star helpers just append to the current path, and stroke, fill and
 * linear keep it, so one shape can be painted several times until the caller drops it. radialGlow
 * differs: it builds its own path and uses it up.
 */
#include "Paint.h"

#include <cmath>

namespace assets {

namespace {

// Smears the ink one column to the right: row "#..#" becomes "##.##", so gaps narrow by one. It
// asks ink() about columns -1 and g.width, outside the bitmap.
Glyph embolden(const Glyph& g) {
  Glyph b = g;
  b.width = g.width + 1;
  for (std::size_t r = 0; r < g.rows.size(); ++r) {
    std::string row(b.width, '.');
    for (int c = 0; c < b.width; ++c) row[c] = g.ink(c, int(r)) || g.ink(c - 1, int(r)) ? '#' : '.';
    b.rows[r] = row;
  }
  return b;
}

// Holes run opposite to outer contours, so the winding rule leaves them open. A character without
// a glyph adds no advance. Returns the width without the last gap.
double glyphRun(cairo_t* cr, const std::string& text, double x, double baseline, double cellW, double cellH,
                double skew, double gapColumns, bool bold) {
  double pen = x;
  for (char ch : text) {
    if (ch == ' ') {
      pen += kSpaceColumns * cellW;
      continue;
    }
    const Glyph* found = findGlyph(static_cast<unsigned char>(ch));
    if (!found) continue;
    Glyph thick = bold ? embolden(*found) : *found;
    const Glyph* g = &thick;
    for (const auto& contour : traceOutlines(*g)) {
      bool first = true;
      for (const auto& p : contour) {
        double py = baseline - p.y * cellH;
        // The slant grows with height: at skew 0.16 a point 65.8 above the baseline moves 10.5
        // right, and one below it moves left.
        double px = pen + p.x * cellW + skew * (p.y * cellH);
        if (first) cairo_move_to(cr, px, py);
        else cairo_line_to(cr, px, py);
        first = false;
      }
      cairo_close_path(cr);
    }
    pen += (g->width + gapColumns) * cellW;
  }
  return pen - x - gapColumns * cellW;
}

// Must add up as glyphRun does, with extra = 1 for the column embolden adds: two bold glyphs of
// width 5 with gap 1 give 2 * 7 - 1 = 13.
int columns(const std::string& text, double gapColumns, int extra) {
  double cols = 0;
  for (char ch : text) {
    if (ch == ' ') {
      cols += kSpaceColumns;
      continue;
    }
    if (const Glyph* g = findGlyph(static_cast<unsigned char>(ch))) cols += g->width + extra + gapColumns;
  }
  return static_cast<int>(std::lround(cols - gapColumns));
}

}  // namespace

double textPath(cairo_t* cr, const std::string& text, double x, double baseline, double cellW, double cellH,
                double skew, double gapColumns) {
  return glyphRun(cr, text, x, baseline, cellW, cellH, skew, gapColumns, false);
}
double boldTextPath(cairo_t* cr, const std::string& text, double x, double baseline, double cellW, double cellH,
                    double skew, double gapColumns) {
  return glyphRun(cr, text, x, baseline, cellW, cellH, skew, gapColumns, true);
}
int textColumns(const std::string& text, double gapColumns) { return columns(text, gapColumns, 0); }
int boldTextColumns(const std::string& text, double gapColumns) { return columns(text, gapColumns, 1); }

void radialGlow(cairo_t* cr, double cx, double cy, double r, Rgb c, double aIn, double aOut) {
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, aIn);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, aOut);
  cairo_set_source(cr, p);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  // Fills whatever path was still pending too, so call this with an empty one.
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void starPath(cairo_t* cr, double cx, double cy, double rOut, double rIn, int points, double rotation) {
  for (int i = 0; i < points * 2; ++i) {
    // Starts at the top, as y grows down; five points step by 36 degrees, tip then notch.
    double a = rotation - M_PI / 2 + i * M_PI / points;
    double r = i % 2 ? rIn : rOut;
    double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    if (i == 0) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

// The width is measured under the matrix in force at this call, not the one the path was built
// with.
void stroke(cairo_t* cr, Rgb c, double w, double alpha) {
  content::setColor(cr, c, alpha);
  cairo_set_line_width(cr, w);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke_preserve(cr);
}

void fill(cairo_t* cr, Rgb c, double alpha) {
  content::setColor(cr, c, alpha);
  cairo_fill_preserve(cr);
}

void linear(cairo_t* cr, double x0, double y0, double x1, double y1, Rgb a, Rgb b, double alphaA, double alphaB) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, a.r, a.g, a.b, alphaA);
  cairo_pattern_add_color_stop_rgba(p, 1, b.r, b.g, b.b, alphaB);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
}

}  // namespace assets
