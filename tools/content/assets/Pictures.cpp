/*
 * Paints the flat pictures of the interface with cairo and wraps their writing into jobs. Each
 * painter stacks layers from back to front on the context it is given, in base units. The fill and
 * stroke helpers keep the current path, so a painter clears it before starting the next shape.
 * pictureJobs pairs the painters with sizes and file names, and nothing is painted until a
 * returned job is called.
 */
#include "Pictures.h"

#include "Interface.h"
#include "Paint.h"
#include "common/Sheet.h"

#include <cmath>

namespace assets {

void drawBackground(cairo_t* cr) {
  const double w = kBackgroundWidth, h = kBackgroundHeight;
  cairo_rectangle(cr, 0, 0, w, h);
  linear(cr, 0, 0, w * 0.3, h, hex(0x3d1f78), hex(0x140b33));
  cairo_new_path(cr);
  // Rays fanning out from behind the title.
  const double cx = w / 2, cy = h * 0.32;
  // Stepping by two leaves a gap as wide as each ray: i = 2 covers 30 to 45 degrees and the next
  // ray starts at 60. A length of 900 puts the far edge outside the canvas, whose farthest corner
  // is about 419 units from the centre.
  for (int i = 0; i < 24; i += 2) {
    double a0 = i * M_PI / 12, a1 = (i + 1) * M_PI / 12;
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + 900 * std::cos(a0), cy + 900 * std::sin(a0));
    cairo_line_to(cr, cx + 900 * std::cos(a1), cy + 900 * std::sin(a1));
    cairo_close_path(cr);
    fill(cr, hex(0xffffff), 0.035);
    // Without this the next wedge would join the kept path and the earlier rays would be filled
    // again, growing brighter with each turn.
    cairo_new_path(cr);
  }
  radialGlow(cr, cx, cy, 230, hex(0xd24d57), 0.35);
  radialGlow(cr, cx, cy, 120, hex(0xf2784b), 0.18);
  // Halftone dots in the lower corners.
  for (int row = 0; row < 14; ++row)
    for (int col = 0; col < 24; ++col) {
      // Odd rows shift by 7, half the column pitch, which staggers the dots. Row 0 sits on the
      // bottom edge, so its dots are cut in half.
      double x = col * 14 + (row % 2) * 7, y = h - row * 12;
      double fade = 1.0 - row / 14.0;
      double side = std::abs(x - cx) / cx;
      double r = 3.2 * fade * side;
      // Dots shrink upwards and towards the middle. Row 7, column 5 gives x = 77, side 0.52 and
      // radius 0.83, while the last row never reaches 0.3 and vanishes entirely.
      if (r < 0.3) continue;
      cairo_arc(cr, x, y, r, 0, 2 * M_PI);
      fill(cr, hex(0x8a5ad8), 0.35);
      cairo_new_path(cr);
    }
  // A soft dark edge.
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, h / 2, h * 0.3, cx, h / 2, h * 0.75);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(p, 1, kInk.r, kInk.g, kInk.b, 0.6);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
}

void drawContinuePanel(cairo_t* cr) {
  // A slim orange frame around a deep blue body wide enough for the question.
  const double w = kPanelWidth, h = kPanelHeight;
  // This shape ends at h - 1 while the frame's outline ends at h - 3, so a strip of two units
  // shows below the frame.
  content::roundedRect(cr, 2, 4, w - 4, h - 5, 18);
  fill(cr, kInk, 0.45);  // depth under the bottom edge
  cairo_new_path(cr);
  content::roundedRect(cr, 1.5, 1.5, w - 3, h - 6, 18);
  linear(cr, 0, 0, 0, h, hex(0xffa35c), hex(0xd24d57));
  stroke(cr, kInk, 3);
  cairo_new_path(cr);
  content::roundedRect(cr, 7, 7, w - 14, h - 17, 13);
  linear(cr, 0, 7, 0, h - 10, hex(0x3e2f95), hex(0x1f175a));
  stroke(cr, kInk, 2.2);
  cairo_new_path(cr);
  content::roundedRect(cr, 11, 11, w - 22, 40, 10);
  linear(cr, 0, 11, 0, 51, hex(0xffffff), hex(0xffffff), 0.14, 0.0);
  cairo_new_path(cr);
  // The body spans 7 to w - 7 across but 7 to h - 10 down, hence h - 17 for the lower pair: each
  // rivet sits 7 units in from the body's edges.
  for (double x : {14.0, w - 14.0})
    for (double y : {14.0, h - 17.0}) {
      cairo_arc(cr, x, y, 2.6, 0, 2 * M_PI);
      fill(cr, hex(0xffd27a));
      stroke(cr, kInk, 1.1);
      cairo_new_path(cr);
    }
}

void drawIcon(cairo_t* cr) {
  const double s = kIconSize;
  content::roundedRect(cr, 0, 0, s, s, 38);
  cairo_pattern_t* p = cairo_pattern_create_radial(s / 2, s * 0.45, 10, s / 2, s / 2, s * 0.75);
  cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.72, 0.36);
  cairo_pattern_add_color_stop_rgb(p, 0.5, 0.86, 0.25, 0.28);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.24, 0.12, 0.47);
  cairo_set_source(cr, p);
  // The path has to survive this fill because the clip below uses the same rounded square to keep
  // the rays inside the icon's corners.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  cairo_save(cr);
  cairo_clip(cr);
  for (int i = 0; i < 16; i += 2) {
    double a0 = i * M_PI / 8, a1 = (i + 1) * M_PI / 8;
    cairo_move_to(cr, s / 2, s / 2);
    cairo_line_to(cr, s / 2 + 300 * std::cos(a0), s / 2 + 300 * std::sin(a0));
    cairo_line_to(cr, s / 2 + 300 * std::cos(a1), s / 2 + 300 * std::sin(a1));
    cairo_close_path(cr);
    fill(cr, hex(0xffffff), 0.1);
    cairo_new_path(cr);
  }
  cairo_restore(cr);
  // An impact star behind a big letter B.
  starPath(cr, s / 2, s / 2, 84, 52, 10, 0.1);
  fill(cr, hex(0xffe14a));
  stroke(cr, kInk, 6);
  cairo_new_path(cr);
  const double cell = 15, cellH = 15;
  // Centres a letter taken as 7 rows high: with s = 192 the baseline is 148.5 and the top 43.5,
  // equally far from 96.
  const double wB = 5 * cell, x0 = s / 2 - wB / 2 - 3, base = s / 2 + 3.5 * cellH;
  boldTextPath(cr, "B", x0 + 6, base + 6, cell * 0.85, cellH, -0.12);
  fill(cr, kInk);
  cairo_new_path(cr);
  boldTextPath(cr, "B", x0, base, cell * 0.85, cellH, -0.12);
  // The stroke goes first and the gradient covers its inner half, leaving about 4.5 units of ink
  // outside the letter.
  stroke(cr, kInk, 9);
  linear(cr, 0, base - 7 * cellH, 0, base, hex(0xfff07a), hex(0xff7a2a));
  cairo_new_path(cr);
  content::roundedRect(cr, 1.5, 1.5, s - 3, s - 3, 37);
  stroke(cr, kInk, 3);
  cairo_new_path(cr);
}

void drawGlow(cairo_t* cr) {
  const double r = kGlowSize / 2.0;
  cairo_pattern_t* p = cairo_pattern_create_radial(r, r, 0, r, r, r);
  const double stops[][2] = {{0, 1.0}, {0.2, 0.8}, {0.45, 0.38}, {0.7, 0.12}, {0.88, 0.03}, {1, 0}};
  for (auto& st : stops) cairo_pattern_add_color_stop_rgba(p, st[0], 1, 1, 1, st[1]);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
}

void drawSmoke(cairo_t* cr) {
  // A puff: a few soft lobes around a denser core.
  const double c = kSmokeSize / 2.0;
  // Each row is an x offset, a y offset and a radius that grows by 3 below. Offset plus grown
  // radius must stay under 16 or the puff is cut at the texture's edge; the last lobe reaches 7 +
  // 8.5 = 15.5.
  const double lobes[][3] = {{0, 0, 9}, {-5, -3, 7}, {5, -4, 7}, {-4, 5, 6.5}, {5, 4, 6.5}, {0, -7, 5.5}};
  for (auto& l : lobes) {
    cairo_pattern_t* p = cairo_pattern_create_radial(c + l[0], c + l[1], 0, c + l[0], c + l[1], l[2] + 3);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(p, 0.6, 1, 1, 1, 0.35);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  }
}

std::vector<std::function<void()>> pictureJobs(const std::string& root) {
  std::vector<std::function<void()>> jobs;
  // The reference capture is fine here because this helper is used only before the function
  // returns. The jobs outlive it, so they capture their path, sizes and painter by value.
  auto three = [&](const std::string& base, int w, int h, content::DrawFn draw) {
    for (int scale : {1, 2, 4}) {
      std::string suffix = scale == 1 ? "" : "@" + std::to_string(scale) + "x";
      std::string path = root + "/" + base + suffix + ".png";
      jobs.push_back([path, w, h, scale, draw] { content::writePicture(path, w, h, scale, draw); });
    }
  };
  for (const auto& key : arenaKeys())
    three("images/backgrounds/" + key, 380, 570, [key](cairo_t* cr, double) { drawArena(cr, key); });
  three("images/background", kBackgroundWidth, kBackgroundHeight, [](cairo_t* cr, double) { drawBackground(cr); });
  three("images/continue", kPanelWidth, kPanelHeight, [](cairo_t* cr, double) { drawContinuePanel(cr); });
  three("Icon-xxxhdpi", kIconSize, kIconSize, [](cairo_t* cr, double) { drawIcon(cr); });
  three("images/particles/glow", kGlowSize, kGlowSize, [](cairo_t* cr, double) { drawGlow(cr); });
  three("images/particles/smoke", kSmokeSize, kSmokeSize, [](cairo_t* cr, double) { drawSmoke(cr); });
  return jobs;
}

}  // namespace assets
