/*
 * Draws the separate pieces of a cartoon character as vector shapes, each inside its own w x h
 * frame and for a given view. drawPart picks the painter for a piece and hands it the Look, whose
 * styles select the shapes and whose power level brings in the glow colour. The painters build a
 * path and mostly pass it to toon, which fills, shades and outlines it, then add details on top.
 * Later shapes cover earlier ones, so the order of drawing decides what is in front. Side views
 * face left. Cairo's path is shared state: several helpers use it up, which is why the same
 * outline is often built again.
 */
#include "Art.h"

#include <algorithm>
#include <cmath>

namespace chars {

using namespace content;

namespace {

const Rgb kInk = hex(0x1b1420);
constexpr double kLine = 1.25;  // outline width, content units

// Uses up the current path. Half the width falls outside the path, 0.625 units for the default, so
// shapes need about that much room to the frame's edge. The round joins and caps stay set for
// later plain strokes on the context.
void outline(cairo_t* cr, double width = kLine) {
  setColor(cr, kInk);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

// Fills the current path flat, adds a shade on the side away from the light
// (the right) and a highlight near the top left, then outlines it.
void toon(cairo_t* cr, Rgb c, double x0, double y0, double x1, double y1, double shade = 0.22) {
  // Saving and restoring the context does not bring a path back, and the shading below builds
  // paths of its own, so the outline needs this copy.
  cairo_path_t* path = cairo_copy_path(cr);
  setColor(cr, c);
  cairo_fill_preserve(cr);
  cairo_save(cr);
  // Keeps the shade and highlight, which partly lie outside the box, from spilling over the
  // shape's edge.
  cairo_clip_preserve(cr);
  cairo_new_path(cr);
  double w = x1 - x0, h = y1 - y0;
  setColor(cr, darker(c, 0.45), shade * 1.6);
  ellipse(cr, x1 + w * 0.12, y0 + h * 0.62, w * 0.42, h * 0.75);
  cairo_fill(cr);
  setColor(cr, lighter(c, 0.7), 0.35);
  ellipse(cr, x0 + w * 0.32, y0 + h * 0.22, w * 0.2, h * 0.13);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_new_path(cr);
  cairo_append_path(cr, path);
  cairo_path_destroy(path);
  outline(cr);
}

// A rim of the power-up colour just inside the current path.
void rim(cairo_t* cr, const Look& l) {
  // Clears the path here too, so that callers find the same empty path with or without power.
  if (l.power <= 0) {
    cairo_new_path(cr);
    return;
  }
  cairo_save(cr);
  // The clip hides the outer half of the stroke. Power 2 gives a width of 2.5, of which 1.25 shows
  // inside the edge, at alpha 0.55.
  cairo_clip_preserve(cr);
  setColor(cr, lighter(l.glow, 0.25), 0.35 + 0.1 * l.power);
  cairo_set_line_width(cr, 1.6 + 0.45 * l.power);
  cairo_stroke(cr);
  cairo_restore(cr);
  cairo_new_path(cr);
}

// Builds only the path and starts by clearing the old one, so it can be called again whenever a
// step has used it up. The sides run down from rounded shoulders and draw in to `waist` at the
// hem.
void torsoPath(cairo_t* cr, double x, double y, double w, double h, double waist) {
  double r = std::min(5.0, w * 0.28), inset = (w - waist) / 2;
  cairo_new_path(cr);
  cairo_move_to(cr, x + r, y);
  cairo_line_to(cr, x + w - r, y);
  cairo_curve_to(cr, x + w, y, x + w, y + r * 0.4, x + w, y + r);
  cairo_curve_to(cr, x + w, y + h * 0.55, x + w - inset, y + h * 0.7, x + w - inset, y + h);
  cairo_line_to(cr, x + inset, y + h);
  cairo_curve_to(cr, x + inset, y + h * 0.7, x, y + h * 0.55, x, y + r);
  cairo_curve_to(cr, x, y + r * 0.4, x, y, x + r, y);
  cairo_close_path(cr);
}

void star(cairo_t* cr, double cx, double cy, double r, int points = 5, double inner = 0.45) {
  cairo_new_path(cr);
  for (int k = 0; k < points * 2; ++k) {
    // Starts at -90 degrees, which is up because y grows downwards, and alternates tips with inner
    // corners. Five points give ten corners 36 degrees apart.
    double a = -M_PI / 2 + k * M_PI / points, rr = k % 2 ? r * inner : r;
    double px = cx + rr * std::cos(a), py = cy + rr * std::sin(a);
    k ? cairo_line_to(cr, px, py) : cairo_move_to(cr, px, py);
  }
  cairo_close_path(cr);
}

void emblem(cairo_t* cr, const Look& l, double cx, double cy, double size) {
  if (l.emblem == 0) return;
  // The mark grows by 12 percent of its base size per power level: 2.9 at power 3 becomes about
  // 3.94.
  double r = size * (1 + 0.12 * l.power);
  Rgb c = l.power > 0 ? lighter(l.glow, 0.3) : l.accent;
  switch (l.emblem) {
    case 1: star(cr, cx, cy, r); break;
    case 2:
      cairo_new_path(cr);
      // The six corners of the bolt come in opposite pairs around (cx, cy), so changing one means
      // changing its partner to keep it balanced.
      cairo_move_to(cr, cx + r * 0.3, cy - r);
      cairo_line_to(cr, cx - r * 0.55, cy + r * 0.15);
      cairo_line_to(cr, cx, cy + r * 0.15);
      cairo_line_to(cr, cx - r * 0.3, cy + r);
      cairo_line_to(cr, cx + r * 0.55, cy - r * 0.15);
      cairo_line_to(cr, cx, cy - r * 0.15);
      cairo_close_path(cr);
      break;
    case 3:
      cairo_new_path(cr);
      cairo_arc(cr, cx, cy, r * 0.85, 0, 2 * M_PI);
      // Starts a separate circle so that no line joins the two. The inner one runs the other way
      // round, which under cairo's default winding rule leaves a hole in the ring.
      cairo_new_sub_path(cr);
      cairo_arc_negative(cr, cx, cy, r * 0.4, 2 * M_PI, 0);
      break;
    default: roundedRect(cr, cx - r, cy - r * 0.35, 2 * r, r * 0.7, 0.4); break;
  }
  setColor(cr, c);
  cairo_fill_preserve(cr);
  outline(cr, 0.8);
}

// The Gi is left out on purpose by the callers' logic: they test for it separately, because it
// covers the shoulder while the arm below stays bare.
bool sleeved(const Look& l) {
  return l.topStyle == Top::Jacket || l.topStyle == Top::Hoodie || l.topStyle == Top::Armor;
}

// ---------------------------------------------------------------------------
// Torso

void belt(cairo_t* cr, const Look& l, double x0, double x1, double y, bool buckle) {
  // Clears whatever path the previous step left, so belt can follow any painter. Callers put it at
  // h - 5.2, which places its lower edge 2 units above the bottom of the frame.
  cairo_new_path(cr);
  cairo_rectangle(cr, x0, y, x1 - x0, 3.2);
  setColor(cr, l.topStyle == Top::Gi ? darker(l.accent, 0.1) : darker(l.pants, 0.25));
  cairo_fill_preserve(cr);
  outline(cr, 0.9);
  if (buckle) {
    roundedRect(cr, (x0 + x1) / 2 - 2, y - 0.2, 4, 3.6, 0.8);
    setColor(cr, l.power > 0 ? lighter(l.glow, 0.2) : hex(0xffca28));
    cairo_fill_preserve(cr);
    outline(cr, 0.8);
  }
}

// Serves both the front and the back view, with `back` switching the details. The order is base
// shape, clipped clothing, emblem, belt, rim and a last outline, so the emblem and belt lie over
// the clothing and the ink edge ends up on top.
void bodyFront(cairo_t* cr, const Look& l, double w, double h, bool back) {
  double x = 0.9, y = 0.9, bw = w - 1.8, bh = h - 1.8, waist = bw * 0.8;
  bool bare = l.topStyle == Top::Bare;
  torsoPath(cr, x, y, bw, bh, waist);
  toon(cr, bare ? l.skin : l.top, x, y, x + bw, y + bh);
  cairo_save(cr);
  // toon used up the torso path, so it is built again as the clip. Collars, shoulder openings and
  // straps can then be drawn past the edge and are cut to the body.
  torsoPath(cr, x, y, bw, bh, waist);
  cairo_clip(cr);
  double cx = w / 2;
  switch (l.topStyle) {
    case Top::Tank:
      // skin at the shoulders and the neck
      if (!back) {
        ellipse(cr, cx, y - 0.5, bw * 0.2, 4);
      } else {
        ellipse(cr, cx, y - 1, bw * 0.16, 2.5);
      }
      // The two shoulder ellipses join the neck ellipse in one path, so a single fill and outline
      // handles the three openings.
      ellipse(cr, x, y + 1, bw * 0.16, 5);
      ellipse(cr, x + bw, y + 1, bw * 0.16, 5);
      setColor(cr, l.skin);
      cairo_fill_preserve(cr);
      outline(cr, 0.9);
      break;
    case Top::Gi:
      if (!back) {
        cairo_move_to(cr, cx - 4.5, y - 1);
        cairo_line_to(cr, cx, y + 8);
        cairo_line_to(cr, cx + 4.5, y - 1);
        cairo_close_path(cr);
        setColor(cr, l.skin);
        cairo_fill_preserve(cr);
        outline(cr, 0.9);
        // The lapel line crosses the centre, from 5.5 left to 1.5 right, so one side of the jacket
        // appears folded over the other.
        cairo_move_to(cr, cx - 5.5, y);
        cairo_line_to(cr, cx + 1.5, y + 12);
        setColor(cr, darker(l.top, 0.35));
        cairo_set_line_width(cr, 1.1);
        cairo_stroke(cr);
      } else {
        cairo_move_to(cr, cx, y + 1);
        cairo_line_to(cr, cx, y + bh - 4);
        setColor(cr, darker(l.top, 0.3));
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
      }
      break;
    case Top::Jacket:
      if (!back) {
        cairo_move_to(cr, cx, y + 3);
        cairo_line_to(cr, cx, y + bh);
        setColor(cr, darker(l.top, 0.45));
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        // Multiplying the x offsets by -1 and 1 mirrors one collar flap to both sides of the zip
        // line.
        for (int side : {-1, 1}) {
          cairo_move_to(cr, cx, y + 4.5);
          cairo_line_to(cr, cx + side * 5.5, y - 0.5);
          cairo_line_to(cr, cx + side * 2, y - 0.5);
          cairo_close_path(cr);
          setColor(cr, l.accent);
          cairo_fill_preserve(cr);
          outline(cr, 0.8);
        }
      } else {
        roundedRect(cr, cx - bw * 0.3, y - 1, bw * 0.6, 3.5, 1.2);
        setColor(cr, l.accent);
        cairo_fill_preserve(cr);
        outline(cr, 0.8);
      }
      break;
    case Top::Bare:
      setColor(cr, darker(l.skin, 0.3));
      cairo_set_line_width(cr, 0.8);
      if (!back) {
        cairo_move_to(cr, cx - bw * 0.34, y + 7);
        cairo_curve_to(cr, cx - bw * 0.2, y + 9, cx - 1, y + 8.5, cx, y + 6.5);
        cairo_curve_to(cr, cx + 1, y + 8.5, cx + bw * 0.2, y + 9, cx + bw * 0.34, y + 7);
        cairo_stroke(cr);
        for (int r = 0; r < 2; ++r) {
          cairo_move_to(cr, cx - 2.4, y + 11 + r * 2.6);
          cairo_line_to(cr, cx + 2.4, y + 11 + r * 2.6);
        }
        cairo_move_to(cr, cx, y + 9.5);
        cairo_line_to(cr, cx, y + 15.5);
        cairo_stroke(cr);
      } else {
        cairo_move_to(cr, cx, y + 2);
        cairo_line_to(cr, cx, y + bh - 3);
        cairo_stroke(cr);
        // The two arcs mirror each other: an angle a on one side becomes pi - a on the other, so
        // 0.3 to 2.4 turns into about 0.7 to 2.8.
        cairo_arc(cr, cx - bw * 0.22, y + 5, 2.6, 0.3, 2.4);
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + bw * 0.22, y + 5, 2.6, 0.7, 2.8);
        cairo_stroke(cr);
      }
      // a strap across the chest
      cairo_move_to(cr, x + 1, y);
      cairo_line_to(cr, x + bw - 1, y + bh - 4);
      setColor(cr, l.accent);
      cairo_set_line_width(cr, 2.6);
      cairo_stroke_preserve(cr);
      break;
    case Top::Armor:
      // Two seams at 42 and 62 percent of the height. Their control points lie 1.5 lower than
      // their ends, so they sag as if wrapped around the chest.
      for (double py : {y + bh * 0.42, y + bh * 0.62}) {
        cairo_move_to(cr, x, py);
        cairo_curve_to(cr, x + bw * 0.3, py + 1.5, x + bw * 0.7, py + 1.5, x + bw, py);
      }
      setColor(cr, darker(l.top, 0.45));
      cairo_set_line_width(cr, 0.9);
      cairo_stroke(cr);
      for (int side : {-1, 1}) {
        ellipse(cr, cx + side * bw * 0.3, y + 3, 0.9, 0.9);
        setColor(cr, lighter(l.top, 0.6));
        cairo_fill(cr);
      }
      break;
    case Top::Hoodie:
      if (!back) {
        ellipse(cr, cx, y - 0.5, bw * 0.3, 3.6);
        setColor(cr, darker(l.top, 0.3));
        cairo_fill_preserve(cr);
        outline(cr, 0.8);
        roundedRect(cr, cx - bw * 0.28, y + bh * 0.52, bw * 0.56, bh * 0.26, 2);
        setColor(cr, darker(l.top, 0.12));
        cairo_fill_preserve(cr);
        outline(cr, 0.7);
        // Both cords are collected in one path and stroked together after the loop.
        for (int side : {-1, 1}) {
          cairo_move_to(cr, cx + side * 1.5, y + 2);
          cairo_line_to(cr, cx + side * 1.8, y + 7);
        }
        setColor(cr, hex(0xf5f5f5));
        cairo_set_line_width(cr, 0.7);
        cairo_stroke(cr);
      } else {
        cairo_move_to(cr, cx - bw * 0.32, y);
        cairo_curve_to(cr, cx - bw * 0.32, y + 9, cx + bw * 0.32, y + 9, cx + bw * 0.32, y);
        setColor(cr, darker(l.top, 0.25));
        cairo_fill_preserve(cr);
        outline(cr, 0.8);
      }
      break;
  }
  // Lifts the torso clip before the emblem and belt are drawn, so their outlines are not cut at
  // the body's edge.
  cairo_restore(cr);
  // On the front of a Gi the mark moves 3.5 units to the right and shrinks to 2.3, which keeps it
  // clear of the neck opening and the lapel. On the back it is larger and sits a little higher.
  emblem(cr, l, w / 2 + (back ? 0 : (l.topStyle == Top::Gi ? 3.5 : 0)), back ? h * 0.42 : h * 0.45,
         back ? 3.6 : (l.topStyle == Top::Gi ? 2.3 : 2.9));
  // The belt's ends follow the waist. With w = 21.8 the torso is 20 wide and the waist 16, so the
  // belt runs from 2.9 to 18.9.
  belt(cr, l, x + (bw - waist) / 2, x + bw - (bw - waist) / 2, h - 5.2, !back);
  torsoPath(cr, x, y, bw, bh, waist);
  rim(cr, l);
  // rim has used up the path, so it is built once more. The second outline restores the ink that
  // the clipped details and the rim painted over.
  torsoPath(cr, x, y, bw, bh, waist);
  outline(cr);
}

void bodySide(cairo_t* cr, const Look& l, double w, double h) {
  double x = 0.8, y = 0.9, bw = w - 1.6, bh = h - 1.8;
  bool bare = l.topStyle == Top::Bare;
  // A lambda because toon, the clip and rim each consume the path and the shape is needed four
  // times. It captures the measurements by reference and is used only inside this function.
  auto path = [&] {
    cairo_new_path(cr);
    cairo_move_to(cr, x + 3, y);
    cairo_line_to(cr, x + bw - 3, y);
    cairo_curve_to(cr, x + bw, y, x + bw, y + 3, x + bw, y + 5);
    cairo_curve_to(cr, x + bw, y + bh * 0.6, x + bw - 1.5, y + bh * 0.8, x + bw - 1.5, y + bh);
    cairo_line_to(cr, x + 1.5, y + bh);
    cairo_curve_to(cr, x + 1.5, y + bh * 0.75, x - 0.2, y + bh * 0.5, x, y + 5);
    cairo_curve_to(cr, x, y + 2, x + 1, y, x + 3, y);
    cairo_close_path(cr);
  };
  path();
  toon(cr, bare ? l.skin : l.top, x, y, x + bw, y + bh);
  cairo_save(cr);
  path();
  cairo_clip(cr);
  // The profile has simpler clothing than bodyFront: one neckline, seam or strap per style. It
  // draws no emblem, and the belt below is asked for without a buckle.
  switch (l.topStyle) {
    case Top::Gi:
      cairo_move_to(cr, x + 1, y + 1);
      cairo_line_to(cr, x + bw * 0.6, y + bh * 0.65);
      setColor(cr, darker(l.top, 0.35));
      cairo_set_line_width(cr, 1.1);
      cairo_stroke(cr);
      break;
    case Top::Jacket:
    case Top::Hoodie:
      ellipse(cr, x + bw * 0.65, y, bw * 0.45, 3.5);
      // Jacket and hoodie share the collar shape and differ only in its colour.
      setColor(cr, l.topStyle == Top::Jacket ? l.accent : darker(l.top, 0.3));
      cairo_fill_preserve(cr);
      outline(cr, 0.8);
      break;
    case Top::Bare:
      cairo_move_to(cr, x + bw * 0.2, y);
      cairo_line_to(cr, x + bw * 0.8, y + bh - 4);
      setColor(cr, l.accent);
      cairo_set_line_width(cr, 2.4);
      cairo_stroke(cr);
      break;
    case Top::Tank:
      ellipse(cr, x + bw * 0.4, y - 0.5, bw * 0.35, 3.2);
      setColor(cr, l.skin);
      cairo_fill_preserve(cr);
      outline(cr, 0.8);
      break;
    case Top::Armor:
      cairo_move_to(cr, x, y + bh * 0.45);
      cairo_line_to(cr, x + bw, y + bh * 0.45);
      setColor(cr, darker(l.top, 0.45));
      cairo_set_line_width(cr, 0.9);
      cairo_stroke(cr);
      break;
  }
  cairo_restore(cr);
  belt(cr, l, x + 1.5, x + bw - 1.5, h - 5.2, false);
  path();
  rim(cr, l);
  path();
  outline(cr);
}

// ---------------------------------------------------------------------------
// Legs

void legsFront(cairo_t* cr, const Look& l, double w, double h, bool back) {
  double mid = w / 2;
  // hips and both legs in one silhouette
  auto pants = [&] {
    cairo_new_path(cr);
    cairo_move_to(cr, 2, 0.6);
    cairo_line_to(cr, w - 2, 0.6);
    cairo_line_to(cr, w - 2.2, 10.5);
    cairo_line_to(cr, mid + 1.2, 10.5);
    cairo_line_to(cr, mid + 0.4, 4.5);
    cairo_line_to(cr, mid - 0.4, 4.5);
    cairo_line_to(cr, mid - 1.2, 10.5);
    cairo_line_to(cr, 2.2, 10.5);
    cairo_close_path(cr);
  };
  pants();
  toon(cr, l.pants, 2, 0.6, w - 2, 10.5, 0.3);
  for (int side : {-1, 1}) {
    // Takes the middle of the trouser leg and pushes it 0.6 outwards. With w = 20 the left boot is
    // centred on 4.9 and 8.2 wide, reaching from 0.8 to 9, and the right one mirrors it from 11 to
    // 19.2.
    double cx = side < 0 ? (2.2 + mid - 1.2) / 2 - 0.6 : (w - 2.2 + mid + 1.2) / 2 + 0.6;
    double bw = (mid - 3.4) + 1.6;
    // Boots start at 8.6, above the trouser ends at 10.5, and are drawn later, so they hide the
    // open ends of the legs.
    roundedRect(cr, cx - bw / 2, 8.6, bw, h - 9.3, 2.2);
    toon(cr, l.boots, cx - bw / 2, 8.6, cx + bw / 2, h - 0.7, 0.3);
    if (!back) {
      cairo_move_to(cr, cx - bw / 2 + 1.2, 10.2);
      cairo_line_to(cr, cx + bw / 2 - 1.2, 10.2);
      setColor(cr, lighter(l.boots, 0.5));
      cairo_set_line_width(cr, 0.8);
      cairo_stroke(cr);
    }
  }
}

void legsSide(cairo_t* cr, const Look& l, double w, double h) {
  // the far leg steps back (right), the near leg forward (left); toes point left
  for (int leg = 0; leg < 2; ++leg) {
    bool nearLeg = leg == 1;
    // The near foot has a fixed place while the far one is measured from the right edge. Its heel,
    // 3.2 further right, therefore stays 1 unit inside the frame whatever the width.
    double hipX = w * 0.5 + (nearLeg ? -0.8 : 1.2), footX = nearLeg ? 7.0 : w - 4.2;
    // Darkening trousers and boot of the far leg by the same amount sets it apart from the near
    // one.
    Rgb pc = nearLeg ? l.pants : darker(l.pants, 0.25);
    Rgb bc = nearLeg ? l.boots : darker(l.boots, 0.25);
    cairo_new_path(cr);
    cairo_move_to(cr, hipX - 3.6, 0.6);
    cairo_line_to(cr, hipX + 3.6, 0.6);
    cairo_line_to(cr, footX + 3, 10.2);
    cairo_line_to(cr, footX - 3, 10.2);
    cairo_close_path(cr);
    toon(cr, pc, footX - 3.6, 0.6, hipX + 3.6, 10.2, 0.25);
    cairo_new_path(cr);
    // The boot is built from the same footX as the trouser leg and overlaps its end by 1.4 units.
    // The toe extends about 6 units to the left, the heel 3.2 to the right.
    cairo_move_to(cr, footX + 3.2, 8.8);
    cairo_line_to(cr, footX + 3.2, h - 0.8);
    cairo_line_to(cr, footX - 6.2, h - 0.8);
    cairo_curve_to(cr, footX - 6.6, h - 3.5, footX - 5, h - 4.5, footX - 3, h - 4.8);
    cairo_line_to(cr, footX - 3.2, 8.8);
    cairo_close_path(cr);
    toon(cr, bc, footX - 6.6, 8.8, footX + 3.2, h - 0.8, 0.25);
  }
}

// ---------------------------------------------------------------------------
// Arms: a short upper arm and a big glove

void armFront(cairo_t* cr, const Look& l, double w, double h, bool mirrored, bool back) {
  cairo_save(cr);
  if (mirrored) {
    // Moving by w and then flipping maps x to w - x, so one set of coordinates draws both arms
    // inside the same frame. The restore at the end removes the flip.
    cairo_translate(cr, w, 0);
    cairo_scale(cr, -1, 1);
  }
  double cx = w / 2;
  // The upper arm and the shoulder choose their colours separately: a Gi gives a bare arm under a
  // clothed shoulder, a sleeved top covers both, and other styles leave both bare.
  Rgb sleeve = sleeved(l) ? l.top : l.skin;
  // upper arm
  cairo_new_path(cr);
  cairo_move_to(cr, cx - 3.2, 2.5);
  cairo_curve_to(cr, cx - 3.6, 6, cx - 3.0, 8, cx - 2.4, 9.5);
  cairo_line_to(cr, cx + 3.0, 9.5);
  cairo_curve_to(cr, cx + 3.4, 7, cx + 3.6, 5, cx + 3.4, 2.5);
  cairo_close_path(cr);
  toon(cr, sleeve, cx - 3.6, 2.5, cx + 3.6, 9.5);
  // shoulder
  ellipse(cr, cx + 0.2, 3.6, 3.9, 2.9);
  toon(cr, l.topStyle == Top::Gi || sleeved(l) ? l.top : l.skin, cx - 3.7, 0.7, cx + 4.1, 6.5);
  // cuff
  roundedRect(cr, cx - 3.4, 8, 6.8, 2.6, 1);
  setColor(cr, hex(0xf5f5f5));
  cairo_fill_preserve(cr);
  outline(cr, 0.9);
  // glove
  double gr = w / 2 - 0.9, gy = h - gr - 0.8;
  ellipse(cr, cx - 0.3, gy, gr, gr * 0.98);
  toon(cr, l.glove, cx - 0.3 - gr, gy - gr, cx - 0.3 + gr, gy + gr);
  // The finger crease and the thumb belong to the front of the hand and are left out from behind.
  if (!back) {
    cairo_new_path(cr);
    cairo_arc(cr, cx - 0.3, gy + 0.6, gr * 0.55, M_PI * 0.15, M_PI * 0.85);
    setColor(cr, darker(l.glove, 0.5));
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    ellipse(cr, cx - 0.3 - gr * 0.65, gy - 0.5, gr * 0.3, gr * 0.45);  // thumb
    setColor(cr, lighter(l.glove, 0.15));
    cairo_fill_preserve(cr);
    outline(cr, 0.8);
  }
  cairo_restore(cr);
}

void armSide(cairo_t* cr, const Look& l, double w, double h) {
  // shoulder at (12.5, 2), elbow below it, forearm forward to the glove
  Rgb sleeve = sleeved(l) ? l.top : l.skin;
  cairo_new_path(cr);
  cairo_move_to(cr, 12.5, 2);
  cairo_line_to(cr, 11.5, 8);
  cairo_line_to(cr, 6, 7);
  // The bent arm is one line stroked twice: ink at 5.6, then the sleeve at 3.4, which leaves a 1.1
  // outline on each side. The first stroke must keep the path for the second, and the round join
  // smooths the elbow.
  setColor(cr, kInk);
  cairo_set_line_width(cr, 5.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke_preserve(cr);
  setColor(cr, sleeve);
  cairo_set_line_width(cr, 3.4);
  cairo_stroke(cr);
  ellipse(cr, 12.3, 3.2, 3.3, 2.7);
  toon(cr, l.topStyle == Top::Gi || sleeved(l) ? l.top : l.skin, 9, 0.5, 15.6, 5.9);
  // The shoulder and elbow use fixed coordinates, but the glove hangs from the bottom edge, so
  // changing the frame's height moves it relative to the forearm.
  double gr = 5.0;
  ellipse(cr, gr + 0.8, h - gr - 1.0, gr, gr * 0.95);
  toon(cr, l.glove, 0.8, h - 2 * gr - 1, 2 * gr + 0.8, h - 1);
  // The cuff overlaps the glove's right side, where the forearm arrives, so it has to be drawn
  // after the glove.
  roundedRect(cr, 2 * gr - 0.8, h - gr - 3.6, 2.6, 5.2, 0.9);
  setColor(cr, hex(0xf5f5f5));
  cairo_fill_preserve(cr);
  outline(cr, 0.8);
  (void)w;
}

// ---------------------------------------------------------------------------
// Heads

struct HeadGeo {
  double cx, cy, rx, ry;  // the face ellipse
};

// Builds the path of a jagged hair shape with n tips and leaves the filling to the caller.
// `spread` sets its half width as a multiple of the face's, and `lean` moves each tip sideways.
void spikes(cairo_t* cr, const HeadGeo& g, int n, double height, double lean, double spread) {
  cairo_new_path(cr);
  double left = g.cx - g.rx * spread, right = g.cx + g.rx * spread, base = g.cy - g.ry * 0.5;
  // The crown lies at h - 18.8 in the frame that head sets up, so a frame 28 high leaves 8.3 for
  // the tips and a flame asked for at 11.5 is cut down to that.
  height = std::min(height, g.cy - g.ry - 0.9);  // keep the tips inside the frame
  cairo_move_to(cr, left, base + 2);
  for (int k = 0; k < n; ++k) {
    double t0 = double(k) / n, t1 = double(k + 1) / n, tm = (t0 + t1) / 2;
    double bx = left + (right - left) * tm;
    // With five tips the middle one keeps its full height, while the outermost, at tm = 0.1, gets
    // 1 - 0.64 * 0.5 = 0.68 of it.
    double mid = 1 - std::pow(std::fabs(tm - 0.5) * 2, 2) * 0.5;  // tallest in the middle
    double tipY = g.cy - g.ry - height * mid;
    double tipX = bx + lean + (tm - 0.5) * 6;
    cairo_line_to(cr, tipX, tipY);
    // The valleys between the tips lie slightly below the crown, so the skull does not show
    // between the spikes.
    cairo_line_to(cr, left + (right - left) * t1, g.cy - g.ry * 0.85);
  }
  cairo_line_to(cr, right, base + 2);
  // Returns along the forehead above the eyes, which gives the hair its lower edge and leaves the
  // face free.
  cairo_curve_to(cr, right - 2, g.cy - g.ry * 0.62, left + 2, g.cy - g.ry * 0.62, left, base + 2);
  cairo_close_path(cr);
}

// Colours and outlines the current path as hair. Flame hair, and any style from power 3 upwards,
// blends a pale glow colour with the hair colour between y0 and y1. Otherwise the shading box is a
// fixed 30 units wide, so the shade does not follow the head's width.
void hairFill(cairo_t* cr, const Look& l, double y0, double y1) {
  if (l.hairStyle == Hair::Flame || l.power >= 3) {
    Rgb tip = lighter(l.glow, 0.55);
    gradientFillAndStroke(cr, y0, y1, tip, l.hair, kInk, kLine);
  } else {
    toon(cr, l.hair, 0, y0, 30, y1);
  }
}

// Works from the eyes downwards and ends with the mouth, which therefore stays visible over a
// beard or moustache. It expects the head shape to be painted already.
void faceFront(cairo_t* cr, const Look& l, const HeadGeo& g) {
  // eyes
  double ey = g.cy - 0.6, dx = 3.4;
  // Shades replace the eyes and brows altogether, including the glowing eyes of high power.
  if (l.shades) {
    roundedRect(cr, g.cx - dx - 2.6, ey - 1.8, 2 * dx + 5.2, 3.6, 1.4);
    setColor(cr, hex(0x101018));
    cairo_fill_preserve(cr);
    outline(cr, 0.7);
    cairo_move_to(cr, g.cx - dx - 1.4, ey - 0.6);
    cairo_line_to(cr, g.cx - dx + 0.6, ey - 0.6);
    setColor(cr, hex(0xffffff), 0.7);
    cairo_set_line_width(cr, 0.7);
    cairo_stroke(cr);
  } else {
    for (int side : {-1, 1}) {
      double ex = g.cx + side * dx;
      ellipse(cr, ex, ey, 1.55, 2.0);
      // From power 3 the eye is one pale glowing shape without a pupil.
      if (l.power >= 3) {
        setColor(cr, lighter(l.glow, 0.75));
        cairo_fill_preserve(cr);
        outline(cr, 0.7);
      } else {
        setColor(cr, hex(0xffffff));
        cairo_fill_preserve(cr);
        outline(cr, 0.6);
        // Subtracting side * 0.35 moves each pupil towards the nose, in opposite directions for
        // the two eyes.
        ellipse(cr, ex - side * 0.35, ey + 0.3, 0.85, 1.15);
        setColor(cr, l.eyes);
        cairo_fill(cr);
      }
      // a determined brow
      cairo_move_to(cr, ex - side * 2.2, ey - 3.0);
      cairo_line_to(cr, ex + side * 1.6, ey - 2.2);
      setColor(cr, darker(l.hair, 0.35));
      cairo_set_line_width(cr, 1.25);
      cairo_stroke(cr);
    }
  }
  // nose and mouth
  ellipse(cr, g.cx, g.cy + 2.2, 1.0, 0.7);
  setColor(cr, darker(l.skin, 0.25));
  cairo_fill(cr);
  if (l.beard) {
    cairo_new_path(cr);
    // Both arcs bend downwards because y grows down. The second runs backwards, so the closed path
    // becomes a crescent around the mouth instead of a full disc.
    cairo_arc(cr, g.cx, g.cy + 1.2, g.rx * 0.85, M_PI * 0.12, M_PI * 0.88);
    cairo_arc_negative(cr, g.cx, g.cy + 3.8, g.rx * 0.35, M_PI * 0.9, M_PI * 0.1);
    cairo_close_path(cr);
    setColor(cr, l.hair);
    cairo_fill_preserve(cr);
    outline(cr, 0.8);
  }
  switch (l.faceMark) {
    case 1:  // moustache
      cairo_new_path(cr);
      cairo_move_to(cr, g.cx, g.cy + 3.2);
      cairo_curve_to(cr, g.cx - 1.5, g.cy + 2.4, g.cx - 3.6, g.cy + 2.8, g.cx - 4.2, g.cy + 4.6);
      cairo_curve_to(cr, g.cx - 3, g.cy + 3.9, g.cx - 1.5, g.cy + 4.2, g.cx, g.cy + 3.9);
      cairo_curve_to(cr, g.cx + 1.5, g.cy + 4.2, g.cx + 3, g.cy + 3.9, g.cx + 4.2, g.cy + 4.6);
      cairo_curve_to(cr, g.cx + 3.6, g.cy + 2.8, g.cx + 1.5, g.cy + 2.4, g.cx, g.cy + 3.2);
      setColor(cr, darker(l.hair, 0.15));
      cairo_fill_preserve(cr);
      outline(cr, 0.6);
      break;
    case 2:  // a scar across the left brow
      cairo_move_to(cr, g.cx - 5.2, g.cy - 4.2);
      cairo_line_to(cr, g.cx - 2.6, g.cy + 0.8);
      // The cross marks sit 30 and 65 percent along the scar, which runs 2.6 across and 5 down.
      // The first is therefore 4.42 left of and 2.7 above the face's centre.
      for (double t : {0.3, 0.65}) {
        double px = g.cx - 5.2 + 2.6 * t, py = g.cy - 4.2 + 5 * t;
        cairo_move_to(cr, px - 0.9, py + 0.4);
        cairo_line_to(cr, px + 0.9, py - 0.4);
      }
      setColor(cr, darker(l.skin, 0.4));
      cairo_set_line_width(cr, 0.6);
      cairo_stroke(cr);
      break;
    case 3:  // freckles
      for (int side : {-1, 1})
        for (int k = 0; k < 3; ++k) {
          // The middle one of the three dots is set 0.9 further out, and `side` mirrors the group
          // onto the other cheek.
          ellipse(cr, g.cx + side * (4.6 + (k % 2) * 0.9), g.cy + 1.9 + k * 0.6, 0.35, 0.35);
          setColor(cr, darker(l.skin, 0.35));
          cairo_fill(cr);
        }
      break;
    case 4:  // eye patch over the right eye
      cairo_move_to(cr, g.cx - g.rx + 0.4, g.cy - 4.2);
      cairo_line_to(cr, g.cx + g.rx - 0.4, g.cy - 1.2);
      setColor(cr, kInk);
      cairo_set_line_width(cr, 0.7);
      cairo_stroke(cr);
      // The centre repeats the eye's offsets of 3.4 and -0.6 from above, and the radius of 2.2
      // exceeds the eye's 1.55 by 2.0. If the eyes move, the patch has to move with them.
      ellipse(cr, g.cx + 3.4, g.cy - 0.6, 2.2, 2.2);
      setColor(cr, hex(0x212121));
      cairo_fill_preserve(cr);
      outline(cr, 0.6);
      break;
    case 5:  // a plaster across the nose
      cairo_save(cr);
      // Moving the origin to the nose first makes the plaster turn about its own middle.
      cairo_translate(cr, g.cx + 0.4, g.cy + 1.8);
      cairo_rotate(cr, -0.35);
      roundedRect(cr, -2.4, -0.75, 4.8, 1.5, 0.6);
      setColor(cr, hex(0xf5deb3));
      cairo_fill_preserve(cr);
      outline(cr, 0.5);
      cairo_restore(cr);
      break;
    default: break;
  }
  cairo_new_path(cr);
  cairo_move_to(cr, g.cx - 2.4, g.cy + 4.3);
  cairo_curve_to(cr, g.cx - 1, g.cy + 5.6, g.cx + 1, g.cy + 5.6, g.cx + 2.4, g.cy + 4.1);
  // Any power turns the closed mouth line into an open grin: the same curve is closed along the
  // top and filled white.
  if (l.power >= 1) {
    cairo_close_path(cr);
    setColor(cr, hex(0xffffff));
    cairo_fill_preserve(cr);
    outline(cr, 0.7);
  } else {
    setColor(cr, kInk);
    cairo_set_line_width(cr, 0.9);
    cairo_stroke(cr);
  }
}

// The profile counterpart of faceFront, with one eye towards the left edge of the head. It follows
// the same rules for shades and glowing eyes but draws none of the face marks.
void faceSide(cairo_t* cr, const Look& l, const HeadGeo& g) {
  double ex = g.cx - g.rx * 0.5, ey = g.cy - 0.6;
  if (l.shades) {
    roundedRect(cr, g.cx - g.rx - 0.5, ey - 1.8, g.rx * 0.95, 3.6, 1.2);
    setColor(cr, hex(0x101018));
    cairo_fill_preserve(cr);
    outline(cr, 0.7);
  } else {
    ellipse(cr, ex, ey, 1.1, 1.8);
    setColor(cr, l.power >= 3 ? lighter(l.glow, 0.75) : hex(0xffffff));
    cairo_fill_preserve(cr);
    outline(cr, 0.6);
    if (l.power < 3) {
      ellipse(cr, ex - 0.35, ey + 0.3, 0.8, 1.2);
      setColor(cr, l.eyes);
      cairo_fill(cr);
    }
    cairo_move_to(cr, ex - 2.2, ey - 2.4);
    cairo_line_to(cr, ex + 1.8, ey - 3.1);
    setColor(cr, darker(l.hair, 0.35));
    cairo_set_line_width(cr, 1.25);
    cairo_stroke(cr);
  }
  // ear: a small C, set back on the head
  ellipse(cr, g.cx + g.rx * 0.42, g.cy + 1.2, 1.5, 2.0);
  setColor(cr, darker(l.skin, 0.12));
  cairo_fill(cr);
  cairo_new_path(cr);
  // The arc passes through angle 0, its rightmost point, so the open side of the ear faces the
  // front of the head.
  cairo_arc(cr, g.cx + g.rx * 0.42, g.cy + 1.2, 1.5, -M_PI * 0.6, M_PI * 0.6);
  setColor(cr, darker(l.skin, 0.45));
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  if (l.beard) {
    cairo_new_path(cr);
    // The curve's control points lie 1 unit below the chin and the ends at mouth level, so the
    // beard follows the jaw. The mouth line drawn afterwards stays on top.
    cairo_move_to(cr, g.cx - g.rx * 0.95, g.cy + 2.5);
    cairo_curve_to(cr, g.cx - g.rx * 0.9, g.cy + g.ry + 1, g.cx, g.cy + g.ry + 1, g.cx + g.rx * 0.2, g.cy + 2.8);
    cairo_close_path(cr);
    setColor(cr, l.hair);
    cairo_fill_preserve(cr);
    outline(cr, 0.8);
  }
  cairo_move_to(cr, g.cx - g.rx * 0.72, g.cy + 4.6);
  cairo_line_to(cr, g.cx - g.rx * 0.35, g.cy + 4.3);
  setColor(cr, kInk);
  cairo_set_line_width(cr, 0.9);
  cairo_stroke(cr);
}

enum class Face { Front, Side, Back };

// Replaces the current path with the head's outline. Front and back share one shape, an egg with a
// narrower chin, and the profile is a plain ellipse.
void headShape(cairo_t* cr, const HeadGeo& g, Face f) {
  cairo_new_path(cr);
  if (f == Face::Side) {
    // rounder at the back, a nose at the front (left)
    ellipse(cr, g.cx + 0.4, g.cy, g.rx, g.ry);
  } else {
    cairo_move_to(cr, g.cx - g.rx, g.cy - 1);
    // A cubic curve rises only three quarters of the way to its control points. The factor 1.35
    // therefore puts the crown about 8.96 above the centre for ry = 8.6, close to the ellipse's
    // own top.
    cairo_curve_to(cr, g.cx - g.rx, g.cy - g.ry * 1.35, g.cx + g.rx, g.cy - g.ry * 1.35, g.cx + g.rx, g.cy - 1);
    cairo_curve_to(cr, g.cx + g.rx, g.cy + g.ry * 0.9, g.cx + g.rx * 0.5, g.cy + g.ry, g.cx, g.cy + g.ry);
    cairo_curve_to(cr, g.cx - g.rx * 0.5, g.cy + g.ry, g.cx - g.rx, g.cy + g.ry * 0.9, g.cx - g.rx, g.cy - 1);
    cairo_close_path(cr);
  }
}

// Adds only the path. head draws it twice, before and after the head shape.
void nose(cairo_t* cr, const HeadGeo& g) { ellipse(cr, g.cx - g.rx + 0.6, g.cy + 1.4, 1.7, 1.4); }

// Paints the head in layers: hair or headgear behind it, horns, ears, the head, the face, then
// whatever lies in front. Some styles appear in two of these stages, Long and Hood for example, so
// a change to their size usually has to be made in both.
void head(cairo_t* cr, const Look& l, double w, double h, Face f) {
  // The head hangs from the bottom of the frame: the chin is at h - 1.6 and extra height becomes
  // room for hair. The profile is narrower and moved half a unit right, which makes space for the
  // nose on the left.
  HeadGeo g{w / 2 + (f == Face::Side ? 0.5 : 0), h - 10.2, f == Face::Side ? 8.0 : 8.7, 8.6};
  double top = g.cy - g.ry;
  Hair hs = l.hairStyle;
  Rgb hatC = l.power > 0 ? mix(l.accent, l.glow, 0.3) : l.accent;
  // behind the head
  if (hs == Hair::Afro) {
    // Collects a ring of small puffs and a large middle ellipse in one path. It is needed twice
    // because stroking uses the path up.
    auto puffs = [&] {
      cairo_new_path(cr);
      double r = std::min(w / 2 - 1, 12.5);
      for (int k = 0; k < 9; ++k) {
        // Angles run from 0.9 pi to 2.1 pi, over the top of the head and slightly below the
        // horizontal on both sides.
        double a = M_PI * (0.9 + k * 0.15);
        ellipse(cr, g.cx + std::cos(a) * r * 0.78, g.cy - 3 + std::sin(a) * r * 0.74, 4.4, 4.4);
      }
      ellipse(cr, g.cx, g.cy - 3.5, std::min(w / 2 - 1.2, 12.5), std::min(h / 2, 11.0));
    };
    puffs();
    setColor(cr, kInk);
    // Stroking first at double width and then filling hides the ink inside, including the lines
    // where the puffs overlap. One kLine of outline remains around the whole mass.
    cairo_set_line_width(cr, 2 * kLine);
    cairo_stroke(cr);
    puffs();
    setColor(cr, l.power >= 3 ? lighter(l.glow, 0.3) : l.hair);
    cairo_fill(cr);
    ellipse(cr, g.cx - 4, top - 1, 4, 2.2);
    setColor(cr, lighter(l.hair, 0.5), 0.35);
    cairo_fill(cr);
  } else if (hs == Hair::Long && f == Face::Side) {
    cairo_new_path(cr);
    cairo_move_to(cr, g.cx - 2, top - 1);
    cairo_curve_to(cr, g.cx + g.rx + 3, top - 1.5, g.cx + g.rx + 2.5, g.cy + 4, g.cx + g.rx + 1.2, h - 0.8);
    cairo_line_to(cr, g.cx + 1.5, h - 0.8);
    cairo_curve_to(cr, g.cx + 1, g.cy, g.cx, g.cy - 3, g.cx - 2, top - 1);
    cairo_close_path(cr);
    hairFill(cr, l, top, h);
  } else if (hs == Hair::Long || (hs == Hair::Hood)) {
    bool hood = hs == Hair::Hood;
    // A slab reaching past the head's sides and down beyond the frame's bottom. The head is
    // painted over it later, so just the margin shows: 2.2 on each side for a hood and 1.6 for
    // long hair.
    roundedRect(cr, g.cx - g.rx - (hood ? 2.2 : 1.6), top - 1.8, 2 * g.rx + (hood ? 4.4 : 3.2), h - top + 0.4, 6);
    if (hood) toon(cr, l.top, 0, top, w, h);
    else hairFill(cr, l, top, h);
  } else if (hs == Hair::Bandana && f != Face::Front) {
    // knot tails fly out behind
    double bx = f == Face::Side ? g.cx + g.rx - 0.5 : g.cx;
    cairo_new_path(cr);
    cairo_move_to(cr, bx, top + 4);
    // The limit of w - 0.8 keeps the tails from running out of a narrow frame.
    cairo_line_to(cr, std::min(w - 0.8, bx + 5), top + 7.5);
    cairo_line_to(cr, std::min(w - 0.8, bx + 4), top + 10.5);
    cairo_close_path(cr);
    toon(cr, hatC, bx, top + 4, bx + 5, top + 10.5);
  } else if (hs == Hair::Bun && f == Face::Back) {
  }
  if (hs == Hair::Horns) {
    // Horns come before the head so that the skull and the helmet dome cover their roots.
    for (int side : {-1, 1}) {
      double bx = g.cx + side * (g.rx - 1.5);
      cairo_new_path(cr);
      cairo_move_to(cr, bx, top + 4.5);
      cairo_curve_to(cr, bx + side * 5, top + 3, bx + side * 5.5, top - 1, bx + side * 4, top - 3);
      cairo_curve_to(cr, bx + side * 2.5, top, bx + side * 1, top + 1.5, bx - side * 1.5, top + 2);
      cairo_close_path(cr);
      toon(cr, hex(0xfff3e0), bx - 4, top - 3, bx + 4, top + 4.5);
    }
  }
  // ears (front and back)
  if (f != Face::Side && hs != Hair::Hood && hs != Hair::Helmet) {
    for (int side : {-1, 1}) {
      ellipse(cr, g.cx + side * (g.rx - 0.2), g.cy + 0.4, 2.0, 2.6);
      setColor(cr, darker(l.skin, 0.06));
      cairo_fill_preserve(cr);
      outline(cr, 0.9);
    }
  }
  // the head itself
  if (f == Face::Side) {  // the nose, outlined so that it joins the head
    nose(cr, g);
    setColor(cr, l.skin);
    cairo_fill_preserve(cr);
    outline(cr);
  }
  headShape(cr, g, f);
  // From behind, the skull itself takes the hair colour, so many styles need no extra hair there.
  // Bald heads, helmets and horned helmets keep the skin colour.
  toon(cr, f == Face::Back && hs != Hair::Bald && hs != Hair::Helmet && hs != Hair::Horns ? l.hair : l.skin, g.cx - g.rx, top,
       g.cx + g.rx, g.cy + g.ry, 0.18);
  if (f == Face::Side) {
    // Filling the nose again without an outline wipes out the head's ink line across it, so nose
    // and face read as one shape.
    nose(cr, g);
    setColor(cr, l.skin);
    cairo_fill(cr);
  }
  if (f == Face::Front) faceFront(cr, l, g);
  if (f == Face::Side) faceSide(cr, l, g);
  // hair and headgear in front
  switch (hs) {
    case Hair::Bald:
      ellipse(cr, g.cx - 2.5, top + 2.5, 2.2, 1.2);
      setColor(cr, hex(0xffffff), 0.45);
      cairo_fill(cr);
      break;
    case Hair::Spiky:
    case Hair::Flame: {
      bool flame = hs == Hair::Flame;
      int n = flame ? 7 : 5;
      double lean = f == Face::Side ? 3.0 : 0;
      // Spiky hair gains 0.6 of height per power level, 7.7 at power 2 for instance, and flame
      // hair always asks for 11.5. spikes may lower either to fit the frame.
      spikes(cr, g, n, flame ? 11.5 : 6.5 + l.power * 0.6, lean, 1.08);
      hairFill(cr, l, 0, g.cy);
      if (flame) {
        // A pale core over the flame: the same spike shape on a temporary geometry 0.6 as wide and
        // raised by 1.5, filled without an outline.
        spikes(cr, {g.cx, g.cy - 1.5, g.rx * 0.6, g.ry}, 4, 7, lean, 1.0);
        setColor(cr, lighter(l.glow, 0.8), 0.9);
        cairo_fill(cr);
      }
      break;
    }
    case Hair::Mohawk: {
      if (f == Face::Side) {
        cairo_new_path(cr);
        cairo_move_to(cr, g.cx - g.rx * 0.6, top + 2);
        // Four crest tips 3.6 apart. The line begins near the forehead and each tip is 0.6 lower
        // than the one before, so the crest falls away towards the back.
        for (int k = 0; k < 4; ++k) {
          double bx = g.cx - g.rx * 0.6 + k * 3.6;
          cairo_line_to(cr, bx + 1.5, 0.8 + k * 0.6);
          cairo_line_to(cr, bx + 3.6, top + 1.2 + k * 0.4);
        }
        cairo_line_to(cr, g.cx + g.rx * 0.8, g.cy - 2);
        cairo_close_path(cr);
      } else {
        cairo_new_path(cr);
        cairo_move_to(cr, g.cx - 2.6, top + 4);
        cairo_curve_to(cr, g.cx - 3.2, 3, g.cx - 1, 0.8, g.cx, 0.8);
        cairo_curve_to(cr, g.cx + 1, 0.8, g.cx + 3.2, 3, g.cx + 2.6, top + 4);
        cairo_close_path(cr);
      }
      hairFill(cr, l, 0, top + 4);
      break;
    }
    case Hair::Bun:
    case Hair::Flattop:
    case Hair::Pompadour:
    case Hair::Long:
    case Hair::Afro: {
      // a cap of hair over the top of the head
      cairo_new_path(cr);
      double yb = hs == Hair::Flattop ? top - 3.5 : top - 0.5;
      // The skull is already hair-coloured from behind, so only the flat top and the bun add
      // anything. The break leaves the switch and skips the fringe, which belongs to the other
      // views.
      if (f == Face::Back) {
        if (hs == Hair::Flattop) {
          roundedRect(cr, g.cx - g.rx + 0.3, yb, 2 * g.rx - 0.6, 6.5, 1.5);
          hairFill(cr, l, yb, yb + 6);
        }
        if (hs == Hair::Bun) {
          ellipse(cr, g.cx, top + 1, 3.4, 3.1);
          hairFill(cr, l, top - 2, top + 4);
        }
        break;
      }
      double fx = f == Face::Side ? 1.5 : 0;
      cairo_move_to(cr, g.cx - g.rx - 0.6 + fx, g.cy + (hs == Hair::Long ? 1 : -1.5));
      // A flat top uses straight edges up to yb, 3.5 above the crown; the other styles curve over
      // the skull.
      if (hs == Hair::Flattop) {
        cairo_line_to(cr, g.cx - g.rx + 0.2 + fx, yb);
        cairo_line_to(cr, g.cx + g.rx - 0.2 + fx, yb);
      } else {
        cairo_curve_to(cr, g.cx - g.rx - 1, top - 2.5, g.cx + g.rx + 1, top - 2.5, g.cx + g.rx + 0.6 + fx * 0.3, g.cy - 1.5);
      }
      cairo_line_to(cr, g.cx + g.rx + 0.6, g.cy - 1.5);
      // The lower edge returns across the forehead, in straight lines for the profile and as a
      // parted fringe with its peak just left of the centre for the front.
      if (f == Face::Side) {
        cairo_line_to(cr, g.cx + 1.5, g.cy - 3);
        cairo_line_to(cr, g.cx - g.rx * 0.4, g.cy - 4.5);
      } else {
        cairo_curve_to(cr, g.cx + g.rx * 0.5, g.cy - 5.5, g.cx + 1, g.cy - 4.5, g.cx - 1, g.cy - 6.2);
        cairo_curve_to(cr, g.cx - 3, g.cy - 4.5, g.cx - g.rx * 0.6, g.cy - 5.2, g.cx - g.rx - 0.6, g.cy - 1.5);
      }
      cairo_close_path(cr);
      hairFill(cr, l, yb, g.cy);
      if (hs == Hair::Bun) {
        // In profile the bun moves 4 to the right, towards the back of the head; the pompadour
        // below moves 3.5 to the left, towards the front.
        ellipse(cr, g.cx + (f == Face::Side ? 4 : 0), top - 0.6, 3.6, 3.2);
        hairFill(cr, l, top - 4, top + 2.6);
      }
      if (hs == Hair::Pompadour) {
        ellipse(cr, g.cx - (f == Face::Side ? 3.5 : 1.5), top + 0.4, g.rx * 0.75, 3.8);
        hairFill(cr, l, top - 3.5, top + 4.2);
      }
      break;
    }
    case Hair::Cap:
    case Hair::Beanie:
    case Hair::Helmet:
    case Hair::Horns:
    case Hair::Crown: {
      // Helmets, with or without horns, start from grey metal and the others from the accent
      // colour. With power, both are tinted 30 percent towards the glow; hatC already includes
      // that.
      Rgb c = hs == Hair::Helmet || hs == Hair::Horns ? (l.power ? mix(hex(0x90a4ae), l.glow, 0.3) : hex(0x90a4ae)) : hatC;
      if (hs == Hair::Crown) {
        // short hair under a big crown
        cairo_new_path(cr);
        cairo_move_to(cr, g.cx - g.rx - 0.4, g.cy - 2);
        cairo_curve_to(cr, g.cx - g.rx, top - 2, g.cx + g.rx, top - 2, g.cx + g.rx + 0.4, g.cy - 2);
        cairo_curve_to(cr, g.cx + 2, g.cy - 5, g.cx - 2, g.cy - 5, g.cx - g.rx - 0.4, g.cy - 2);
        hairFill(cr, l, top, g.cy);
        double cw = g.rx * 1.5, cb = top + 2.5;
        cairo_new_path(cr);
        cairo_move_to(cr, g.cx - cw / 2, cb);
        // The tips stand at fixed heights near the frame's top while the base follows the head, so
        // a taller frame makes a taller crown. The crown is finished here and skips the dome
        // shared by the other headgear.
        cairo_line_to(cr, g.cx - cw / 2 - 0.6, 1);
        cairo_line_to(cr, g.cx - cw / 4, cb - 4);
        cairo_line_to(cr, g.cx, 0.6);
        cairo_line_to(cr, g.cx + cw / 4, cb - 4);
        cairo_line_to(cr, g.cx + cw / 2 + 0.6, 1);
        cairo_line_to(cr, g.cx + cw / 2, cb);
        cairo_close_path(cr);
        Rgb gold = l.power ? mix(hex(0xffc107), l.glow, 0.25) : hex(0xffc107);
        toon(cr, gold, g.cx - cw / 2, 0, g.cx + cw / 2, cb);
        ellipse(cr, g.cx, cb - 2.2, 1.2, 1.2);
        setColor(cr, hex(0xe53935));
        cairo_fill_preserve(cr);
        outline(cr, 0.6);
        break;
      }
      cairo_new_path(cr);
      // The lower edge of the dome. At 3.2 above the centre it leaves the eyes free; helmets come
      // down to 0.5, as does a horned one from behind, where there is no face to keep clear.
      double yb = g.cy - (hs == Hair::Helmet || (hs == Hair::Horns && f == Face::Back) ? 0.5 : 3.2);
      cairo_move_to(cr, g.cx - g.rx - 0.9, yb);
      cairo_curve_to(cr, g.cx - g.rx - 1, top - 4.5, g.cx + g.rx + 1, top - 4.5, g.cx + g.rx + 0.9, yb);
      cairo_close_path(cr);
      toon(cr, c, g.cx - g.rx, top - 3, g.cx + g.rx, yb);
      if (hs == Hair::Cap) {
        if (f == Face::Front) {
          ellipse(cr, g.cx, yb + 0.2, g.rx + 1.8, 1.9);
        } else if (f == Face::Side) {
          // In profile the peak is centred beyond the forehead on the left, so it sticks out in
          // the direction of view. The front shows it as a wide brim and the back as a small
          // strap.
          ellipse(cr, g.cx - g.rx - 0.8, yb + 0.2, 4.2, 1.5);
        } else {
          roundedRect(cr, g.cx - 2.6, yb - 3, 5.2, 2.8, 1.2);
        }
        toon(cr, darker(c, 0.2), g.cx - g.rx, yb - 2, g.cx + g.rx, yb + 2);
      } else if (hs == Hair::Beanie) {
        roundedRect(cr, g.cx - g.rx - 1, yb - 2.6, 2 * g.rx + 2, 3.6, 1.5);
        toon(cr, darker(c, 0.18), g.cx - g.rx, yb - 2.6, g.cx + g.rx, yb + 1);
        ellipse(cr, g.cx, top - 3.3, 2.4, 2.2);
        toon(cr, hex(0xfafafa), g.cx - 2.4, top - 5.5, g.cx + 2.4, top - 1);
      } else if (hs == Hair::Helmet) {
        if (f != Face::Back) {
          // The visor spans 3.6 above to 0.4 below the face's centre, which covers the middle of
          // the eyes. The profile gets a shorter one at the front edge.
          roundedRect(cr, (f == Face::Side ? g.cx - g.rx - 0.8 : g.cx - g.rx + 0.8), g.cy - 3.6,
                      f == Face::Side ? g.rx * 0.9 : 2 * g.rx - 1.6, 4, 1.8);
          setColor(cr, l.power >= 3 ? lighter(l.glow, 0.6) : hex(0x4dd0e1));
          cairo_fill_preserve(cr);
          outline(cr, 0.8);
        }
        cairo_move_to(cr, g.cx, top - 3);
        cairo_line_to(cr, g.cx, top + 1.5);
        setColor(cr, darker(c, 0.4));
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
      }
      break;
    }
    case Hair::Bandana: {
      cairo_new_path(cr);
      cairo_move_to(cr, g.cx - g.rx - 0.6, g.cy - 2.5);
      cairo_curve_to(cr, g.cx - g.rx - 1, top - 3, g.cx + g.rx + 1, top - 3, g.cx + g.rx + 0.6, g.cy - 2.5);
      cairo_curve_to(cr, g.cx + 3, g.cy - 4.5, g.cx - 3, g.cy - 4.5, g.cx - g.rx - 0.6, g.cy - 2.5);
      cairo_close_path(cr);
      hairFill(cr, l, top - 2, g.cy);
      cairo_new_path(cr);
      // The band goes over the hair just drawn and overlaps its lower edge, so the cloth appears
      // tied across the forehead.
      cairo_move_to(cr, g.cx - g.rx - 0.6, g.cy - 4.2);
      cairo_curve_to(cr, g.cx - 3, g.cy - 7.2, g.cx + 3, g.cy - 7.2, g.cx + g.rx + 0.6, g.cy - 4.2);
      cairo_line_to(cr, g.cx + g.rx + 0.6, g.cy - 1.8);
      cairo_curve_to(cr, g.cx + 3, g.cy - 4.8, g.cx - 3, g.cy - 4.8, g.cx - g.rx - 0.6, g.cy - 1.8);
      cairo_close_path(cr);
      toon(cr, hatC, g.cx - g.rx, g.cy - 7, g.cx + g.rx, g.cy - 2);
      break;
    }
    case Hair::Hood: {
      cairo_new_path(cr);
      cairo_move_to(cr, g.cx - g.rx - 2, g.cy + 2);
      cairo_curve_to(cr, g.cx - g.rx - 2, top - 4.5, g.cx + g.rx + 2, top - 4.5, g.cx + g.rx + 2, g.cy + 2);
      cairo_line_to(cr, g.cx + g.rx - 1.5, g.cy + 1);
      cairo_curve_to(cr, g.cx + g.rx - 1, top + 1, g.cx - g.rx + 1, top + 1, g.cx - g.rx + 1.5, g.cy + 1);
      cairo_close_path(cr);
      if (f == Face::Back) {
        // headShape clears the path, so the open hood built above is discarded and replaced by a
        // closed, enlarged head that hides the skull from behind.
        headShape(cr, {g.cx, g.cy, g.rx + 1.8, g.ry + 1.2}, f);
      }
      toon(cr, l.top, g.cx - g.rx - 2, top - 3, g.cx + g.rx + 2, g.cy + 2);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Separate pieces: blazing hair and capes

void hairPiece(cairo_t* cr, const Look& l, double w, double h, Face f) {
  // Tongues of flame; the slot is drawn additively, so this glows.
  int n = 5 + l.power / 2;
  // The second layer is inset by 3 on each side, 0.7 as high and paler, giving a hot core inside
  // the outer flame. Neither layer gets an ink outline.
  for (int layer = 0; layer < 2; ++layer) {
    cairo_new_path(cr);
    double base = h - 1, left = 2.5 + layer * 3, right = w - 2.5 - layer * 3;
    cairo_move_to(cr, left, base);
    for (int k = 0; k < n; ++k) {
      double t = (k + 0.5) / n;
      // The middle tongue gets the full height and the outer ones less. With h = 21.5 and five
      // tongues the middle is 20 high and the first 12.8.
      double tipH = (h - 1.5) * (0.55 + 0.45 * (1 - std::fabs(t - 0.5) * 2)) * (layer ? 0.7 : 1);
      double lean = f == Face::Side ? 3 : (t - 0.5) * 4;
      cairo_line_to(cr, left + (right - left) * t + lean, base - tipH);
      cairo_line_to(cr, left + (right - left) * (k + 1.0) / n, base - tipH * 0.35);
    }
    cairo_line_to(cr, right, base);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    Rgb a = layer ? lighter(l.glow, 0.85) : lighter(l.glow, 0.35);
    // The alpha is strongest halfway up and weak at both ends, so the tips fade out and the base
    // blends into whatever lies beneath.
    cairo_pattern_add_color_stop_rgba(g, 0, a.r, a.g, a.b, 0.15);
    cairo_pattern_add_color_stop_rgba(g, 0.5, a.r, a.g, a.b, 0.8);
    cairo_pattern_add_color_stop_rgba(g, 1, a.r, a.g, a.b, 0.25);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  }
}

void cape(cairo_t* cr, const Look& l, double w, double h, View v) {
  Rgb c = l.power ? mix(l.accent, l.glow, 0.4) : l.accent;
  Rgb lining = darker(c, 0.45);
  cairo_new_path(cr);
  // The side view is complete in itself and returns early, since the collar, hem and folds below
  // suit a cape seen flat.
  if (v == View::Side) {
    cairo_move_to(cr, 2, 1);
    cairo_line_to(cr, 6, 1);
    cairo_curve_to(cr, 9, 8, 12, 14, w - 0.8, h - 4);
    cairo_line_to(cr, w - 3, h - 1);
    cairo_line_to(cr, w - 6, h - 3);
    cairo_line_to(cr, 3, h - 1.5);
    cairo_curve_to(cr, 1.5, 14, 1, 6, 2, 1);
    cairo_close_path(cr);
    toon(cr, c, 1, 1, w, h);
    cairo_move_to(cr, 5, 6);
    cairo_curve_to(cr, 6, 12, 8, 17, 9, h - 3);
    setColor(cr, darker(c, 0.35));
    cairo_set_line_width(cr, 0.9);
    cairo_stroke(cr);
    return;
  }
  double top = 1, collar = w * 0.62;
  cairo_move_to(cr, (w - collar) / 2, top);
  cairo_line_to(cr, (w + collar) / 2, top);
  cairo_line_to(cr, w - 0.8, h - 3);
  // The hem runs from right to left in four points. With w = 21.6 each is 5 wide: the first dips
  // at x = 18.3, rises again at 15.8, and the last ends at 0.8, level with the left margin.
  for (int k = 0; k < 4; ++k) {
    double x1 = w - 0.8 - (w - 1.6) * (k + 0.5) / 4, x2 = w - 0.8 - (w - 1.6) * (k + 1) / 4;
    cairo_line_to(cr, x1, h - 0.8);
    cairo_line_to(cr, x2, h - 3);
  }
  cairo_close_path(cr);
  // From the front the inner side of the cape is visible, so it takes the darker lining colour.
  // Folds, emblem and collar belong to the outer side and appear in the back view alone.
  toon(cr, v == View::Front ? lining : c, 0, 0, w, h);
  if (v == View::Back) {
    for (double fx : {0.35, 0.65}) {
      cairo_move_to(cr, w * (0.5 + (fx - 0.5) * 0.6), top + 4);
      cairo_line_to(cr, w * fx, h - 3.5);
    }
    setColor(cr, darker(c, 0.3));
    cairo_set_line_width(cr, 0.9);
    cairo_stroke(cr);
    // Works on a copy of the Look, so the star given to characters without an emblem stays on the
    // cape and their clothing remains unmarked.
    Look e = l;
    if (e.emblem == 0) e.emblem = 1;
    emblem(cr, e, w / 2, h * 0.45, 3.6);
    roundedRect(cr, (w - collar) / 2 - 0.5, top - 0.2, collar + 1, 3.2, 1.4);
    toon(cr, lighter(c, 0.2), 0, 0, w, 4);
  }
}

}  // namespace

// Draws one piece of skin `s` into a frame of w x h units with its origin at the top left. Legs,
// body and right arm have separate profile painters, while the others take the view as an
// argument.
void drawPart(cairo_t* cr, View v, Part part, const SkinSpec& s, double w, double h) {
  const Look& l = s.look;
  switch (part) {
    case Part::Legs:
      if (v == View::Side) legsSide(cr, l, w, h);
      else legsFront(cr, l, w, h, v == View::Back);
      break;
    case Part::Body:
      if (v == View::Side) bodySide(cr, l, w, h);
      else bodyFront(cr, l, w, h, v == View::Back);
      break;
    // The two arms are mirror images, and seen from behind they swap sides. This flag is therefore
    // the opposite of the right arm's in the front and back views. There is no profile version
    // here: a side view gets the front drawing.
    case Part::LeftArm: armFront(cr, l, w, h, v == View::Back, v == View::Back); break;
    case Part::RightArm:
      if (v == View::Side) armSide(cr, l, w, h);
      else armFront(cr, l, w, h, v != View::Back, v == View::Back);
      break;
    case Part::Head: head(cr, l, w, h, v == View::Side ? Face::Side : v == View::Back ? Face::Back : Face::Front); break;
    // hairPiece treats only the side view differently, by its lean, so the back view is passed as
    // the front.
    case Part::Hair: hairPiece(cr, l, w, h, v == View::Side ? Face::Side : Face::Front); break;
    case Part::Cape: cape(cr, l, w, h, v); break;
  }
}

void drawShadow(cairo_t* cr, double w, double h) {
  cairo_save(cr);
  cairo_translate(cr, w / 2, h / 2);
  // Scaling the unit circle to the frame turns the round gradient into an ellipse. The alpha falls
  // to zero exactly at radius 1, so the shadow has no visible edge.
  cairo_scale(cr, w / 2, h / 2);
  cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0.55);
  cairo_pattern_add_color_stop_rgba(g, 0.55, 0, 0, 0, 0.4);
  cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0);
  cairo_set_source(cr, g);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_restore(cr);
}

void drawRectangle(cairo_t* cr, double w, double h) {
  // The inset of 0.5 leaves a narrow empty margin on each side, so the filled area is w - 1 by h -
  // 1 units.
  roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 2);
  setColor(cr, hex(0xffffff));
  cairo_fill(cr);
}

}  // namespace chars
