// The game's blocky pixel font, written as a TrueType file by our own small
// writer: one square outline cell per grid pixel, merged into contours per glyph.
#pragma once

#include <string>

namespace assets {

/// Font units per grid pixel; the em is 10 pixels, so a text of size 20 draws
/// each grid pixel as a crisp 2 x 2 block.
inline constexpr int kUnitsPerPixel = 100;
inline constexpr int kUnitsPerEm = 1000;
/// Every stroke is grown by this many units on each side: a touch of weight that
/// keeps the counters open (a grid pixel of ink becomes 124 units, a gap 76).
inline constexpr int kEmbolden = 12;

/// The complete TrueType file of the family `family` (style "Regular").
std::string buildFont(const std::string& family);

/// The licence text shipped beside the font.
std::string fontLicence(const std::string& family);

}  // namespace assets
