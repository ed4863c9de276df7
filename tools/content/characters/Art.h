// The character art: every body part of every skin in the three views, drawn
// with Cairo in content units inside a box of the part's display size.
//
// Style: chunky shapes, a bold dark outline, flat colours with one shade and one
// highlight. Power-stage skins add a rim of their power-up colour, glowing eyes
// and spikier, brighter hair.
#pragma once

#include "Model.h"

#include <cairo.h>

namespace chars {

/// Draws `part` of skin `s` in view `v` into the box (0, 0, w, h), y down.
void drawPart(cairo_t* cr, View v, Part part, const SkinSpec& s, double w, double h);
/// The soft ground shadow under a figure's feet.
void drawShadow(cairo_t* cr, double w, double h);
/// A plain white rounded square (tinted by whoever shows it).
void drawRectangle(cairo_t* cr, double w, double h);

}  // namespace chars
