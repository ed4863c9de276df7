// The game's pixel alphabet: every glyph as a small bitmap on a grid of 7 rows
// above the baseline and 2 below, and the tracer that turns a bitmap into closed
// outlines. The font writer and the title logo both draw from it, so the menus
// and the logo share one letterform.
#pragma once

#include <string>
#include <vector>

namespace assets {

struct Glyph {
  char32_t code = 0;
  int width = 0;                  ///< columns
  std::vector<std::string> rows;  ///< top row first; row 6 sits on the baseline; '#' is ink
  bool ink(int col, int row) const;
};

/// Number of rows above the baseline (cap height) and below it (descender).
inline constexpr int kCapRows = 7;
inline constexpr int kDescentRows = 2;
/// Advance of the space, in columns.
inline constexpr int kSpaceColumns = 3;

/// Every glyph of the alphabet (not the space), in ascending code order.
const std::vector<Glyph>& alphabet();
/// The glyph for `c`, or nullptr.
const Glyph* findGlyph(char32_t c);

struct Point2 {
  int x = 0;
  int y = 0;
};

/// Closed outlines of a glyph's ink in grid units: x grows right, y grows up with
/// the baseline at y = 0 (a cell of row r spans y = 6 - r .. 7 - r). Outer contours
/// run clockwise and holes counter-clockwise (ink on the right-hand side), with
/// collinear points removed, as TrueType expects.
std::vector<std::vector<Point2>> traceOutlines(const Glyph& g);

}  // namespace assets
