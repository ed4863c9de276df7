// The two interface sheets: `buttons` (menu button parts, icons, the title logo,
// the power-bar frame) and `punches` (the six frames of the impact flash).
#pragma once

#include <cairo.h>

#include <string>

namespace assets {

/// The title logo in its untrimmed 329 x 128 picture.
inline constexpr int kTitleWidth = 329, kTitleHeight = 128;
void drawTitle(cairo_t* cr);

/// Draws frame `name` of the buttons sheet centred at (cx, cy) at `scale` (the
/// title as its whole 329 x 128 picture). False when there is no such frame.
bool drawButtonPiece(cairo_t* cr, const std::string& name, double cx, double cy, double scale);

/// Writes images/buttons*.png|json and images/punches*.png|json under `root`.
void writeSheets(const std::string& root);

}  // namespace assets
