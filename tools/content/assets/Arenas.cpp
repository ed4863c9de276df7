// The eleven arenas, 380 x 570 units, seen from above at a slight angle. Each
// has a central fighting ring of the same size: the hero stands on its centre and
// enemies walk in along both axes through it, so the ring's floor is kept calm and
// the scenery lives around it.
#include "Pictures.h"
#include "Paint.h"

#include <cmath>
#include <functional>
#include <map>

namespace assets {

namespace {

// Canvas size, ring centre and ring radii in drawing units, shared by the painters below. The ring
// covers x from 38 to 342 and y from 149 to 421. Painters work back to front: ground, scenery,
// ring, details on the ring, vignette. Scenery loops test random points against a slightly
// enlarged ring ellipse and skip those inside.
constexpr double W = 380, H = 570, CX = 190, CY = 285, RX = 152, RY = 136;

// Appends to the current path and does not clear it, so a path left over from an earlier step
// would be painted again along with the rectangle.
void rect(cairo_t* cr, double x, double y, double w, double h) { cairo_rectangle(cr, x, y, w, h); }

// Covers the whole canvas with an opaque gradient, so it has to come before the scenery. The path
// is cleared first because cairo keeps adding to whatever path is already there.
void ground(cairo_t* cr, Rgb top, Rgb bottom) {
  cairo_new_path(cr);
  rect(cr, 0, 0, W, H);
  linear(cr, 0, 0, 0, H, top, bottom);
  cairo_new_path(cr);
}

/// Darkens the edges so the eye goes to the ring.
void vignette(cairo_t* cr, double strength = 0.45) {
  // Clear up to 170 units from the centre, which leaves the ring (at most 152) untouched, then
  // darkening towards 360. A corner lies about 342 away, so it gets some 91% of the strength:
  // about 0.41 for 0.45.
  cairo_pattern_t* p = cairo_pattern_create_radial(CX, CY, 170, CX, CY, 360);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(p, 1, kInk.r, kInk.g, kInk.b, strength);
  cairo_set_source(cr, p);
  // Paint ignores the path and covers the whole clip area, darkening what is already drawn; the
  // painters therefore call this last.
  cairo_paint(cr);
  // The context holds its own reference to the pattern as its source, so this gives up just the
  // one created here.
  cairo_pattern_destroy(p);
}

void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) { content::ellipse(cr, cx, cy, rx, ry); }

// The look of a ring drawn by platform(). A lipDepth of 0 gives a ring level with the ground, and
// lip is then not read; a rimWidth of 0 leaves out the band; a markingAlpha of 0 hides the painted
// marks.
struct RingStyle {
  Rgb floorTop, floorBottom;  // the floor's gradient
  Rgb lip;                    // the platform's front side (lipDepth > 0)
  double lipDepth = 10;
  Rgb rim;                    // the band around the floor
  double rimWidth = 8;
  Rgb marking;                // the painted circle inside
  double markingAlpha = 0.5;
};

/// A raised round platform: front side, floor, rim band and a painted circle.
void platform(cairo_t* cr, const RingStyle& s) {
  // Soft shadow on the ground beneath.
  cairo_new_path(cr);
  // Reaches 18 units below the bottom of the lip and 10 past each side, so a soft edge stays
  // visible once the platform covers the rest.
  ellipsePath(cr, CX, CY + s.lipDepth + 10, RX + 10, RY + 8);
  fill(cr, kInk, 0.35);
  cairo_new_path(cr);
  if (s.lipDepth > 0) {
    // Front side: the lower half-ellipse swept down by lipDepth.
    cairo_new_path(cr);
    ellipsePath(cr, CX, CY + s.lipDepth, RX, RY);
    // Fills the gap at the sides between the floor's widest points at CY and those of the lowered
    // ellipse at CY + lipDepth.
    cairo_rectangle(cr, CX - RX, CY, 2 * RX, s.lipDepth);
    // The ellipse and the rectangle overlap; under the even-odd rule that overlap would become a
    // hole.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    fill(cr, s.lip);
    cairo_new_path(cr);
    ellipsePath(cr, CX, CY + s.lipDepth, RX, RY);
    // The path was rebuilt with the ellipse alone so that the rectangle's edges get no ink line.
    // The floor, drawn next, hides most of the upper half.
    stroke(cr, kInk, 3);
    cairo_new_path(cr);
  }
  ellipsePath(cr, CX, CY, RX, RY);
  linear(cr, 0, CY - RY, 0, CY + RY, s.floorTop, s.floorBottom);
  cairo_new_path(cr);
  if (s.rimWidth > 0) {
    // A stroke lies half on each side of its path, so the path is moved in by half the band. With
    // rimWidth 10 it runs at 147 and the band covers 142 to 152, ending exactly at the floor's
    // edge.
    ellipsePath(cr, CX, CY, RX - s.rimWidth / 2, RY - s.rimWidth / 2);
    stroke(cr, s.rim, s.rimWidth);
    cairo_new_path(cr);
    ellipsePath(cr, CX, CY, RX - s.rimWidth, RY - s.rimWidth);
    stroke(cr, kInk, 1.5, 0.5);
    cairo_new_path(cr);
  }
  ellipsePath(cr, CX, CY, RX, RY);
  // The outline comes after the rim band, which would otherwise cover its inner half.
  stroke(cr, kInk, 3.5);
  cairo_new_path(cr);
  // Painted circle and centre spot.
  ellipsePath(cr, CX, CY, RX * 0.62, RY * 0.62);
  // The circle has radii of about 94 by 84. Its alpha also scales the centre spot below, so one
  // setting fades both.
  stroke(cr, s.marking, 3, s.markingAlpha);
  cairo_new_path(cr);
  ellipsePath(cr, CX, CY, 16, 14);
  stroke(cr, s.marking, 2.5, s.markingAlpha * 0.8);
  cairo_new_path(cr);
}

// Fill and outline share one path, so this relies on fill() leaving the path in place. Clearing it
// before and after keeps the disc from joining up with a neighbour's shape.
void blob(cairo_t* cr, double x, double y, double r, Rgb c, double outline = 2.5) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * M_PI);
  fill(cr, c);
  stroke(cr, kInk, outline);
  cairo_new_path(cr);
}

void bush(cairo_t* cr, double x, double y, double s, Rgb c) {
  cairo_new_path(cr);
  ellipsePath(cr, x, y + s * 0.7, s * 1.3, s * 0.45);
  fill(cr, kInk, 0.3);
  cairo_new_path(cr);
  // Centre x, centre y and radius of the five overlapping circles, as multiples of s.
  const double off[5][3] = {{-0.6, 0.1, 0.6}, {0.6, 0.1, 0.6}, {0, -0.25, 0.7}, {-0.25, 0.3, 0.55}, {0.3, 0.3, 0.55}};
  for (auto& o : off) {
    cairo_arc(cr, x + o[0] * s, y + o[1] * s, o[2] * s, 0, 2 * M_PI);
    cairo_close_path(cr);
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  // Stroking before filling matters here: the fill hides the inner half of the 5-unit line and the
  // lines where circles cross, leaving one 2.5-unit outline around the whole bush.
  stroke(cr, kInk, 5);
  fill(cr, c);
  cairo_new_path(cr);
  cairo_arc(cr, x - 0.15 * s, y - 0.4 * s, 0.25 * s, 0, 2 * M_PI);
  fill(cr, content::lighter(c, 0.35), 0.8);
  cairo_new_path(cr);
}

// An uneven seven-cornered stone of size s centred on x, y. The seed picks the shape; it must not
// be negative, as it is multiplied by 1000 and converted to an unsigned number.
void rock(cairo_t* cr, double x, double y, double s, Rgb c, double seed) {
  cairo_new_path(cr);
  ellipsePath(cr, x + 2, y + s * 0.55, s * 1.05, s * 0.35);
  fill(cr, kInk, 0.3);
  cairo_new_path(cr);
  Scatter r(static_cast<std::uint32_t>(seed * 1000));
  for (int i = 0; i < 7; ++i) {
    double a = i * 2 * M_PI / 7;
    // The corners go round in equal steps and just their distance varies, from 0.75 to 1.05 of s,
    // so the outline cannot cross itself. Heights are scaled by 0.7 for the slanted view.
    double rr = s * r.range(0.75, 1.05);
    double px = x + rr * std::cos(a), py = y + rr * 0.7 * std::sin(a);
    if (i == 0) cairo_move_to(cr, px, py);
    else cairo_line_to(cr, px, py);
  }
  cairo_close_path(cr);
  linear(cr, 0, y - s, 0, y + s, content::lighter(c, 0.25), content::darker(c, 0.25));
  stroke(cr, kInk, 2.5);
  cairo_new_path(cr);
}

// Here y is the foot of the tree, not its middle: the trunk ends just below it and the top tier
// reaches 2 * s above it, 68 units for s = 34.
void pine(cairo_t* cr, double x, double y, double s, Rgb c, bool snowy) {
  cairo_new_path(cr);
  ellipsePath(cr, x + 4, y + 2, s * 0.7, s * 0.22);
  fill(cr, kInk, 0.3);
  cairo_new_path(cr);
  rect(cr, x - s * 0.1, y - s * 0.25, s * 0.2, s * 0.3);
  fill(cr, hex(0x7a4a2a));
  stroke(cr, kInk, 2);
  cairo_new_path(cr);
  for (int k = 0; k < 3; ++k) {
    // Tiers are stacked from the bottom up, each hiding the tip of the one beneath. In multiples
    // of s above y, the lowest spans 0.15 to 1.1 and the highest 1.05 to 2.0, while the half width
    // shrinks from 0.62 to 0.34.
    double top = y - s * (0.9 + 0.45 * k) - s * 0.2;
    double base = y - s * (0.15 + 0.45 * k);
    double half = s * (0.62 - 0.14 * k);
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x + half, base);
    cairo_line_to(cr, x - half, base);
    cairo_close_path(cr);
    fill(cr, k % 2 ? content::lighter(c, 0.1) : c);
    stroke(cr, kInk, 2.5);
    cairo_new_path(cr);
    if (snowy) {
      cairo_move_to(cr, x, top);
      // A tier widens evenly from its tip, so 45% of the half width at 45% of the height lies
      // exactly on its sloping side. The middle point stops at 35%, which notches the snow's lower
      // edge.
      cairo_line_to(cr, x + half * 0.45, top + (base - top) * 0.45);
      cairo_line_to(cr, x, top + (base - top) * 0.35);
      cairo_line_to(cr, x - half * 0.45, top + (base - top) * 0.45);
      cairo_close_path(cr);
      fill(cr, hex(0xffffff));
      cairo_new_path(cr);
    }
  }
}

void field(cairo_t* cr) {
  ground(cr, hex(0x5fc24e), hex(0x3e9a3a));
  for (int i = 0; i < 16; i += 2) {  // mowing stripes, narrowing to the top with the view angle
    // The exponent above 1 squeezes the upper bands: the first stripe is about 24 units tall and
    // the last about 40. Stepping i by 2 leaves every other band plain.
    double y0 = std::pow(i / 16.0, 1.15) * H, y1 = std::pow((i + 1) / 16.0, 1.15) * H;
    rect(cr, 0, y0, W, y1 - y0);
    fill(cr, hex(0xffffff), 0.07);
    cairo_new_path(cr);
  }
  Scatter s(1);
  for (int i = 0; i < 140; ++i) {  // tufts
    double x = s.range(0, W), y = s.range(0, H);
    // Distance from the centre measured in ring radii, with a margin of 12: a sum below 1 means
    // inside an ellipse of 164 by 148. The point (190, 140) gives 145 / 148, about 0.98, and is
    // skipped, so fewer than 140 tufts may appear.
    double dx = (x - CX) / (RX + 12), dy = (y - CY) / (RY + 12);
    if (dx * dx + dy * dy < 1) continue;
    cairo_move_to(cr, x - 3, y + 2);
    cairo_line_to(cr, x - 1, y - 3);
    cairo_line_to(cr, x, y + 1);
    cairo_line_to(cr, x + 2, y - 4);
    cairo_line_to(cr, x + 3, y + 2);
    stroke(cr, hex(0x2c7a2e), 1.4, 0.8);
    cairo_new_path(cr);
  }
  // The chalk ring on the grass, with a centre line crossing it.
  // Sunlit, trodden grass inside: light, so the menu's red lettering reads over it.
  ellipsePath(cr, CX, CY, RX, RY);
  linear(cr, 0, CY - RY, 0, CY + RY, hex(0xc8eca8), hex(0xa8da8a));
  stroke(cr, hex(0xffffff), 5, 0.95);
  cairo_new_path(cr);
  ellipsePath(cr, CX, CY, RX * 0.6, RY * 0.6);
  stroke(cr, hex(0xffffff), 3, 0.45);
  cairo_new_path(cr);
  // The line is drawn as two pieces that stop at the ring's left and right edges, which keeps the
  // floor inside clear.
  cairo_move_to(cr, 0, CY);
  cairo_line_to(cr, CX - RX, CY);
  cairo_move_to(cr, CX + RX, CY);
  cairo_line_to(cr, W, CY);
  stroke(cr, hex(0xffffff), 4, 0.8);
  cairo_new_path(cr);
  ellipsePath(cr, CX, CY, 5, 4);
  fill(cr, hex(0xffffff), 0.8);
  cairo_new_path(cr);
  // Hedges and flowers around the edges.
  const double bushes[][3] = {{40, 40, 26}, {95, 28, 20}, {300, 36, 24}, {350, 70, 20}, {36, 520, 24},
                              {100, 545, 20}, {300, 530, 26}, {352, 490, 20}, {20, 130, 16}, {362, 430, 16}};
  for (auto& b : bushes) bush(cr, b[0], b[1], b[2], hex(0x2f8f3a));
  for (int i = 0; i < 18; ++i) {
    // Odd flowers fall in a band above the middle and even ones in a band below. They continue the
    // number sequence used for the tufts, so changing the tuft loop also moves the flowers.
    double x = s.range(10, W - 10), y = i % 2 ? s.range(90, 150) : s.range(430, 480);
    double dx = (x - CX) / (RX + 14), dy = (y - CY) / (RY + 14);
    if (dx * dx + dy * dy < 1) continue;
    blob(cr, x, y, 3, i % 3 ? hex(0xfff27a) : hex(0xff8fb0), 1.5);
  }
  vignette(cr, 0.35);
}

// Fills a strip from y0 to y1 with rows of stones. The darker fill laid down first shows through
// the 2-unit gaps as mortar.
void stoneBand(cairo_t* cr, double y0, double y1, Rgb c, std::uint32_t seed) {
  rect(cr, 0, y0, W, y1 - y0);
  fill(cr, content::darker(c, 0.2));
  cairo_new_path(cr);
  Scatter s(seed);
  const double rowH = 18;
  for (double y = y0; y < y1; y += rowH) {
    // A fresh shift for each row keeps the upright joints from lining up. It is never above 0, so
    // the first stone starts at or before the left edge and no gap opens there.
    double off = s.range(-20, 0);
    for (double x = off; x < W; x += 34) {
      content::roundedRect(cr, x + 1, y + 1, 32, rowH - 2, 3);
      Rgb t = content::mix(c, hex(0xffffff), s.range(0, 0.15));
      linear(cr, 0, y, 0, y + rowH, content::lighter(t, 0.1), content::darker(t, 0.15));
      stroke(cr, kInk, 1.6);
      cairo_new_path(cr);
    }
  }
}

void gladiator(cairo_t* cr) {
  ground(cr, hex(0xeac27a), hex(0xcf9a50));
  Scatter s(2);
  for (int i = 0; i < 220; ++i) {
    double x = s.range(0, W), y = s.range(0, H);
    cairo_arc(cr, x, y, s.range(0.6, 1.6), 0, 2 * M_PI);
    fill(cr, hex(0x9a6a30), 0.35);
    cairo_new_path(cr);
  }
  // The stands: stone walls above and below, with coloured awnings.
  stoneBand(cr, 0, 92, hex(0xb8a58a), 21);
  rect(cr, 0, 92, W, 8);
  fill(cr, hex(0x6b5034));
  stroke(cr, kInk, 2.5);
  cairo_new_path(cr);
  for (int i = 0; i < 8; ++i) {  // awnings
    // Eight awnings, 36 wide and 48 apart, run from x = 6 to x = 378 and so just fit the width of
    // 380.
    double x = i * 48 + 6;
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x + 36, 0);
    cairo_line_to(cr, x + 36, 22);
    cairo_line_to(cr, x + 18, 30);
    cairo_line_to(cr, x, 22);
    cairo_close_path(cr);
    fill(cr, i % 2 ? hex(0xd8343f) : hex(0xf6e6c4));
    stroke(cr, kInk, 2);
    cairo_new_path(cr);
  }
  stoneBand(cr, 500, H, hex(0xb8a58a), 22);
  // The beam overlaps the top two units of the lower wall, so it has to be drawn after the stones.
  rect(cr, 0, 494, W, 8);
  fill(cr, hex(0x6b5034));
  stroke(cr, kInk, 2.5);
  cairo_new_path(cr);
  // Shadow of the upper wall on the sand.
  rect(cr, 0, 100, W, 22);
  // The last two arguments are the alphas: the shadow fades from 0.35 at the wall's foot to
  // nothing 22 units lower.
  linear(cr, 0, 100, 0, 122, kInk, kInk, 0.35, 0);
  cairo_new_path(cr);
  RingStyle r;
  r.floorTop = hex(0xefcb8a);
  r.floorBottom = hex(0xdcaa62);
  // The ring lies level with the sand. Without a front side no lip colour is needed, so none is
  // set.
  r.lipDepth = 0;
  r.rim = hex(0x8f6a45);
  r.rimWidth = 10;
  r.marking = hex(0x8a5a2a);
  r.markingAlpha = 0.35;
  platform(cr, r);
  // Rim stones.
  for (int i = 0; i < 28; ++i) {
    double a = i * 2 * M_PI / 28;
    // The inset of 5 is half the rim width of 10, which puts the stones along the middle of the
    // band. Changing rimWidth means changing this too.
    double x = CX + (RX - 5) * std::cos(a), y = CY + (RY - 5) * std::sin(a);
    cairo_new_path(cr);
    ellipsePath(cr, x, y, 6, 4);
    fill(cr, hex(0xb29c80));
    stroke(cr, kInk, 1.5);
    cairo_new_path(cr);
  }
  // Weapon racks: spears and shields by the walls.
  for (int k = 0; k < 2; ++k) {
    double x = k ? 330 : 50, y = 160;
    cairo_arc(cr, x, y, 17, 0, 2 * M_PI);
    fill(cr, hex(0xd8343f));
    stroke(cr, kInk, 2.5);
    cairo_new_path(cr);
    cairo_arc(cr, x, y, 8, 0, 2 * M_PI);
    fill(cr, hex(0xf2c14e));
    stroke(cr, kInk, 2);
    cairo_new_path(cr);
  }
  vignette(cr, 0.3);
}

void crater(cairo_t* cr, double x, double y, double r, Rgb base) {
  ellipsePath(cr, x, y, r, r * 0.7);
  fill(cr, content::darker(base, 0.3));
  stroke(cr, kInk, 2);
  cairo_new_path(cr);
  ellipsePath(cr, x + r * 0.08, y + r * 0.1, r * 0.78, r * 0.5);
  fill(cr, content::darker(base, 0.5));
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, 1, 0.7);
  // With y pointing down, these angles trace the lower edge, which catches the light. The squash
  // applies just while the path is built; restoring before the stroke keeps the line evenly thick,
  // and cairo keeps the path across the restore.
  cairo_arc(cr, 0, 0, r, M_PI * 0.1, M_PI * 0.9);
  cairo_restore(cr);
  stroke(cr, content::lighter(base, 0.35), 2.5, 0.8);
  cairo_new_path(cr);
}

// Three spikes standing on the line y, with s as the scale. The glow is painted first so that it
// stays behind them.
void crystal(cairo_t* cr, double x, double y, double s, Rgb c, bool broken) {
  radialGlow(cr, x, y - s * 0.5, s * 1.6, c, 0.45);
  const double tips[3][3] = {{0, -1.4, 0.32}, {-0.45, -0.9, 0.24}, {0.45, -0.8, 0.22}};
  for (auto& t : tips) {
    // A broken spike keeps 55% of its height, and its tip leans to the right by 0.15 * s. For s =
    // 26 the middle spike is about 36 units tall when whole and 20 when broken.
    double h = broken ? t[1] * 0.55 : t[1];
    double bx = x + t[0] * s;
    cairo_move_to(cr, bx - t[2] * s, y);
    cairo_line_to(cr, bx - t[2] * s * 0.8, y + h * s * 0.75);
    cairo_line_to(cr, bx + (broken ? 0.15 : 0) * s, y + h * s);
    cairo_line_to(cr, bx + t[2] * s * 0.8, y + h * s * 0.8);
    cairo_line_to(cr, bx + t[2] * s, y);
    cairo_close_path(cr);
    linear(cr, bx - s * 0.3, 0, bx + s * 0.3, 0, content::lighter(c, 0.5), c);
    stroke(cr, kInk, 2.2);
    cairo_new_path(cr);
  }
}

void starSky(cairo_t* cr, double h, Rgb top, Rgb bottom, std::uint32_t seed) {
  rect(cr, 0, 0, W, h);
  linear(cr, 0, 0, 0, h, top, bottom);
  cairo_new_path(cr);
  Scatter s(seed);
  for (int i = 0; i < 60; ++i) {
    // Keeps star centres at least 10 units above the lower edge of the sky, so h has to be greater
    // than 10.
    double x = s.range(0, W), y = s.range(0, h - 10);
    cairo_arc(cr, x, y, s.range(0.5, 1.6), 0, 2 * M_PI);
    fill(cr, hex(0xffffff), s.range(0.4, 1));
    cairo_new_path(cr);
  }
}

/// The horizon: a wavy edge of the ground against the sky.
void horizon(cairo_t* cr, double y, Rgb c, std::uint32_t seed) {
  Scatter s(seed);
  cairo_move_to(cr, 0, H);
  cairo_line_to(cr, 0, y);
  // The edge wavers by up to 6 units either way. For the planet's horizon at 104 it may dip to
  // 110, which is exactly how far down its sky is painted.
  for (double x = 0; x <= W; x += 20) cairo_line_to(cr, x, y + s.range(-6, 6));
  cairo_line_to(cr, W, H);
  cairo_close_path(cr);
  fill(cr, c);
  stroke(cr, kInk, 3);
  cairo_new_path(cr);
}

// Paints both states of one place. The layout of craters, crystals and ring is shared; ruined
// switches the colours, breaks the moon and the crystals, and adds fissures and rubble.
void planet(cairo_t* cr, bool ruined) {
  const Rgb base = ruined ? hex(0x6a2f46) : hex(0x5b46b8);
  const Rgb low = ruined ? hex(0x3a1628) : hex(0x33287a);
  ground(cr, base, low);
  if (ruined) starSky(cr, 110, hex(0x2a0a1a), hex(0x8a2a2a), 31);
  else starSky(cr, 110, hex(0x0d0b2e), hex(0x3a2f8a), 30);
  // The moon over the horizon, whole or shattered: top left, clear of the score and the power bar.
  if (!ruined) {
    radialGlow(cr, 62, 80, 46, hex(0x9ff3ff), 0.35);
    cairo_arc(cr, 62, 80, 26, 0, 2 * M_PI);
    linear(cr, 42, 60, 82, 100, hex(0xffd27a), hex(0xf08a3a));
    stroke(cr, kInk, 2.5);
    cairo_new_path(cr);
    ellipsePath(cr, 62, 80, 44, 9);
    stroke(cr, hex(0x9ff3ff), 3, 0.9);
    cairo_new_path(cr);
  } else {
    for (int k = 0; k < 4; ++k) {
      // Odd shards sit lower and further right: the four land at x = 44, 64, 72 and 92, with y
      // changing between 68 and 88.
      double x = 44 + k * 14 + (k % 2) * 6, y = 74 + (k % 2 ? 14 : -6);
      cairo_move_to(cr, x - 10, y);
      cairo_line_to(cr, x, y - 11);
      cairo_line_to(cr, x + 9, y - 2);
      cairo_line_to(cr, x + 3, y + 9);
      cairo_close_path(cr);
      fill(cr, hex(0xd0603a));
      stroke(cr, kInk, 2);
      cairo_new_path(cr);
    }
    // This glow goes over the shards and tints them, whereas the whole moon's glow is painted
    // before it and stays behind.
    radialGlow(cr, 62, 78, 40, hex(0xff9a3a), 0.4);
  }
  horizon(cr, 104, base, ruined ? 41 : 40);
  // The horizon shape was filled with one flat colour. This lays the gradient back over it from
  // 104 down; it starts with the same colour, so the bumps above that line blend in.
  rect(cr, 0, 104, W, H - 104);
  linear(cr, 0, 104, 0, H, base, low);
  cairo_new_path(cr);
  Scatter s(ruined ? 50 : 51);
  const double craters[][3] = {{50, 160, 22}, {330, 150, 18}, {40, 470, 26}, {330, 500, 22}, {120, 530, 14},
                               {260, 130, 12}, {355, 360, 14}, {22, 300, 12}};
  for (auto& c : craters) crater(cr, c[0], c[1], c[2], base);
  const Rgb glowC = ruined ? hex(0xff7a2a) : hex(0x5ff3e0);
  crystal(cr, 70, 560, 26, glowC, ruined);
  crystal(cr, 318, 572, 30, glowC, ruined);
  crystal(cr, 24, 210, 16, glowC, ruined);
  crystal(cr, 360, 250, 14, glowC, ruined);
  if (ruined) {
    // Glowing fissures across the ground, and rubble.
    const double cracks[][6] = {{0, 180, 60, 200, 110, 170}, {380, 420, 330, 440, 300, 470},
                                {20, 400, 70, 380, 90, 420}, {260, 560, 290, 520, 340, 540}};
    for (auto& c : cracks) {
      cairo_move_to(cr, c[0], c[1]);
      cairo_line_to(cr, c[2], c[3]);
      cairo_line_to(cr, c[4], c[5]);
      // A wide faint stroke and a narrow bright one on the same path make the crack look as if it
      // glows.
      stroke(cr, hex(0xff5a1a), 7, 0.35);
      stroke(cr, hex(0xffc24a), 2.5);
      cairo_new_path(cr);
    }
    for (int i = 0; i < 10; ++i) {
      double x = s.range(0, W), y = s.range(120, H);
      double dx = (x - CX) / (RX + 20), dy = (y - CY) / (RY + 20);
      if (dx * dx + dy * dy < 1) continue;
      // The loop counter serves as the seed, giving each stone its own shape.
      rock(cr, x, y, s.range(5, 10), hex(0x5a3a4a), i);
    }
  }
  RingStyle r;
  r.floorTop = ruined ? hex(0x3e1a2a) : hex(0x30267a);
  r.floorBottom = ruined ? hex(0x30141f) : hex(0x261d66);
  r.lip = ruined ? hex(0x2a1018) : hex(0x241a5c);
  r.lipDepth = 9;
  r.rim = ruined ? hex(0x3a2028) : hex(0x2a2070);
  r.rimWidth = 7;
  r.marking = glowC;
  r.markingAlpha = 0.3;
  platform(cr, r);
  // The ring's glowing edge.
  ellipsePath(cr, CX, CY, RX - 3.5, RY - 3.5);
  // The path, inset by 3.5, follows the middle of the 7-unit rim. The wide faint line forms the
  // halo and the thin one the bright core.
  stroke(cr, glowC, 6, 0.25);
  stroke(cr, glowC, 2, 0.9);
  cairo_new_path(cr);
  if (ruined) {
    // Cracks across the ring's floor and a broken rim.
    cairo_move_to(cr, CX - RX + 10, CY - 20);
    cairo_line_to(cr, CX - 80, CY - 10);
    cairo_line_to(cr, CX - 60, CY + 30);
    cairo_move_to(cr, CX + RX - 12, CY + 40);
    cairo_line_to(cr, CX + 90, CY + 60);
    cairo_line_to(cr, CX + 70, CY + 100);
    stroke(cr, kInk, 2.5, 0.7);
    stroke(cr, hex(0xff7a2a), 1, 0.6);
    cairo_new_path(cr);
  }
  vignette(cr, 0.4);
}

void tournament(cairo_t* cr) {
  ground(cr, hex(0x2e3c66), hex(0x1c2444));
  Scatter s(5);
  // The crowd: rows of heads in the dark around the platform.
  for (int row = 0; row < 5; ++row)
    for (int i = 0; i < 20; ++i) {
      double x = i * 20 + (row % 2) * 10 + s.range(-2, 2);
      // Each head is placed twice, mirrored top and bottom: row 0 at y = 10 and 560, row 4 at 70
      // and 500. The platform, drawn afterwards from 100 to 470, fits between them.
      for (double y : {10.0 + row * 15, H - 10.0 - row * 15}) {
        cairo_arc(cr, x, y, 6, 0, 2 * M_PI);
        fill(cr, content::mix(hex(0x5a6a9a), hex(0xd08a6a), s.next() * 0.6), 0.8);
        cairo_new_path(cr);
      }
    }
  // The square stone platform, raised.
  const double px = 14, py = 100, pw = W - 28, ph = H - 200;
  rect(cr, px, py + ph, pw, 14);
  fill(cr, hex(0x8c7f6a));
  stroke(cr, kInk, 3);
  cairo_new_path(cr);
  rect(cr, px, py, pw, ph);
  linear(cr, 0, py, 0, py + ph, hex(0xe2d6bc), hex(0xc8b99a));
  cairo_new_path(cr);
  // The tiles measure 352 / 8 = 44 by 370 / 10 = 37. Both divide exactly, so adding up the steps
  // brings no rounding error that could start an extra row or column.
  for (double x = px; x < px + pw; x += pw / 8)
    for (double y = py; y < py + ph; y += ph / 10) {
      rect(cr, x + 1, y + 1, pw / 8 - 2, ph / 10 - 2);
      fill(cr, hex(0xffffff), s.range(0, 0.12));
      stroke(cr, hex(0x9a8a6a), 1, 0.6);
      cairo_new_path(cr);
    }
  rect(cr, px, py, pw, ph);
  stroke(cr, kInk, 3.5);
  cairo_new_path(cr);
  // Pillars with torches at the corners.
  for (double x : {px + 12, px + pw - 12})
    for (double y : {py + 12, py + ph - 12}) {
      radialGlow(cr, x, y - 14, 26, hex(0xffa23a), 0.55);
      rect(cr, x - 10, y - 10, 20, 20);
      linear(cr, x - 10, 0, x + 10, 0, hex(0xa8a8b8), hex(0x6a6a80));
      stroke(cr, kInk, 2.5);
      cairo_new_path(cr);
      cairo_move_to(cr, x, y - 26);
      cairo_curve_to(cr, x + 8, y - 16, x + 7, y - 8, x, y - 6);
      cairo_curve_to(cr, x - 7, y - 8, x - 8, y - 16, x, y - 26);
      fill(cr, hex(0xffc23a));
      stroke(cr, kInk, 1.8);
      cairo_new_path(cr);
    }
  // Banners hanging over the platform's front.
  for (int i = 0; i < 4; ++i) {
    // Banners centred at x = 62, 147, 232 and 317. Their middle point ends 8 units above the
    // corners, cutting a swallowtail.
    double x = 62 + i * 85;
    cairo_move_to(cr, x - 14, py + ph + 2);
    cairo_line_to(cr, x + 14, py + ph + 2);
    cairo_line_to(cr, x + 14, py + ph + 30);
    cairo_line_to(cr, x, py + ph + 22);
    cairo_line_to(cr, x - 14, py + ph + 30);
    cairo_close_path(cr);
    fill(cr, i % 2 ? hex(0x2f6fd8) : hex(0xd8343f));
    stroke(cr, kInk, 2);
    cairo_new_path(cr);
  }
  RingStyle r;
  r.floorTop = hex(0xefe4cc);
  r.floorBottom = hex(0xe0d2b4);
  r.lipDepth = 0;
  r.rim = hex(0xd8343f);
  r.rimWidth = 9;
  r.marking = hex(0xd8343f);
  r.markingAlpha = 0.4;
  platform(cr, r);
  vignette(cr, 0.35);
}

// Here count is the number of attempts, not of waves drawn, since points near the ring are
// skipped. The test looks at a wave's left end alone, so one may run under the ring; the platform
// must be drawn afterwards to cover it.
void waves(cairo_t* cr, Rgb c, std::uint32_t seed, int count) {
  Scatter s(seed);
  for (int i = 0; i < count; ++i) {
    double x = s.range(-10, W), y = s.range(0, H);
    double dx = (x - CX) / (RX + 18), dy = (y - CY) / (RY + 22);
    if (dx * dx + dy * dy < 1) continue;
    double w = s.range(10, 22);
    cairo_move_to(cr, x, y);
    cairo_curve_to(cr, x + w * 0.3, y - 4, x + w * 0.7, y - 4, x + w, y);
    stroke(cr, c, 2.2, 0.7);
    cairo_new_path(cr);
  }
}

void waterArena(cairo_t* cr) {
  ground(cr, hex(0x3aa0e8), hex(0x1f62b0));
  waves(cr, hex(0xbfeaff), 6, 90);
  // Stepping stones and lily pads.
  const double pads[][3] = {{40, 80, 14}, {330, 110, 12}, {50, 500, 16}, {340, 480, 13}, {160, 540, 10}};
  for (auto& p : pads) {
    cairo_move_to(cr, p[0], p[1]);
    // Starting from the centre and leaving out 0.4 radians, about 23 degrees, gives the leaf its
    // notch.
    cairo_arc(cr, p[0], p[1], p[2], 0.3, 2 * M_PI - 0.1);
    cairo_close_path(cr);
    fill(cr, hex(0x4cc05a));
    stroke(cr, kInk, 2);
    cairo_new_path(cr);
  }
  blob(cr, 48, 500, 4, hex(0xff8fb0), 1.5);
  rock(cr, 300, 40, 16, hex(0x8a96a8), 1);
  rock(cr, 70, 170, 11, hex(0x8a96a8), 2);
  rock(cr, 320, 560, 14, hex(0x8a96a8), 3);
  // Ripples around the platform.
  for (int k = 1; k <= 2; ++k) {
    // The ripples are centred 10 lower to follow the platform's lowered front side. The second is
    // wider and half as strong, 0.25 against 0.5.
    ellipsePath(cr, CX, CY + 10, RX + 10 * k + 4, RY + 9 * k + 4);
    stroke(cr, hex(0xdff6ff), 2.5, 0.5 / k);
    cairo_new_path(cr);
  }
  RingStyle r;
  r.floorTop = hex(0xb9c2cc);
  r.floorBottom = hex(0x9aa6b4);
  r.lip = hex(0x5f6c80);
  r.lipDepth = 12;
  r.rim = hex(0x7f8c9c);
  r.rimWidth = 10;
  r.marking = hex(0x2f6fb8);
  r.markingAlpha = 0.4;
  platform(cr, r);
  // Moss on the rim.
  Scatter s(66);
  for (int i = 0; i < 12; ++i) {
    // The moss is placed at random angles along the middle of the 10-unit rim, so it has to come
    // after the platform.
    double a = s.range(0, 2 * M_PI);
    ellipsePath(cr, CX + (RX - 5) * std::cos(a), CY + (RY - 5) * std::sin(a), 7, 3.5);
    fill(cr, hex(0x5fb04a), 0.85);
    cairo_new_path(cr);
  }
  vignette(cr, 0.35);
}

void lavaArena(cairo_t* cr) {
  ground(cr, hex(0xff7a1e), hex(0xc8300e));
  Scatter s(7);
  for (int i = 0; i < 40; ++i) {  // crust plates drifting on the lava
    double x = s.range(0, W), y = s.range(0, H);
    double dx = (x - CX) / (RX + 30), dy = (y - CY) / (RY + 30);
    // The margin of 30 is larger than the biggest plate radius of 22, so no plate slides under the
    // ring.
    if (dx * dx + dy * dy < 1) continue;
    double r = s.range(8, 22);
    cairo_new_path(cr);
    for (int k = 0; k < 6; ++k) {
      // Corners sit 60 degrees apart and shift by at most 0.2 radians, less than half that
      // spacing, so they stay in order and the outline does not fold over itself.
      double a = k * M_PI / 3 + s.range(-0.2, 0.2);
      double rr = r * s.range(0.7, 1.0);
      if (k == 0) cairo_move_to(cr, x + rr * std::cos(a), y + rr * 0.7 * std::sin(a));
      else cairo_line_to(cr, x + rr * std::cos(a), y + rr * 0.7 * std::sin(a));
    }
    cairo_close_path(cr);
    fill(cr, hex(0x4a2222));
    stroke(cr, kInk, 2);
    cairo_new_path(cr);
  }
  for (int i = 0; i < 30; ++i) {  // bubbles
    double x = s.range(0, W), y = s.range(0, H);
    double dx = (x - CX) / (RX + 16), dy = (y - CY) / (RY + 16);
    if (dx * dx + dy * dy < 1) continue;
    cairo_arc(cr, x, y, s.range(2, 5), 0, 2 * M_PI);
    fill(cr, hex(0xffe46a));
    stroke(cr, hex(0xc8300e), 1.2);
    cairo_new_path(cr);
  }
  // Warms the lava, plates and bubbles already drawn. Coming before the platform, it leaves the
  // dark ring untinted.
  radialGlow(cr, CX, CY + 10, 240, hex(0xffd23a), 0.35);
  RingStyle r;
  r.floorTop = hex(0x3a3442);
  r.floorBottom = hex(0x2a2530);
  r.lip = hex(0x241e2a);
  r.lipDepth = 14;
  r.rim = hex(0x2c2632);
  r.rimWidth = 10;
  r.marking = hex(0xff8a2a);
  r.markingAlpha = 0.3;
  platform(cr, r);
  // Hot cracks in the basalt rim.
  for (int i = 0; i < 10; ++i) {
    double a = i * 2 * M_PI / 10 + 0.2;
    double x0 = CX + (RX - 1) * std::cos(a), y0 = CY + (RY - 1) * std::sin(a);
    // Each crack runs from the outer edge to 14 units in, 4 past the inner side of the rim, and
    // turns slightly on the way.
    double x1 = CX + (RX - 14) * std::cos(a + 0.05), y1 = CY + (RY - 14) * std::sin(a + 0.05);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    stroke(cr, hex(0xffb23a), 2, 0.9);
    cairo_new_path(cr);
  }
  vignette(cr, 0.35);
}

void iceArena(cairo_t* cr) {
  ground(cr, hex(0xc8eeff), hex(0x8ccaf2));
  Scatter s(8);
  for (int i = 0; i < 14; ++i) {  // cracks in the ice
    double x = s.range(0, W), y = s.range(0, H);
    double dx = (x - CX) / (RX + 10), dy = (y - CY) / (RY + 10);
    if (dx * dx + dy * dy < 1) continue;
    cairo_move_to(cr, x, y);
    for (int k = 0; k < 3; ++k) {
      // The ring test covered just the starting point. Three steps can carry a crack up to 54
      // units sideways, and the platform painted later hides whatever strays under it.
      x += s.range(-18, 18);
      y += s.range(-12, 12);
      cairo_line_to(cr, x, y);
    }
    stroke(cr, hex(0xffffff), 2, 0.9);
    cairo_new_path(cr);
  }
  // Snow drifts along the edges.
  for (int i = 0; i < 9; ++i)
    for (double y : {12.0, H - 8.0}) {
      // Drifts are 68 wide but about 48 apart, so they overlap into an unbroken bank along the top
      // and the bottom.
      double x = i * 48 + s.range(-6, 6);
      ellipsePath(cr, x, y, 34, 22);
      fill(cr, hex(0xffffff));
      stroke(cr, hex(0x6aa8d8), 2);
      cairo_new_path(cr);
    }
  // Ice shards.
  const double shards[][3] = {{40, 90, 22}, {345, 120, 18}, {30, 470, 18}, {350, 450, 24}};
  for (auto& sh : shards) crystal(cr, sh[0], sh[1], sh[2], hex(0x7fd8ff), false);
  RingStyle r;
  r.floorTop = hex(0xe6f7ff);
  r.floorBottom = hex(0xc6e8fb);
  r.lip = hex(0x6ab4e8);
  r.lipDepth = 10;
  r.rim = hex(0x9fd8fa);
  r.rimWidth = 9;
  r.marking = hex(0x4a9ae0);
  r.markingAlpha = 0.4;
  platform(cr, r);
  // A gleam across the ice.
  cairo_move_to(cr, CX - 90, CY - 70);
  cairo_line_to(cr, CX - 60, CY - 92);
  stroke(cr, hex(0xffffff), 5, 0.7);
  cairo_new_path(cr);
  vignette(cr, 0.3);
}

void cactus(cairo_t* cr, double x, double y, double s) {
  cairo_new_path(cr);
  ellipsePath(cr, x + 4, y + 2, s * 0.6, s * 0.18);
  fill(cr, kInk, 0.3);
  cairo_new_path(cr);
  // Takes the middle x and the foot y of a limb, which grows upwards from there. A corner radius
  // of half the width rounds both ends.
  auto limb = [&](double x0, double y0, double w, double h) {
    content::roundedRect(cr, x0 - w / 2, y0 - h, w, h, w / 2);
    fill(cr, hex(0x4aa84a));
    stroke(cr, kInk, 2.5);
    cairo_new_path(cr);
  };
  limb(x - s * 0.32, y - s * 0.35, s * 0.22, s * 0.45);
  limb(x + s * 0.32, y - s * 0.5, s * 0.22, s * 0.5);
  limb(x, y, s * 0.3, s * 1.2);
  cairo_move_to(cr, x, y - s * 1.05);
  cairo_line_to(cr, x, y - s * 0.1);
  stroke(cr, hex(0x2f7a34), 1.5, 0.8);
  cairo_new_path(cr);
}

void desert(cairo_t* cr) {
  ground(cr, hex(0xf7cf78), hex(0xe4a650));
  Scatter s(9);
  for (int i = 0; i < 9; ++i) {  // dune ridges
    double y = 30 + i * 65 + s.range(-10, 10);
    // The curves start and end 10 units outside the canvas, so their ends never show. The pale
    // copy 4 units lower gives the ridge a lit side.
    cairo_move_to(cr, -10, y);
    cairo_curve_to(cr, 90, y - 26, 200, y + 20, 390, y - 10);
    stroke(cr, hex(0xc98a3e), 3, 0.45);
    cairo_new_path(cr);
    cairo_move_to(cr, -10, y + 4);
    cairo_curve_to(cr, 90, y - 22, 200, y + 24, 390, y - 6);
    stroke(cr, hex(0xfff0c0), 2, 0.5);
    cairo_new_path(cr);
  }
  cactus(cr, 40, 110, 40);
  cactus(cr, 340, 90, 32);
  cactus(cr, 345, 520, 42);
  cactus(cr, 30, 545, 30);
  rock(cr, 80, 470, 12, hex(0xb07a4a), 4);
  rock(cr, 300, 160, 9, hex(0xb07a4a), 5);
  rock(cr, 20, 330, 8, hex(0xb07a4a), 6);
  // The sun's glare.
  radialGlow(cr, 330, 20, 110, hex(0xfff6c0), 0.5);
  RingStyle r;
  r.floorTop = hex(0xf2c06c);
  r.floorBottom = hex(0xe8b05c);
  r.lipDepth = 0;
  r.rim = hex(0xb8743a);
  r.rimWidth = 6;
  r.marking = hex(0xa0622a);
  r.markingAlpha = 0.35;
  platform(cr, r);
  vignette(cr, 0.3);
}

void water(cairo_t* cr) {
  ground(cr, hex(0x1fb8c0), hex(0x0f6f8a));
  waves(cr, hex(0xb8fff4), 10, 110);
  // Floating barrels and a buoy.
  for (auto p : {std::pair{52.0, 110.0}, std::pair{330.0, 500.0}}) {
    ellipsePath(cr, p.first, p.second, 15, 11);
    fill(cr, hex(0xb06a30));
    stroke(cr, kInk, 2.5);
    cairo_new_path(cr);
    ellipsePath(cr, p.first, p.second, 8, 6);
    stroke(cr, hex(0x5a3018), 2);
    cairo_new_path(cr);
  }
  blob(cr, 320, 80, 10, hex(0xff4a4a));
  blob(cr, 60, 500, 8, hex(0xffffff));
  // Foam around the raft.
  ellipsePath(cr, CX, CY + 12, RX + 8, RY + 8);
  stroke(cr, hex(0xeaffff), 6, 0.55);
  cairo_new_path(cr);
  // A round wooden raft: planks across, ropes around.
  RingStyle r;
  r.floorTop = hex(0xf0d49c);  // bleached planks: light under the menu's lettering
  r.floorBottom = hex(0xdcb47a);
  r.lip = hex(0x7a4a24);
  r.lipDepth = 10;
  r.rim = hex(0x9a6434);
  // The zero rim width and zero marking alpha switch off platform()'s own band and circles; the
  // planks and ropes below take their place.
  r.rimWidth = 0;
  r.marking = hex(0x6a3a18);
  r.markingAlpha = 0.0;
  platform(cr, r);
  cairo_save(cr);
  ellipsePath(cr, CX, CY, RX - 2, RY - 2);
  // Cuts the plank lines to the round floor. The clip lasts until the restore below; without that,
  // the rope's outer parts and the vignette would be cut off as well.
  cairo_clip(cr);
  for (double y = CY - RY; y < CY + RY; y += 22) {
    cairo_move_to(cr, CX - RX, y);
    cairo_line_to(cr, CX + RX, y);
    stroke(cr, hex(0x9a6a3a), 2, 0.45);
    cairo_new_path(cr);
  }
  cairo_restore(cr);
  ellipsePath(cr, CX, CY, RX - 5, RY - 5);
  stroke(cr, hex(0xf2e0b0), 4);
  const double dash[2] = {6, 4};
  // Dashes of 6 on and 4 off over the solid pale rope suggest its twist. The pattern stays in the
  // context, so it is reset right after, or the outline below would be dashed too.
  cairo_set_dash(cr, dash, 2, 0);
  stroke(cr, hex(0xb89a60), 4);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_new_path(cr);
  ellipsePath(cr, CX, CY, RX, RY);
  stroke(cr, kInk, 3.5);
  cairo_new_path(cr);
  vignette(cr, 0.35);
}

void snow(cairo_t* cr) {
  ground(cr, hex(0xf6faff), hex(0xd6e4f6));
  Scatter s(11);
  for (int i = 0; i < 26; ++i) {  // soft snow mounds
    double x = s.range(0, W), y = s.range(0, H);
    double dx = (x - CX) / (RX + 30), dy = (y - CY) / (RY + 30);
    if (dx * dx + dy * dy < 1) continue;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1, 0.5);
    // The upper half of a circle, as y points down, flattened to a low mound. The scale is undone
    // before the stroke so that the line keeps an even width.
    cairo_arc(cr, 0, 0, s.range(10, 20), M_PI, 2 * M_PI);
    cairo_restore(cr);
    stroke(cr, hex(0xa8c0e0), 2, 0.7);
    cairo_new_path(cr);
  }
  const double trees[][2] = {{30, 70}, {80, 46}, {330, 60}, {364, 110}, {22, 190}, {360, 520}, {300, 560},
                             {30, 540}, {80, 566}, {362, 380}};
  for (auto& t : trees) pine(cr, t[0], t[1], 34, hex(0x2f7a5a), true);
  // A snowman keeps watch.
  blob(cr, 60, 420, 13, hex(0xffffff));
  // The head goes on after the body and overlaps it: the centres are 19 apart while the radii add
  // up to 22.
  blob(cr, 60, 401, 9, hex(0xffffff));
  cairo_move_to(cr, 60, 401);
  cairo_line_to(cr, 70, 403);
  cairo_line_to(cr, 60, 405);
  // The nose is left as an open path; filling closes it on its own.
  fill(cr, hex(0xff8a2a));
  cairo_new_path(cr);
  RingStyle r;
  r.floorTop = hex(0xdde8f6);
  r.floorBottom = hex(0xcad8ec);
  r.lipDepth = 0;
  r.rim = hex(0xffffff);
  r.rimWidth = 12;
  r.marking = hex(0x6a8ac0);
  r.markingAlpha = 0.35;
  platform(cr, r);
  // Falling flakes.
  for (int i = 0; i < 50; ++i) {
    double x = s.range(0, W), y = s.range(0, H);
    // Flakes are drawn after the platform, so nothing would cover those landing on it. This test
    // against the ring's exact radii is what keeps the floor clear.
    double dx = (x - CX) / RX, dy = (y - CY) / RY;
    if (dx * dx + dy * dy < 1) continue;
    cairo_arc(cr, x, y, s.range(1, 2.2), 0, 2 * M_PI);
    fill(cr, hex(0xffffff));
    stroke(cr, hex(0x9ab4d8), 0.8);
    cairo_new_path(cr);
  }
  vignette(cr, 0.25);
}

}  // namespace

// The names drawArena() accepts. The list is built on the first call and lives until the program
// ends, so the reference may be kept. An arena added here also needs an entry in the painters
// table below, and the other way round.
const std::vector<std::string>& arenaKeys() {
  static const std::vector<std::string> keys = {"field",     "gladiatorArena", "planetNova", "planetNovaRuins",
                                                "tournamentArena", "waterArena", "lavaArena", "iceArena",
                                                "desert",    "water",          "snow"};
  return keys;
}

// Looks up the painter for a key and runs it on the context, in units of 380 by 570. An unknown
// key makes at() throw std::out_of_range before anything is drawn. The table is built once, on the
// first call.
void drawArena(cairo_t* cr, const std::string& key) {
  static const std::map<std::string, std::function<void(cairo_t*)>> painters = {
      {"field", field},
      {"gladiatorArena", gladiator},
      {"planetNova", [](cairo_t* c) { planet(c, false); }},
      {"planetNovaRuins", [](cairo_t* c) { planet(c, true); }},
      {"tournamentArena", tournament},
      {"waterArena", waterArena},
      {"lavaArena", lavaArena},
      {"iceArena", iceArena},
      {"desert", desert},
      {"water", water},
      {"snow", snow},
  };
  painters.at(key)(cr);
}

}  // namespace assets
