// gen-icons: the web app's icons: a burst of impact behind a bold "B", on the title's night.
//
//   gen-icons <out dir>
//
// Writes icon-192.png and icon-512.png (the manifest's, drawn to the edge), icon-maskable-512.png
// (the same within the middle 80%, for launchers that crop to a circle or a squircle) and
// apple-touch-icon.png (180 px). Deterministic: the same source writes the same files.
#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>

#include "common/Draw.h"
#include "common/Sheet.h"

namespace {

using content::hex;

// The picture on a 100 x 100 square; `inset` keeps it inside the middle of the square.
void drawIcon(cairo_t* cr, double inset) {
  // The night sky of the title, corner to corner.
  cairo_pattern_t* sky = cairo_pattern_create_radial(50, 38, 4, 50, 50, 72);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.36, 0.12, 0.42);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.05, 0.02, 0.10);
  cairo_rectangle(cr, 0, 0, 100, 100);
  cairo_set_source(cr, sky);
  cairo_fill(cr);
  cairo_pattern_destroy(sky);

  const double k = 1 - 2 * inset / 100;  // the drawing's scale inside the inset
  cairo_save(cr);
  cairo_translate(cr, 50, 50);
  cairo_scale(cr, k, k);
  // The burst: a sixteen-point star, orange rim on a yellow core.
  auto star = [&](double outer, double inner) {
    for (int i = 0; i < 32; ++i) {
      double a = -M_PI / 2 + i * M_PI / 16;
      double r = i % 2 ? inner : outer * (i % 4 == 0 ? 1.0 : 0.86);
      (i ? cairo_line_to : cairo_move_to)(cr, r * std::cos(a), r * std::sin(a));
    }
    cairo_close_path(cr);
  };
  star(47, 33);
  content::fillAndStroke(cr, hex(0xff7a1a), hex(0x3a0d0d), 2.2);
  star(38, 27);
  content::setColor(cr, hex(0xffd23c));
  cairo_fill(cr);
  // The "B": a stem and two bowls, in thick strokes, outlined dark then filled white.
  auto letter = [&] {
    cairo_new_path(cr);
    cairo_move_to(cr, -13, -23);
    cairo_line_to(cr, -13, 23);
    cairo_move_to(cr, -13, -23);
    cairo_line_to(cr, 2, -23);
    cairo_arc(cr, 2, -11.5, 11.5, -M_PI / 2, M_PI / 2);
    cairo_line_to(cr, -13, 0);
    cairo_move_to(cr, -13, 0);
    cairo_line_to(cr, 4, 0);
    cairo_arc(cr, 4, 11.5, 11.5, -M_PI / 2, M_PI / 2);
    cairo_line_to(cr, -13, 23);
  };
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  letter();
  cairo_set_line_width(cr, 17);
  content::setColor(cr, hex(0x2a0a0a));
  cairo_stroke(cr);
  letter();
  cairo_set_line_width(cr, 10);
  content::setColor(cr, hex(0xffffff));
  cairo_stroke(cr);
  cairo_restore(cr);
}

void writeIcon(const std::string& path, int size, double inset) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, size / 100.0, size / 100.0);
  drawIcon(cr, inset);
  cairo_destroy(cr);
  content::writePng(s, path);
  cairo_surface_destroy(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gen-icons <out dir>\n";
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  writeIcon(dir + "/icon-192.png", 192, 0);
  writeIcon(dir + "/icon-512.png", 512, 0);
  writeIcon(dir + "/icon-maskable-512.png", 512, 10);
  writeIcon(dir + "/apple-touch-icon.png", 180, 0);
  return 0;
}
