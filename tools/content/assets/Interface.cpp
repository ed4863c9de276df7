/*
 * Draws the menu icons, the logo and the impact flashes with cairo and writes them out as two
 * sheets with JSON descriptors. Each icon function paints into its own box from (0, 0);
 * buttonPieces gives it a size and a fixed place, and both writePlacedSheet and drawButtonPiece
 * work from that list. writePlacedSheet checks the layout, then renders it at scales 1, 2 and 4,
 * while the punch frames go through content::writeSheet. The stroke, fill and linear helpers keep
 * the current path, so drawing code has to call cairo_new_path before it starts the next shape.
 */
#include "Interface.h"

#include "Paint.h"
#include "common/Sheet.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace assets {

namespace {

const Rgb kOrange = hex(0xf2784b);  // the colour of button labels
const Rgb kGold = hex(0xffc83a);

// ---------------------------------------------------------------------------
// Buttons sheet pieces, each drawn into its own box (0, 0, w, h).

void bigCircle(cairo_t* cr) {
  // The 2.6 outline reaches 21.2 + 1.3 = 22.5 from the centre at 23, so the disc stays inside its
  // 46 unit box; the shadow ends at 45.4.
  const double c = 23, r = 21.2;
  cairo_arc(cr, c, c + 1.2, r, 0, 2 * M_PI);
  fill(cr, kInk, 0.35);  // a little depth under the disc
  cairo_new_path(cr);
  cairo_arc(cr, c, c, r, 0, 2 * M_PI);
  linear(cr, 0, c - r, 0, c + r, hex(0xffffff), hex(0xdcd6ea));
  stroke(cr, kInk, 2.6);
  cairo_new_path(cr);
  cairo_arc(cr, c, c, r - 3.2, 0, 2 * M_PI);
  stroke(cr, hex(0xb9b0d2), 1.2, 0.8);
  cairo_new_path(cr);
  content::ellipse(cr, c, c - 9, 12, 6);
  fill(cr, hex(0xffffff), 0.7);
  cairo_new_path(cr);
}

void triangle(cairo_t* cr) {
  cairo_move_to(cr, 2, 2);
  cairo_line_to(cr, 10.5, 11.5);
  cairo_line_to(cr, 2, 21);
  cairo_close_path(cr);
  linear(cr, 0, 2, 0, 21, hex(0xff9a66), kOrange);
  stroke(cr, kInk, 2);
  cairo_new_path(cr);
}

void arenaIcon(cairo_t* cr) {
  // A little raised ring with a pennant.
  content::ellipse(cr, 14.5, 21, 12.5, 6.5);
  fill(cr, hex(0xa8343f));
  stroke(cr, kInk, 1.8);
  cairo_new_path(cr);
  // Painted over the darker ellipse 3 units lower, which leaves just a rim of that one showing as
  // the side of the ring.
  content::ellipse(cr, 14.5, 18, 12.5, 6.5);
  linear(cr, 0, 11.5, 0, 24.5, hex(0xffe0a0), hex(0xf2b05c));
  stroke(cr, kInk, 1.8);
  cairo_new_path(cr);
  content::ellipse(cr, 14.5, 18, 8, 4);
  stroke(cr, hex(0xd24d57), 1.5);
  cairo_new_path(cr);
  cairo_move_to(cr, 14.5, 17);
  cairo_line_to(cr, 14.5, 2.5);
  stroke(cr, kInk, 1.8);
  cairo_new_path(cr);
  cairo_move_to(cr, 15, 2.5);
  cairo_line_to(cr, 24, 5.5);
  cairo_line_to(cr, 15, 8.5);
  cairo_close_path(cr);
  fill(cr, kOrange);
  stroke(cr, kInk, 1.5);
  cairo_new_path(cr);
}

void gameCenterIcon(cairo_t* cr) {
  // A podium of three with a star over the winner.
  const double bars[3][3] = {{1.2, 11, 6.2}, {7.4, 7.5, 6.2}, {13.6, 13, 6.2}};
  const Rgb colours[3] = {hex(0xc0c4d8), kGold, hex(0xe08a4a)};
  for (int i = 0; i < 3; ++i) {
    // A row holds left edge, top and width; the height 18 - top stands the bars on y = 18, so the
    // middle one is 10.5 tall.
    cairo_rectangle(cr, bars[i][0], bars[i][1], bars[i][2], 18 - bars[i][1]);
    fill(cr, colours[i]);
    stroke(cr, kInk, 1.5);
    cairo_new_path(cr);
  }
  starPath(cr, 10.5, 3.6, 3.4, 1.5, 5);
  fill(cr, kGold);
  stroke(cr, kInk, 1.2);
  cairo_new_path(cr);
}

void rateIcon(cairo_t* cr) {
  starPath(cr, 13.5, 13.6, 12.2, 5.4, 5);
  linear(cr, 0, 1, 0, 25, hex(0xfff07a), hex(0xffa02a));
  stroke(cr, kInk, 2);
  cairo_new_path(cr);
  starPath(cr, 11.5, 11, 4, 1.8, 5);
  fill(cr, hex(0xffffff), 0.6);
  cairo_new_path(cr);
}

void headIcon(cairo_t* cr) {
  // A hero's head: spiky hair, headband, a fighter's frown.
  cairo_move_to(cr, 6, 17);
  // The zigzag ends at (32, 17) and closes back to (6, 17); the face painted next hides most of
  // that flat edge, so the hair must come first.
  const double spikes[][2] = {{3, 7}, {9, 9}, {10, 1.5}, {16, 7}, {20, 0.8}, {23, 7}, {30, 2}, {30, 10}, {36, 9}, {32, 17}};
  for (auto& p : spikes) cairo_line_to(cr, p[0], p[1]);
  cairo_close_path(cr);
  linear(cr, 0, 0, 0, 17, hex(0xff6a4a), hex(0xc8343a));
  stroke(cr, kInk, 2);
  cairo_new_path(cr);
  content::roundedRect(cr, 7.5, 9, 23, 23.5, 9);
  linear(cr, 0, 9, 0, 32, hex(0xffd8a8), hex(0xf2a870));
  stroke(cr, kInk, 2);
  cairo_new_path(cr);
  cairo_rectangle(cr, 7.5, 12, 23, 4);
  fill(cr, hex(0x2f6fd8));
  stroke(cr, kInk, 1.4);
  cairo_new_path(cr);
  for (double x : {14.0, 24.0}) {
    cairo_rectangle(cr, x - 1.4, 19, 2.8, 4);
    fill(cr, kInk);
    cairo_new_path(cr);
  }
  cairo_move_to(cr, 11.5, 17.8);
  cairo_line_to(cr, 16, 19.2);
  cairo_move_to(cr, 26.5, 17.8);
  cairo_line_to(cr, 22, 19.2);
  cairo_move_to(cr, 16, 27.5);
  cairo_line_to(cr, 22, 27.5);
  stroke(cr, kInk, 1.5);
  cairo_new_path(cr);
}

/// White shapes with an ink edge: the screen tints them.
void whiteStroke(cairo_t* cr, double w) {
  // The wider ink line goes first; the white one on top leaves 1.6 units of ink on each side. This
  // relies on stroke keeping the path.
  stroke(cr, kInk, w + 3.2);
  stroke(cr, hex(0xffffff), w);
}

void replayIcon(cairo_t* cr) {
  // A ring open at the top, running clockwise into an arrowhead.
  const double cx = 16, cy = 15.5, r = 9.5;
  // With y growing down, the rising angles of cairo_arc run clockwise on screen: 298 degrees of
  // ring, leaving a 62 degree gap near the top.
  const double start = -40 * M_PI / 180, end = 258 * M_PI / 180;
  cairo_arc(cr, cx, cy, r, start, end);
  whiteStroke(cr, 4.2);
  cairo_new_path(cr);
  const double ex = cx + r * std::cos(end), ey = cy + r * std::sin(end);
  const double dx = -std::sin(end), dy = std::cos(end);  // direction of travel
  const double nx = std::cos(end), ny = std::sin(end);    // outward
  // The tip lies 7 units ahead of the ring's end, the base corners 1.5 behind it and 6.5 to either
  // side.
  cairo_move_to(cr, ex + 7 * dx, ey + 7 * dy);
  cairo_line_to(cr, ex + 6.5 * nx - 1.5 * dx, ey + 6.5 * ny - 1.5 * dy);
  cairo_line_to(cr, ex - 6.5 * nx - 1.5 * dx, ey - 6.5 * ny - 1.5 * dy);
  cairo_close_path(cr);
  fill(cr, hex(0xffffff));
  stroke(cr, kInk, 1.6);
  cairo_new_path(cr);
  // Paints white over the ink where the arrowhead's base crosses the ring, so both read as one
  // shape.
  cairo_arc(cr, cx, cy, r, end - 0.5, end - 0.05);
  stroke(cr, hex(0xffffff), 4.2);
  cairo_new_path(cr);
}

void shareIcon(cairo_t* cr) {
  // An open tray with an arrow rising out of it.
  cairo_move_to(cr, 9, 13);
  cairo_line_to(cr, 4, 13);
  cairo_line_to(cr, 4, 29);
  cairo_line_to(cr, 25, 29);
  cairo_line_to(cr, 25, 13);
  cairo_line_to(cr, 20, 13);
  // The path is left open, so no line joins (20, 13) to (9, 13), where the arrow comes out.
  whiteStroke(cr, 3.4);
  cairo_new_path(cr);
  cairo_move_to(cr, 14.5, 21);
  cairo_line_to(cr, 14.5, 7);
  whiteStroke(cr, 3.4);
  cairo_new_path(cr);
  cairo_move_to(cr, 14.5, 1.5);
  cairo_line_to(cr, 21, 9);
  cairo_line_to(cr, 8, 9);
  cairo_close_path(cr);
  fill(cr, hex(0xffffff));
  stroke(cr, kInk, 1.6);
  cairo_new_path(cr);
}

void powerupBarFrame(cairo_t* cr) {
  // A rim around the 180 x 15 bar, which shows through the hole in its middle.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  // Under the even-odd rule the inner rectangle, lying inside two outlines, counts as outside, so
  // the gradient fills just the rim and the middle stays transparent.
  content::roundedRect(cr, 0.8, 0.8, 185.4, 20.4, 6);
  cairo_rectangle(cr, 3.5, 3.5, 180, 15);
  linear(cr, 0, 0, 0, 22, hex(0xffffff), hex(0xa8a0c8));
  cairo_new_path(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  content::roundedRect(cr, 0.8, 0.8, 185.4, 20.4, 6);
  stroke(cr, kInk, 1.6);
  cairo_new_path(cr);
  cairo_rectangle(cr, 3.5, 3.5, 180, 15);
  stroke(cr, kInk, 1.2);
  cairo_new_path(cr);
  for (double x : {46.25, 92.5, 138.75}) {  // quarter ticks on the rim
    cairo_move_to(cr, x, 0.8);
    cairo_line_to(cr, x, 3.5);
    cairo_move_to(cr, x, 18.5);
    cairo_line_to(cr, x, 21.2);
    stroke(cr, kInk, 1.2);
    cairo_new_path(cr);
  }
}

void chargeIcon(cairo_t* cr) {
  // The glow comes first so that the bolt covers it; it uses up its own path, so the bolt starts
  // from an empty one.
  radialGlow(cr, 16.5, 17.5, 16.5, hex(0xffe14a), 0.45);
  const double pts[][2] = {{20, 1.5}, {5, 20}, {15, 20}, {11, 33.5}, {28, 13}, {18, 13}, {22, 1.5}};
  for (std::size_t i = 0; i < std::size(pts); ++i)
    if (i == 0) cairo_move_to(cr, pts[i][0], pts[i][1]);
    else cairo_line_to(cr, pts[i][0], pts[i][1]);
  cairo_close_path(cr);
  linear(cr, 0, 1.5, 0, 33.5, hex(0xfff6a0), hex(0xffa02a));
  stroke(cr, kInk, 2);
  cairo_new_path(cr);
}

}  // namespace

void drawTitle(cairo_t* cr) {
  // Content lies inside the trimmed box x 1..325, y 14..109 of the 329 x 128 picture.
  const std::string name = "BRAWLORIX";
  // Kept a few units inside the picture's edges: the logo is wider than a 320 unit screen.
  const double cellW = 4.8, cellH = 9.4, skew = 0.16;
  const double textW = boldTextColumns(name) * cellW;
  const double textH = 7 * cellH;
  // The slant pushes the letter tops right by 0.16 * 65.8 = 10.5 units, so the centring counts
  // that and 4 more units on top of textW.
  const double x = 1 + (324 - (textW + skew * textH + 4)) / 2;
  // Puts the letter tops at y = 19 and the baseline at 84.8; the 7 wide outline then starts at
  // 15.5, inside the trimmed box that begins at 14.
  const double base = 14 + 5 + textH;
  // A ribbon behind the lower half of the letters.
  cairo_move_to(cr, 22, 72);
  cairo_line_to(cr, 318, 66);
  cairo_line_to(cr, 308, 104);
  cairo_line_to(cr, 12, 107);
  cairo_close_path(cr);
  linear(cr, 0, 66, 0, 107, hex(0xe0505a), hex(0x9a2238));
  stroke(cr, kInk, 3);
  cairo_new_path(cr);
  for (double sx : {28.0, 298.0}) {
    starPath(cr, sx, 92, 6, 2.6, 4);
    fill(cr, hex(0xffe14a));
    stroke(cr, kInk, 1.2);
    cairo_new_path(cr);
  }
  // Extrusion, outline, fill, gloss.
  boldTextPath(cr, name, x + 3, base + 4.5, cellW, cellH, skew);
  // This ink copy, shifted by (3, 4.5), has to come before the letters, which then cover all but
  // its lower right edges.
  stroke(cr, kInk, 7);
  fill(cr, kInk);
  cairo_new_path(cr);
  boldTextPath(cr, name, x, base, cellW, cellH, skew);
  // The gradient fill covers the inner half of this stroke, leaving 3.5 units of outline around
  // the letters.
  stroke(cr, kInk, 7);
  linear(cr, 0, base - textH, 0, base, hex(0xfff27a), hex(0xf2784b));
  // The clip holds the gloss on the top 30 percent and the shade on the bottom grid row within the
  // letters; the restore lifts it again.
  cairo_save(cr);
  cairo_clip_preserve(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, base - textH, 329, textH * 0.3);
  fill(cr, hex(0xffffff), 0.35);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, base - cellH, 329, cellH);
  fill(cr, hex(0xd24d57), 0.35);
  cairo_new_path(cr);
  cairo_restore(cr);
  cairo_new_path(cr);
}

namespace {

/// An impact flash filling a w x h box: spikes around a hot core.
void burst(cairo_t* cr, double px, double w, double h, int spikes, double inner, double alpha, double core,
           double rot, bool hollow) {
  cairo_save(cr);
  cairo_translate(cr, w / 2, h / 2);
  // Maps radius 10 to half the box less a 1.2 margin for the outline: a 23 x 13 box gives factors
  // 1.03 and 0.53, so the star is squashed to fit.
  cairo_scale(cr, (w / 2 - 1.2) / 10.0, (h / 2 - 1.2) / 10.0);
  // The layers are painted opaque into a group so that alpha fades the finished flash once;
  // otherwise the lower layers would show through the upper ones.
  cairo_push_group(cr);
  starPath(cr, 0, 0, 10, inner * 10, spikes, rot);
  if (hollow) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_arc(cr, 0, 0, inner * 10 * 0.8, 0, 2 * M_PI);
  }
  content::setColor(cr, kOrange);
  cairo_fill_preserve(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_save(cr);
  // cairo keeps the path in device space, so resetting the matrix leaves the shape alone and gives
  // the outline an even width instead of one stretched by the unequal factors. The width is then
  // in device pixels, hence the factor px.
  cairo_identity_matrix(cr);
  stroke(cr, kInk, 1.4 * px);
  cairo_restore(cr);
  cairo_new_path(cr);
  if (!hollow) {
    starPath(cr, 0, 0, 7.2, inner * 7.2, spikes, rot);
    fill(cr, hex(0xffe14a));
    cairo_new_path(cr);
  }
  if (core > 0) {
    cairo_arc(cr, 0, 0, core * 10, 0, 2 * M_PI);
    fill(cr, hex(0xffffff));
    cairo_new_path(cr);
  }
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

/// The flash breaking up: streaks flying out from the centre, fading.
void sparks(cairo_t* cr, double px, double w, double h, int n, double r0, double r1, double alpha, double rot) {
  cairo_push_group(cr);
  for (int i = 0; i < n; ++i) {
    double a = rot + i * 2 * M_PI / n;
    // r0 and r1 are fractions of an ellipse 2 units inside the box, which leaves room for half of
    // the 3.2 line: in a 29 wide box, 0.45 to 0.95 runs from 5.6 to 11.9 along x.
    double ca = std::cos(a) * (w / 2 - 2), sa = std::sin(a) * (h / 2 - 2);
    cairo_move_to(cr, w / 2 + r0 * ca, h / 2 + r0 * sa);
    cairo_line_to(cr, w / 2 + r1 * ca, h / 2 + r1 * sa);
  }
  stroke(cr, kOrange, 3.2);
  stroke(cr, hex(0xffe14a), 1.6);
  cairo_new_path(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, alpha);
  (void)px;
}

struct Placed {
  content::Frame frame;
  int x, y;
};

// The order of `frames` sets the numbers: frameIndex counts from 1, so with the button names
// sorted, arena@4x is 1 and title is 10. Positions and sizes are multiplied by scale. A frame with
// a source also records its place in the untrimmed picture: for the title at scale 2, offset (2,
// 28) and size 658 x 256.
std::string descriptor(const std::vector<const Placed*>& frames, int sheetW, int sheetH, int scale) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  nlohmann::ordered_json index = nlohmann::ordered_json::object();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& f = frames[i]->frame;
    nlohmann::ordered_json r;
    r["x"] = frames[i]->x * scale;
    r["y"] = frames[i]->y * scale;
    r["width"] = f.width * scale;
    r["height"] = f.height * scale;
    if (f.source) {
      r["sourceX"] = f.source->x * scale;
      r["sourceY"] = f.source->y * scale;
      r["sourceWidth"] = static_cast<int>(std::lround(f.source->width * scale));
      r["sourceHeight"] = static_cast<int>(std::lround(f.source->height * scale));
    }
    list.push_back(r);
    index[f.name] = static_cast<int>(i + 1);
  }
  nlohmann::ordered_json doc;
  doc["sheet"]["frames"] = list;
  doc["sheet"]["sheetContentWidth"] = sheetW * scale;
  doc["sheet"]["sheetContentHeight"] = sheetH * scale;
  doc["frameIndex"] = index;
  return doc.dump(1) + "\n";
}

/// Writes a sheet whose frames sit where we put them (the buttons sheet is laid
/// out by hand: the shelf packer cannot fit the wide logo and the icons together).
void writePlacedSheet(std::vector<Placed> placed, int sheetW, int sheetH, const std::string& imageBase,
                      const std::string& descriptorBase) {
  // These pointers lead into `placed`, which must not grow or be reordered from here on.
  std::vector<const Placed*> order;
  for (const auto& p : placed) order.push_back(&p);
  std::sort(order.begin(), order.end(), [](const Placed* a, const Placed* b) { return a->frame.name < b->frame.name; });
  // Sorting puts equal names next to each other, so one look back finds a repeat. The checks all
  // finish before the first file is written.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Placed& a = *order[i];
    if (a.x < 0 || a.y < 0 || a.x + a.frame.width > sheetW || a.y + a.frame.height > sheetH)
      throw std::runtime_error("frame outside the sheet: " + a.frame.name);
    if (i && order[i - 1]->frame.name == a.frame.name) throw std::runtime_error("frame name repeats: " + a.frame.name);
    for (std::size_t j = 0; j < i; ++j) {
      const Placed& b = *order[j];
      // Being clear on one axis is enough, and >= lets frames touch without overlapping.
      bool apart = a.x >= b.x + b.frame.width || b.x >= a.x + a.frame.width || a.y >= b.y + b.frame.height ||
                   b.y >= a.y + a.frame.height;
      if (!apart) throw std::runtime_error("frames overlap: " + a.frame.name + ", " + b.frame.name);
    }
  }
  for (int scale : {1, 2, 4}) {
    std::string suffix = scale == 1 ? "" : "@" + std::to_string(scale) + "x";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheetW * scale, sheetH * scale);
    cairo_t* cr = cairo_create(surface);
    for (const Placed* p : order) {
      cairo_save(cr);
      cairo_translate(cr, p->x * scale, p->y * scale);
      cairo_scale(cr, scale, scale);
      // Keeps a frame's drawing inside its own rectangle, so a stroke over the edge can't bleed
      // into a neighbour: bigCircle@4x ends at x = 372 and head@4x starts at 373.
      cairo_rectangle(cr, 0, 0, p->frame.width, p->frame.height);
      cairo_clip(cr);
      cairo_new_path(cr);
      p->frame.draw(cr, scale);
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    content::writePng(surface, imageBase + suffix + ".png");
    cairo_surface_destroy(surface);
    content::writeFileIfChanged(descriptorBase + suffix + ".json", descriptor(order, sheetW, sheetH, scale));
  }
}

// Adapts a plain drawing function to the frame callback. The pixel scale is dropped, since these
// icons draw in box units and the caller's matrix does the scaling.
content::Frame piece(const std::string& name, int w, int h, void (*draw)(cairo_t*)) {
  return content::makeFrame(name, w, h, [draw](cairo_t* cr, double) { draw(cr); });
}

}  // namespace

// The hand-made layout of the 427 x 126 sheet. After a change of size or place, writePlacedSheet
// throws if a frame leaves the sheet or overlaps another.
static std::vector<Placed> buttonPieces() {
  content::Frame title;
  title.name = "title";
  title.width = 324;
  title.height = 95;
  title.source = content::Source{1, 14, kTitleWidth, kTitleHeight};
  title.draw = [](cairo_t* cr, double) {
    cairo_translate(cr, -1, -14);  // the stored rectangle starts at (1, 14) of the picture
    drawTitle(cr);
  };
  std::vector<Placed> buttons = {
      {title, 0, 0},
      {piece("bigCircle@4x", 46, 46, bigCircle), 326, 0},
      {piece("head@4x", 38, 34, headIcon), 373, 0},
      {piece("charge", 33, 35, chargeIcon), 326, 47},
      {piece("share@4x", 29, 32, shareIcon), 360, 47},
      {piece("gameCenter@4x", 21, 19, gameCenterIcon), 390, 47},
      {piece("replay@4x", 32, 29, replayIcon), 326, 83},
      {piece("arena@4x", 29, 29, arenaIcon), 359, 83},
      {piece("rate@4x", 27, 25, rateIcon), 389, 83},
      {piece("powerupbar", 187, 22, powerupBarFrame), 0, 96},
      {piece("triangle@4x", 12, 23, triangle), 188, 96},
  };
  return buttons;
}

bool drawButtonPiece(cairo_t* cr, const std::string& name, double cx, double cy, double scale) {
  for (const auto& p : buttonPieces()) {
    if (p.frame.name != name) continue;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    // The title skips its own callback, which is shifted for the trimmed rectangle, and is centred
    // by its full picture. In both branches the half-size shift comes after the scaling, so the
    // centre lands on (cx, cy) at any scale.
    if (name == "title") {
      cairo_translate(cr, -kTitleWidth / 2.0, -kTitleHeight / 2.0);
      drawTitle(cr);
    } else {
      cairo_translate(cr, -p.frame.width / 2.0, -p.frame.height / 2.0);
      p.frame.draw(cr, 1);
    }
    cairo_restore(cr);
    return true;
  }
  return false;
}

void writeSheets(const std::string& root) {
  writePlacedSheet(buttonPieces(), 427, 126, root + "/images/buttons", root + "/images/buttons");

  // The punch flash: a spark that swells into a burst, then breaks into a fading ring.
  content::Sheet punches;
  punches.name = "punches";
  punches.width = 171;
  punches.height = 32;
  struct Step {
    const char* name;
    int w, h, spikes;
    double inner, alpha, core, rot;
    bool hollow;
  };
  const Step steps[6] = {{"punch1", 23, 13, 6, 0.45, 1.0, 0.3, 0.0, false},
                         {"punch2", 29, 17, 8, 0.5, 1.0, 0.35, 0.2, false},
                         {"punch3", 29, 24, 8, 0.55, 1.0, 0.4, 0.0, false},
                         {"punch4", 29, 28, 10, 0.62, 0.85, 0.25, 0.15, false},
                         {"punch5", 29, 28, 10, 0.7, 0.9, 0.0, 0.2, true},
                         {"punch6", 18, 26, 6, 0.72, 0.6, 0.0, 0.5, true}};
  for (const Step& s : steps)
    punches.frames.push_back(content::makeFrame(s.name, s.w, s.h, [s](cairo_t* cr, double px) {
      // Hollow steps go to sparks, which takes size, alpha and rot from the table but its streak
      // count and radii from here: 8 streaks for punch5, then 6 shorter ones further out for
      // punch6.
      if (!s.hollow) burst(cr, px, s.w, s.h, s.spikes, s.inner, s.alpha, s.core, s.rot, false);
      else if (s.name == std::string("punch5")) sparks(cr, px, s.w, s.h, 8, 0.45, 0.95, s.alpha, s.rot);
      else sparks(cr, px, s.w, s.h, 6, 0.7, 0.98, s.alpha, s.rot);
    }));
  content::writeSheet(punches, root + "/images/punches", root + "/images/punches");
}

}  // namespace assets
