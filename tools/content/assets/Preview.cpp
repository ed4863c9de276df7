// A contact sheet for looking at the art: the screens of the game mocked up from
// the generated pictures (title menu, play, continue offer, arena choice, score),
// every arena, both sheets, the icon, the particle textures and the alphabet.
#include "Preview.h"

#include "Interface.h"
#include "Paint.h"
#include "Pictures.h"
#include "common/Sheet.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <stdexcept>

namespace assets {

namespace {

constexpr double SW = 320, SH = 570;  // a phone's content size

// Owns the loaded surface and releases it on destruction. Hand it on by reference: a copy would
// hold the same pointer and release it a second time.
struct Png {
  cairo_surface_t* s = nullptr;
  explicit Png(const std::string& path) {
    s = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns a surface object even when loading fails, so the status has to be checked
    // rather than the pointer.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot read " + path);
  }
  ~Png() { cairo_surface_destroy(s); }
  int w() const { return cairo_image_surface_get_width(s); }
  int h() const { return cairo_image_surface_get_height(s); }
};

/// Draws a picture file centred at (cx, cy) at `width` x `height` units.
void picture(cairo_t* cr, const std::string& path, double cx, double cy, double width, double height,
             double alpha = 1) {
  Png p(path);
  cairo_save(cr);
  cairo_translate(cr, cx - width / 2, cy - height / 2);
  // Scaling by the file's own pixel size makes its resolution irrelevant to the layout: a 380
  // pixel arena asked for at 190 units is scaled by 0.5. The translation comes first so that it
  // stays in the caller's units.
  cairo_scale(cr, width / p.w(), height / p.h());
  cairo_set_source_surface(cr, p.s, 0, 0);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

/// A text as the game lays it out: centred on (cx, cy), `size` pixels per em.
void text(cairo_t* cr, const std::string& t, double cx, double cy, double size, Rgb c, double alpha = 1,
          bool rightAligned = false) {
  // Ten grid rows make one em and a line is 1.1 em high with its baseline 0.9 em down. Size 30 at
  // cy = 90 gives cells of 3, a top of 73.5 and a baseline of 100.5.
  const double cell = size / 10.0;
  double w = textColumns(t) * cell;
  double top = cy - size * 1.1 / 2;
  double x = rightAligned ? cx - w : cx - w / 2;
  textPath(cr, t, x, top + 0.9 * size, cell, cell);
  content::setColor(cr, c, alpha);
  cairo_fill(cr);
}

void button(cairo_t* cr, double x, double y) { drawButtonPiece(cr, "bigCircle@4x", x, y, 1.2); }

/// A piece tinted by multiplication, as the engine tints a sprite.
void tinted(cairo_t* cr, const std::string& name, double x, double y, double scale, Rgb tint) {
  // Captures the piece alone as a pattern, which then serves twice: as the colours to multiply and
  // as the mask that trims the result.
  cairo_push_group(cr);
  drawButtonPiece(cr, name, x, y, scale);
  cairo_pattern_t* piece = cairo_pop_group(cr);
  cairo_push_group(cr);
  cairo_set_source(cr, piece);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
  content::setColor(cr, tint);
  cairo_paint(cr);
  // The tint was painted over the whole group, including the empty area around the piece. Keeping
  // the result only where the piece has alpha cuts it back to shape; the operator change ends when
  // the group is popped.
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
  cairo_set_source(cr, piece);
  cairo_paint(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
  cairo_pattern_destroy(piece);
}

const Rgb kRed = hex(0xd24d57), kOrange = hex(0xf2784b), kWhite = hex(0xffffff);

// Sets a clip and does not undo it, so a caller that goes on drawing elsewhere must wrap the
// screen in a save and restore.
void screenFrame(cairo_t* cr) {
  cairo_rectangle(cr, 0, 0, SW, SH);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
}

void arenaBehind(cairo_t* cr, const std::string& root, const std::string& key) {
  // The arena is 380 wide on a 320 screen, so the clip from screenFrame trims 30 units from each
  // side.
  picture(cr, root + "/images/backgrounds/" + key + ".png", SW / 2, SH / 2, 380, 570);
}

void titleMenu(cairo_t* cr, const std::string& root) {
  screenFrame(cr);
  arenaBehind(cr, root, "field");
  drawButtonPiece(cr, "title", SW / 2, 70, 1);
  text(cr, "Best", SW / 2, SH / 2 - 100, 30, kRed);
  text(cr, "128", SW / 2, SH / 2 - 70, 30, kRed);
  const double top = SH - 160, bottom = SH - 90;
  for (double x : {SW / 2 - 70, SW / 2, SW / 2 + 70})
    for (double y : {top, bottom}) button(cr, x, y);
  drawButtonPiece(cr, "triangle@4x", SW / 2 - 67, top, 1);
  text(cr, "Swipe", SW / 2 + 1, top, 16, kOrange);
  drawButtonPiece(cr, "arena@4x", SW / 2 + 71, top, 1);
  drawButtonPiece(cr, "gameCenter@4x", SW / 2 - 69, bottom, 1);
  drawButtonPiece(cr, "head@4x", SW / 2 + 1, bottom, 0.8);
  drawButtonPiece(cr, "rate@4x", SW / 2 + 71, bottom, 1);
}

void play(cairo_t* cr, const std::string& root) {
  screenFrame(cr);
  arenaBehind(cr, root, "lavaArena");
  cairo_rectangle(cr, SW / 2 - 15 - 90, 40 - 7.5, 180, 15);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_fill(cr);
  // The black trough starts at 55 and is 180 wide. The bar starts 2.5 inside it, which leaves 175
  // for a full bar, and 132 shows it about three quarters full. The darker strip drawn next covers
  // its lower half.
  const double left = SW / 2 - 102.5, width = 132;
  cairo_rectangle(cr, left, 35, width, 10);
  content::setColor(cr, {214 / 255.0, 69 / 255.0, 65 / 255.0});
  cairo_fill(cr);
  cairo_rectangle(cr, left, 40, width, 5);
  content::setColor(cr, {150 / 255.0, 40 / 255.0, 27 / 255.0});
  cairo_fill(cr);
  drawButtonPiece(cr, "powerupbar", SW / 2 - 15, 40, 1);
  drawButtonPiece(cr, "charge", SW / 2 + 90, 40, 1);
  text(cr, "23", SW / 2, 90, 30, kWhite);
  // The aura: tinted glows added around the hero, and a punch flash.
  Png glow(root + "/images/particles/glow@4x.png");
  // The fixed seed gives the same aura on each run. The order of the range calls in the loop
  // matters too, since each one advances the generator.
  Scatter s(3);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  for (int i = 0; i < 14; ++i) {
    double size = s.range(25, 75), x = SW / 2 + s.range(-22, 22), y = SH / 2 + 5 - s.range(0, 46);
    cairo_save(cr);
    cairo_translate(cr, x - size / 2, y - size / 2);
    cairo_scale(cr, size / glow.w(), size / glow.h());
    cairo_set_source_rgba(cr, 0.35, 0.8, 1.0, 0.55);
    // The glow serves as a mask, so its alpha shapes the blue source colour; under the additive
    // operator, overlapping glows brighten each other.
    cairo_mask_surface(cr, glow.s, 0, 0);
    cairo_restore(cr);
  }
  cairo_restore(cr);
  // The punch flash's third frame, cut from the sheet by its descriptor, up from the hero.
  std::ifstream in(root + "/images/punches@4x.json");
  auto d = nlohmann::json::parse(in);
  // The descriptor counts frames from 1 and the array from 0, hence the subtraction.
  const auto& f = d["sheet"]["frames"][d["frameIndex"]["punch3"].get<int>() - 1];
  Png punches(root + "/images/punches@4x.png");
  const double fx = f["x"], fy = f["y"], fw = f["width"], fh = f["height"];
  cairo_save(cr);
  // The sheet is at 4x, so a frame is fw / 4 units wide and half of that is fw / 8. This centres
  // the flash 50 units above the middle of the screen.
  cairo_translate(cr, SW / 2 - fw / 8, SH / 2 - 50 - fh / 8);
  cairo_scale(cr, 0.25, 0.25);
  // The sheet is shifted so that the wanted frame lands on the origin, and this clip hides its
  // neighbours.
  cairo_rectangle(cr, 0, 0, fw, fh);
  cairo_clip(cr);
  cairo_set_source_surface(cr, punches.s, -fx, -fy);
  cairo_paint(cr);
  cairo_restore(cr);
}

void continueOffer(cairo_t* cr, const std::string& root) {
  screenFrame(cr);
  arenaBehind(cr, root, "iceArena");
  cairo_rectangle(cr, 0, 0, SW, SH);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_fill(cr);
  picture(cr, root + "/images/continue.png", SW / 2, SH / 2, kPanelWidth, kPanelHeight);
  text(cr, "Watch  video  to  continue", SW / 2, SH / 2 - 23, 22, kWhite);
  for (double dx : {-60.0, 60.0}) {
    cairo_rectangle(cr, SW / 2 + dx - 45, SH / 2 + 60 - 17.5, 90, 35);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_fill(cr);
  }
  text(cr, "Yes", SW / 2 - 60, SH / 2 + 60, 20, kWhite);
  text(cr, "No", SW / 2 + 60, SH / 2 + 60, 20, kWhite);
  cairo_rectangle(cr, SW / 2 - 90, SH / 2 + 10 - 7.5, 180, 15);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_fill(cr);
  cairo_rectangle(cr, SW / 2 - 87.5, SH / 2 + 5, 120, 10);
  content::setColor(cr, {214 / 255.0, 69 / 255.0, 65 / 255.0});
  cairo_fill(cr);
}

void arenaSelect(cairo_t* cr, const std::string& root) {
  screenFrame(cr);
  picture(cr, root + "/images/background.png", SW / 2, SH / 2, SW, SH);
  // The white card is 0.53 of the arena's size and the picture on it 0.5, leaving a border of 5.7
  // units at the sides and 8.55 at top and bottom.
  cairo_rectangle(cr, SW / 2 - 380 * 0.53 / 2, SH / 2 - 40 - 570 * 0.53 / 2, 380 * 0.53, 570 * 0.53);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  picture(cr, root + "/images/backgrounds/planetNova.png", SW / 2, SH / 2 - 40, 190, 285);
  text(cr, "Hits", SW - 40, 30, 25, kWhite);
  text(cr, "1500", SW - 80, 30, 25, kWhite, 1, true);
  for (double dx : {-100.0, 0.0, 100.0}) button(cr, SW / 2 + dx, SH - 60);
  drawButtonPiece(cr, "triangle@4x", SW / 2 + 105, SH - 60, 1);
  cairo_save(cr);
  cairo_translate(cr, SW / 2 - 105, SH - 60);
  // Flipping after moving to the arrow's centre mirrors it in place, so one piece serves both
  // directions.
  cairo_scale(cr, -1, 1);
  drawButtonPiece(cr, "triangle@4x", 0, 0, 1);
  cairo_restore(cr);
  text(cr, "Buy", SW / 2 + 3, SH - 60, 20, kOrange);
  text(cr, "1000 Hits", SW / 2, SH / 2 - 40 + 175, 25, kWhite);
}

void scoreScreen(cairo_t* cr, const std::string& root) {
  screenFrame(cr);
  picture(cr, root + "/images/background.png", SW / 2, SH / 2, SW, SH);
  text(cr, "Score", SW / 2, SH / 2 - 120, 35, kWhite);
  text(cr, "57", SW / 2, SH / 2 - 70, 30, kWhite);
  button(cr, SW / 2 - 35, SH - 110);
  tinted(cr, "replay@4x", SW / 2 - 33, SH - 110, 0.9, kOrange);
  button(cr, SW / 2 + 35, SH - 110);
  tinted(cr, "share@4x", SW / 2 + 37, SH - 112, 0.9, kOrange);
}

}  // namespace

// Needs the pictures and sheets already written under `root`; an unreadable picture throws out of
// here. The screens are drawn twice, first side by side on the sheet and then each into a file of
// its own.
void writePreview(const std::string& root, const std::string& out) {
  const double pad = 16;
  const int width = 1800, height = 1560;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.16, 0.16, 0.2);
  cairo_paint(cr);
  // The order must match `names` further down, because both loops use the same index for the
  // function and its file name.
  void (*screens[])(cairo_t*, const std::string&) = {titleMenu, play, continueOffer, arenaSelect, scoreScreen};
  for (int i = 0; i < 5; ++i) {
    cairo_save(cr);
    cairo_translate(cr, pad + i * (SW + pad), pad);
    screens[i](cr, root);
    cairo_restore(cr);
  }
  // Every arena at half size.
  const auto& keys = arenaKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Nine arenas fit in a row: the ninth starts at 1600 and ends at 1790 of 1800. The rows below
    // are placed for two lines of arenas, so a nineteenth would run into the sheets.
    double x = pad + (i % 9) * (190 + 8), y = SH + 2 * pad + (i / 9) * (285 + 8);
    picture(cr, root + "/images/backgrounds/" + keys[i] + ".png", x + 95, y + 142.5, 190, 285);
  }
  // The sheets at 2x and the punches at 4x, the icon and the particle textures.
  const double y0 = SH + 3 * pad + 2 * 293;
  picture(cr, root + "/images/buttons@2x.png", 2 * 190 + 427 + 2 * pad, y0 + 126, 854, 252);
  picture(cr, root + "/images/punches@2x.png", 1300 + 171, y0 + 40, 342, 64);
  picture(cr, root + "/Icon-xxxhdpi.png", 1300 + 96, y0 + 150 + 96, 192, 192);
  cairo_rectangle(cr, 1500, y0 + 150, 260, 130);
  cairo_set_source_rgb(cr, 0.05, 0.05, 0.1);
  cairo_fill(cr);
  picture(cr, root + "/images/particles/glow@4x.png", 1565, y0 + 215, 110, 110);
  picture(cr, root + "/images/particles/smoke@4x.png", 1695, y0 + 215, 64, 64);
  cairo_rectangle(cr, pad, y0, 2 * 190 - 8, 252);
  cairo_set_source_rgb(cr, 0.1, 0.08, 0.2);
  cairo_fill(cr);
  cairo_save(cr);
  cairo_translate(cr, pad + 8, y0 + 10);
  text(cr, "ABCDEFGHIJKLM", 170, 20, 20, kWhite, 1);
  text(cr, "NOPQRSTUVWXYZ", 170, 45, 20, kWhite, 1);
  text(cr, "abcdefghijklm", 170, 75, 20, kOrange, 1);
  text(cr, "nopqrstuvwxyz", 170, 100, 20, kOrange, 1);
  text(cr, "0123456789 .,!?:;-+'\"()/%*=<>#[]_", 170, 130, 16, kRed, 1);
  text(cr, "Best 123", 170, 170, 30, kRed, 1);
  text(cr, "Player", 170, 210, 30, kWhite, 1);
  cairo_restore(cr);
  // The context can go before the file is written because the surface has its own reference,
  // released only after writePng.
  cairo_destroy(cr);
  content::writePng(surface, out);
  cairo_surface_destroy(surface);
  // Each screen on its own at twice the size, as a phone of density 2 shows it.
  const char* names[] = {"title", "play", "continue", "arenas", "score"};
  // Drops a trailing ".png" so that "art.png" yields "art-title.png". Any other name is kept whole
  // as the stem.
  std::string stem = out.size() > 4 && out.substr(out.size() - 4) == ".png" ? out.substr(0, out.size() - 4) : out;
  for (int i = 0; i < 5; ++i) {
    cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * SW, 2 * SH);
    cairo_t* c = cairo_create(one);
    // The screens are drawn again under a doubled scale instead of enlarging the sheet, so text
    // and shapes stay sharp at 640 x 1140.
    cairo_scale(c, 2, 2);
    screens[i](c, root);
    cairo_destroy(c);
    content::writePng(one, stem + "-" + names[i] + ".png");
    cairo_surface_destroy(one);
  }
}

}  // namespace assets
