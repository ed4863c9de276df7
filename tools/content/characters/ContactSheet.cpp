// contact-sheet: a reviewer's picture of the generated characters.
//
//   contact-sheet <resources dir> <out.png>
//
// Assembles figures from the generated skeleton files and @4x sheets alone
// (a small compositor of its own: setup pose plus linear bone timelines), so it
// shows what the game will load: every skin of the roster in the front view,
// then the starter hero in each view and in its punch and power-up poses, and
// its six power stages.
#include "common/Draw.h"
#include "common/Sheet.h"
#include "game/helpers/heroSettings.h"

#include <cairo.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using json = nlohmann::json;

namespace {

// A file that cannot be opened throws here and malformed JSON throws from the parser; both derive
// from std::exception, so main turns either into a message and exit code 1.
json readJson(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  return json::parse(in);
}

// The rectangle of one frame inside a sheet image. The surface is borrowed: ViewSheets owns it and
// destroys it, so a Region must not be used after its ViewSheets is gone.
struct Region {
  cairo_surface_t* image = nullptr;
  double x, y, w, h;  // in that image's pixels
};

// Every frame of a view, from its base descriptors and @4x images.
class ViewSheets {
 public:
  // Sheets are numbered from 1, so a view "back" with count 6 loads back1 to back6. The regions of
  // all of them land in one map, which lets a figure look a frame up by name without knowing its
  // sheet.
  ViewSheets(const std::string& res, const std::string& view, int count) {
    for (int i = 1; i <= count; ++i) {
      std::string name = view + std::to_string(i);
      json d = readJson(res + "/" + view + "/" + name + "@4x.json");
      cairo_surface_t* img =
          cairo_image_surface_create_from_png((res + "/images/" + view + "/" + name + "@4x.png").c_str());
      // Cairo reports a failed load through the status of the surface it returns, not through a
      // null pointer, so the status has to be checked before the image is used.
      if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot load " + name);
      images_.push_back(img);
      // frameIndex gives each frame name a number counted from 1, while the frames array counts
      // from 0, hence the - 1. Number 1 reads frames[0].
      for (auto& [frame, number] : d["frameIndex"].items()) {
        const json& r = d["sheet"]["frames"][number.get<int>() - 1];
        regions_.emplace(frame, Region{img, r["x"], r["y"], r["width"], r["height"]});
      }
    }
  }
  ~ViewSheets() {
    for (auto* i : images_) cairo_surface_destroy(i);
  }
  // Returns null for a name that no sheet holds, which the caller takes as nothing to draw. The
  // pointer stays valid because the map does not change after construction.
  const Region* find(const std::string& name) const {
    auto it = regions_.find(name);
    return it == regions_.end() ? nullptr : &it->second;
  }

 private:
  std::vector<cairo_surface_t*> images_;
  std::map<std::string, Region> regions_;
};

// Acts on column vectors, so a child's world transform is parent * local. The defaults make the
// identity.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, x = 0, y = 0;  // world = [a b; c d] * local + (x, y)
};

// Reads one field of a timeline at time t, linearly between keys. Keys must be in rising time
// order. A key that omits its time counts as 0, and one that omits the field counts as `fallback`,
// the value that leaves the pose unchanged. With value 0 at time 0 and 20 at 0.1, t = 0.07 gives 0
// + 20 * 0.07 / 0.1 = 14.
double sampleTimeline(const json& keys, double t, const char* field, double fallback) {
  if (keys.empty()) return fallback;
  double prevT = 0, prevV = keys[0].value(field, fallback);
  // At or before the first key its value is held, and past the last key the loop ends and the last
  // value is held. The timeline never extrapolates or wraps round.
  if (t <= keys[0].value("time", 0.0)) return prevV;
  for (const auto& k : keys) {
    double kt = k.value("time", 0.0), kv = k.value(field, fallback);
    // The first key at or after t closes the segment. When two keys share a time, the earlier one
    // answers at exactly that time and the later one starts the next segment, which makes a sudden
    // jump.
    if (t <= kt) return kt > prevT ? prevV + (kv - prevV) * (t - prevT) / (kt - prevT) : kv;
    prevT = kt;
    prevV = kv;
  }
  return prevV;
}

// Poses one skeleton and paints it. It keeps references only, so the JSON and the ViewSheets must
// outlive it; one Figure can draw many skins and poses, because draw works out everything anew on
// each call.
class Figure {
 public:
  Figure(const json& skeleton, const ViewSheets& sheets) : sk_(skeleton), sheets_(sheets) {}

  // Draws the figure with its origin at (ox, oy) on the surface, `ppu` pixels per content unit.
  void draw(cairo_t* cr, const std::string& skin, double ox, double oy, double ppu, const std::string& anim = "",
            double time = 0, bool flip = false) const {
    const double scale = 0.25;  // the game's reading scale
    // World transforms by bone name, filled in file order. A parent must come before its children
    // in the bone list, since the lookup of a parent not yet stored throws.
    std::map<std::string, Affine> world;
    const json* timelines = nullptr;
    // An empty or unknown animation name leaves the timelines null, and the figure then stands in
    // its setup pose.
    if (!anim.empty() && sk_["animations"].contains(anim)) timelines = &sk_["animations"][anim]["bones"];
    for (const auto& b : sk_["bones"]) {
      std::string name = b["name"];
      double x = b.value("x", 0.0) * scale, y = b.value("y", 0.0) * scale, rot = b.value("rotation", 0.0);
      double sx = b.value("scaleX", 1.0), sy = b.value("scaleY", 1.0);
      // Timeline values are relative to the setup pose: rotation and translation add, scale
      // multiplies. That is why their fallbacks are 0, 0 and 1. Translations are lengths and need
      // the reading scale; angles and scale factors do not.
      if (timelines && timelines->contains(name)) {
        const json& tl = (*timelines)[name];
        if (tl.contains("rotate")) rot += sampleTimeline(tl["rotate"], time, "value", 0);
        if (tl.contains("translate")) {
          x += sampleTimeline(tl["translate"], time, "x", 0) * scale;
          y += sampleTimeline(tl["translate"], time, "y", 0) * scale;
        }
        if (tl.contains("scale")) {
          sx *= sampleTimeline(tl["scale"], time, "x", 1);
          sy *= sampleTimeline(tl["scale"], time, "y", 1);
        }
      }
      double r = rot * M_PI / 180;
      // Rotation after scale: the first column is the bone's x axis times sx, the second its y
      // axis times sy. With rot = 90 and sx = 2, a is 0 and c is 2, so local x points up at twice
      // the length.
      Affine local{std::cos(r) * sx, -std::sin(r) * sy, std::sin(r) * sx, std::cos(r) * sy, x, y};
      if (b.contains("parent")) {
        const Affine& p = world.at(b["parent"]);
        // Parent times local for the four matrix terms; the bone's own origin is then carried
        // through the parent matrix before the parent's position is added.
        world[name] = {p.a * local.a + p.b * local.c, p.a * local.b + p.b * local.d, p.c * local.a + p.d * local.c,
                       p.c * local.b + p.d * local.d, p.a * local.x + p.b * local.y + p.x,
                       p.c * local.x + p.d * local.y + p.y};
      } else {
        world[name] = local;
      }
    }
    // Either pointer may stay null. An unknown skin name is not an error here: only attachments of
    // the default skin are then found.
    const json* named = nullptr;
    const json* def = nullptr;
    for (const auto& s : sk_["skins"]) {
      if (s["name"] == skin) named = &s;
      if (s["name"] == "default") def = &s;
    }
    for (const auto& slot : sk_["slots"]) {
      // Slots are walked in file order, which is the paint order, so later slots cover earlier
      // ones. A slot without a setup attachment shows nothing.
      if (!slot.contains("attachment")) continue;
      std::string sname = slot["name"], key = slot["attachment"];
      const json* att = nullptr;
      // The named skin is asked first and the default skin only when it has no match, so shared
      // parts need to be listed just once.
      for (const json* s : {named, def})
        if (!att && s && s->contains("attachments") && (*s)["attachments"].contains(sname) &&
            (*s)["attachments"][sname].contains(key))
          att = &(*s)["attachments"][sname][key];
      if (!att || att->value("type", "region") != "region") continue;
      // An attachment may name a frame other than its key, which is how many skins fill the same
      // slot key with different frames. Without a name the key itself is the frame name.
      const Region* reg = sheets_.find(att->value("name", key));
      if (!reg) continue;
      const Affine& m = world.at(slot["bone"].get<std::string>());
      double ax = att->value("x", 0.0) * scale, ay = att->value("y", 0.0) * scale;
      double w = (*att)["width"].get<double>() * scale, h = (*att)["height"].get<double>() * scale;
      // The attachment's offset is in bone space, so it goes through the bone matrix to give the
      // centre of the picture in the world.
      double wx = m.a * ax + m.b * ay + m.x, wy = m.c * ax + m.d * ay + m.y;
      cairo_save(cr);
      // World y points up and screen y down, so the height is subtracted from oy. A flip mirrors
      // the position about ox.
      cairo_translate(cr, ox + (flip ? -wx : wx) * ppu, oy - wy * ppu);
      // bone matrix to screen (y down), then the attachment box
      cairo_matrix_t mat;
      // Unflipped, the off-diagonal terms change sign because both the screen and the image have y
      // down. A bone turned by 90 degrees has b = -1 and c = 1, which sends the image's x axis to
      // (0, -1), up the screen.
      cairo_matrix_init(&mat, m.a * (flip ? -1 : 1), -m.c, -m.b * (flip ? -1 : 1), m.d, 0, 0);
      cairo_transform(cr, &mat);
      // Maps stored pixels to the attachment's size, so the resolution at which a sheet stores a
      // frame does not affect how big it looks. A width of 80 is 20 units, or 90 pixels at ppu
      // 4.5; a region 160 pixels wide is then scaled by 0.5625.
      cairo_scale(cr, ppu * w / reg->w * (flip ? -1 : 1), ppu * h / reg->h);
      // Attachments are placed by their centre, so the origin moves from there to the region's top
      // left corner.
      cairo_translate(cr, -reg->w / 2, -reg->h / 2);
      // The clip keeps neighbouring frames of the same sheet out. The source is shifted by the
      // region's position so that its corner falls on the origin.
      cairo_rectangle(cr, 0, 0, reg->w, reg->h);
      cairo_clip(cr);
      cairo_set_source_surface(cr, reg->image, -reg->x, -reg->y);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      if (slot.value("blend", "normal") == "additive") cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
      cairo_paint(cr);
      // Undoes the transform, the clip and the additive operator together, so none of them leaks
      // into the next slot.
      cairo_restore(cr);
    }
  }

 private:
  const json& sk_;
  const ViewSheets& sheets_;
};

// `y` is the baseline. The bearing is subtracted so that the visible ink is centred, not the pen
// position: with width 40 and bearing 2 around cx = 100 the pen starts at 78 and the ink spans 80
// to 120.
void label(cairo_t* cr, double cx, double y, const std::string& text, double size) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  cairo_move_to(cr, cx - ext.width / 2 - ext.x_bearing, y);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_show_text(cr, text.c_str());
}

// The gradient is given in the same coordinates as the rectangle, so it must start at the panel's
// own y; each panel then runs through the full colour range.
void arenaFloor(cairo_t* cr, double x, double y, double w, double h) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.36, 0.52, 0.3);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.28, 0.42, 0.24);
  cairo_set_source(cr, g);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

}  // namespace

// Exits with 2 for missing arguments, 1 for a failure and 0 on success. Skin names after the
// output path switch from the full overview to close-ups.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <resources dir> <out.png> [skin...]\n", argv[0]);
    return 2;
  }
  try {
    std::string res = argv[1];
    json front = readJson(res + "/front.json"), side = readJson(res + "/side.json"), back = readJson(res + "/back.json");
    ViewSheets frontSheets(res, "front", 5), sideSheets(res, "side", 5), backSheets(res, "back", 6);
    Figure frontFig(front, frontSheets), sideFig(side, sideSheets), backFig(back, backSheets);

    if (argc > 3) {  // close-ups of the skins named, in the three views
      int n = argc - 3, cw = 300, ch = 380;
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3 * cw, n * ch);
      cairo_t* cr = cairo_create(surface);
      for (int k = 0; k < n; ++k) {
        const Figure* figs[] = {&frontFig, &sideFig, &backFig};
        // Rest animation of each view, matched by index with figs. All are sampled at time 0.
        const char* anims[] = {"idle", "side", "back"};
        for (int v = 0; v < 3; ++v) {
          arenaFloor(cr, v * cw + 2, k * ch + 2, cw - 4, ch - 4);
          figs[v]->draw(cr, argv[3 + k], v * cw + cw / 2.0, k * ch + ch - 40, 6.5, anims[v], 0);
        }
        label(cr, 1.5 * cw, k * ch + ch - 12, argv[3 + k], 18);
      }
      cairo_destroy(cr);
      content::writePng(surface, argv[2]);
      cairo_surface_destroy(surface);
      return 0;
    }
    const auto& skins = heroSettings::skinNames();
    const int cols = 10, cellW = 150, cellH = 190;
    const double ppu = 2.6;
    // Rounds up so that a partly filled last row gets its space: 61 skins give (61 + 9) / 10 = 7
    // rows.
    int rows = (static_cast<int>(skins.size()) + cols - 1) / cols;
    int gridH = rows * cellH, extraH = 2 * 330;
    int W = cols * cellW, H = gridH + extraH;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.16, 0.15, 0.2);
    cairo_paint(cr);

    for (std::size_t i = 0; i < skins.size(); ++i) {
      // Fills the grid row by row: index 13 is column 3 of row 1, at (450, 190).
      double cx = (i % cols) * cellW, cy = (i / cols) * cellH;
      arenaFloor(cr, cx + 4, cy + 4, cellW - 8, cellH - 8);
      // No animation is passed, so the roster is shown in its setup pose.
      frontFig.draw(cr, skins[i], cx + cellW / 2.0, cy + cellH - 34, ppu);
      label(cr, cx + cellW / 2.0, cy + cellH - 12, skins[i], 13);
    }

    // The starter in every view and pose, big.
    double bigPpu = 4.5, y0 = gridH + 10;
    std::string starter(heroSettings::skin(1, 1));
    // One panel of the pose row: the figure, its caption, and the animation frozen at t seconds.
    struct Shot {
      const Figure* fig;
      const char* title;
      const char* anim;
      double t;
      bool flip;
    };
    std::vector<Shot> shots = {{&frontFig, "front idle", "idle", 0, false},  {&frontFig, "punch", "punch", 0.07, false},
                               {&frontFig, "powerUp", "powerUp", 0.55, false}, {&sideFig, "side", "side", 0, false},
                               {&sideFig, "side flipX", "side", 0, true},    {&backFig, "back", "back", 0, false}};
    // The panels share the full width, so adding a shot narrows them all; six shots get 250 pixels
    // each.
    double shotW = W / static_cast<double>(shots.size());
    for (std::size_t k = 0; k < shots.size(); ++k) {
      double cx = k * shotW;
      arenaFloor(cr, cx + 4, y0, shotW - 8, 310);
      shots[k].fig->draw(cr, starter, cx + shotW / 2, y0 + 270, bigPpu, shots[k].anim, shots[k].t, shots[k].flip);
      label(cr, cx + shotW / 2, y0 + 300, shots[k].title, 16);
    }
    // Its six power stages.
    y0 += 330;
    double stageW = W / 6.0;
    for (int s = 1; s <= 6; ++s) {
      double cx = (s - 1) * stageW;
      arenaFloor(cr, cx + 4, y0, stageW - 8, 310);
      auto c = heroSettings::powerupColor(1, s);
      // The tint is filled before the figure is drawn, so the stage's colour shows as a disc
      // behind it.
      cairo_set_source_rgba(cr, c[0], c[1], c[2], 0.35);
      content::ellipse(cr, cx + stageW / 2, y0 + 170, 95, 120);
      cairo_fill(cr);
      frontFig.draw(cr, std::string(heroSettings::skin(1, s)), cx + stageW / 2, y0 + 270, bigPpu, "powerUp", 0.55);
      label(cr, cx + stageW / 2, y0 + 300, "stage " + std::to_string(s) + ": " + std::string(heroSettings::skin(1, s)), 16);
    }
    cairo_destroy(cr);
    content::writePng(surface, argv[2]);
    cairo_surface_destroy(surface);
  } catch (const std::exception& e) {
    // Both layouts write the PNG as their last step, so an error while loading or drawing leaves
    // no half-made picture.
    std::fprintf(stderr, "contact-sheet: %s\n", e.what());
    return 1;
  }
  return 0;
}
