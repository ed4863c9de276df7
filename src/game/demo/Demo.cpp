/*
 * Runs a showcase scene that needs no shipped art: it paints its own orb sheet, saves it as a
 * temporary PNG and loads that back through the engine's sheet loader. create() builds the view
 * from back to front, then hands motion to tweens whose completion callbacks start the next round,
 * so the star and the orbs keep moving without a frame step. Touches on the button's face go
 * through onButton, which counts taps and calls burst. The sheet is shared by the orbs and the
 * sparks; when it could not be loaded, both are left out and the rest still works.
 */
#include "game/demo/Demo.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include <unistd.h>

#include <SDL.h>
#include <SDL_image.h>

#include "engine/Display.h"

#include <nlohmann/json.hpp>
#include "engine/EventLog.h"
#include "engine/Image.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Text.h"
#include "engine/Time.h"

namespace demo {
namespace {

using namespace eng;

constexpr int kFrames = 8, kCell = 32;

// Draws a sheet of eight glowing orbs (one row, pulsing in size) into a PNG and returns it.
std::string makeOrbSheet() {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "brawlorix-demo";
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::path file = dir / ("orbs-" + std::to_string(::getpid()) + ".png");  // one per process
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kCell * kFrames, kCell, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return {};
  auto* px = static_cast<Uint32*>(s->pixels);
  for (int f = 0; f < kFrames; ++f) {
    // The radius swings once over the row and so loops smoothly: 11.5 at frame 0, 14 at frame 2, 9
    // at frame 6.
    double r = 9 + 5 * (0.5 + 0.5 * std::sin(f * 2 * std::numbers::pi / kFrames));
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) {
        double dx = x + 0.5 - kCell / 2.0, dy = y + 0.5 - kCell / 2.0, d = std::hypot(dx, dy);
        // The glow ends at distance r + reach = 15 whatever the radius, one pixel inside the
        // cell's half width of 16, so no frame bleeds into its neighbour.
        double reach = kCell / 2.0 - 1 - r;
        // The core's edge is softened over one pixel: alpha is 1 at r - 0.5, one half at r and 0
        // at r + 0.5. The glow starts at 0.45 on the rim and falls off with the square of the
        // remaining distance.
        double core = std::clamp(r - d + 0.5, 0.0, 1.0), glow = std::pow(std::clamp(1 - (d - r) / reach, 0.0, 1.0), 2) * 0.45;
        double a = std::max(core, glow);
        // The highlight sits up and to the left of the centre by a third of the radius. Pixels
        // stay grey, 190 to 255, so that each sprite's fill can tint them.
        double light = std::clamp(1 - std::hypot(dx + r / 3, dy + r / 3) / r, 0.0, 1.0);
        Uint8 c = Uint8(std::lround(190 + 65 * light));
        // The pitch is in bytes and may include padding, so the row step is pitch / 4 pixels
        // rather than the sheet's width.
        px[y * (s->pitch / 4) + f * kCell + x] = SDL_MapRGBA(s->format, c, c, c, Uint8(std::lround(a * 255)));
      }
  }
  IMG_SavePNG(s, file.string().c_str());
  SDL_FreeSurface(s);
  return file.string();
}

class DemoScene : public Scene {
 public:
  void create(Group& view, const nlohmann::json&) override {
    W = contentWidth();
    H = contentHeight();
    auto bg = Rect::create(W / 2, H / 2, W, H);
    bg->fill = Color::rgb255(22, 24, 48);
    bg->name = "background";
    view.insert(bg);
    for (int i = 0; i < 6; ++i) {
      // Rectangles are placed by their centre, hence the half step: with H = 480 the bands are 80
      // high and centred at 40, 120 and so on to 440.
      auto band = Rect::create(W / 2, H * (i + 0.5) / 6, W, H / 6.0);
      band->fill = Color::rgb255(40 + i * 10, 30 + i * 4, 80 - i * 6, 0.5f);
      view.insert(band);
    }
    showShippedArt(view);
    auto star = Polygon::create(W / 2, 120, starPoints(5, 60, 26));
    star->fill = Color::rgb255(255, 196, 40);
    star->strokeColor = Color::rgb255(255, 240, 200);
    star->strokeWidth = 3;
    star->name = "star";
    view.insert(star);
    // The star starts at rotation 0, so the first turn needs no reset; spin() makes the later
    // ones.
    tweens.to(star, {.rotation = 360}, {.time = 4000, .onComplete = [this, star] { spin(star); }});

    auto title = Text::create("BRAWLORIX", W / 2, 210, "ArcadeClassic", 40);
    title->name = "title";
    view.insert(title);

    std::string sheetFile = makeOrbSheet();
    SheetRecord rec;
    for (int f = 0; f < kFrames; ++f) rec.frames.push_back({double(f * kCell), 0, kCell, kCell});
    rec.sheetContentWidth = kCell * kFrames;
    rec.sheetContentHeight = kCell;
    sheet_ = ImageSheet::create(sheetFile, rec);  // read once and kept in memory
    std::error_code ec;
    std::filesystem::remove(sheetFile, ec);
    const Color colours[] = {Color::rgb255(255, 90, 90), Color::rgb255(90, 200, 255), Color::rgb255(120, 255, 120),
                             Color::rgb255(255, 150, 255)};
    for (int i = 0; i < 4 && sheet_; ++i) {
      // Each orb pulses at its own pace, from 600 to 900 ms a cycle.
      auto orb = Sprite::create(sheet_, {{.name = "pulse", .start = 1, .count = kFrames, .time = 600 + 100.0 * i}});
      orb->x = 50 + i * (W - 100) / 3.0;
      orb->y = H / 2 - 20;
      orb->fill = colours[i];
      orb->blendMode = Blend::Additive;
      orb->name = "orb" + std::to_string(i + 1);
      orb->xScale = orb->yScale = 1.5;
      orb->play();
      view.insert(orb);
      bounce(orb, i);
    }

    button_ = Group::create("button");
    button_->x = W / 2;
    button_->y = H - 120;
    auto face = Rect::create(0, 0, 180, 54);
    face->fill = Color::rgb255(230, 60, 70);
    face->strokeColor = Color::rgb255(255, 220, 220);
    face->strokeWidth = 3;
    face->myName = "tapBtn";
    face->name = "tapBtn";
    auto label = Text::create("TAP ME", 0, 0, "ArcadeClassic", 24);
    button_->insert(face);
    button_->insert(label);
    view.insert(button_);
    counter_ = Text::create("taps 0", W / 2, H - 60, "ArcadeClassic", 18);
    counter_->fill = Color::rgb255(200, 200, 230);
    counter_->name = "counter";
    view.insert(counter_);
    face->onTouch([this](TouchEvent& e) { return onButton(*e.target, e); });  // no Ref to itself: no cycle
  }

  void publishState(nlohmann::json& out) const override { out["taps"] = taps_; }

 private:
  // When the content has been generated, show some of it: the menu background and a row of
  // the button sheet's pictures, each frame picked by name as the game does.
  void showShippedArt(Group& view) {
    std::ifstream in(paths().resource("images/buttons.json"));
    // The background depends only on its own picture, so it can appear even when the button
    // descriptor is absent.
    if (Texture::load("images/background.png")) {
      auto bg = Image::create("images/background.png", W, H);
      bg->x = W / 2;
      bg->y = H / 2;
      bg->alpha = 0.35;
      bg->name = "shippedBackground";
      view.insert(bg);
    }
    if (!in) return;
    nlohmann::json desc;
    try {
      desc = nlohmann::json::parse(in);
      auto sheet = ImageSheet::create("images/buttons.png", SheetRecord::fromJson(desc.at("sheet")));
      if (!sheet) return;
      const char* names[] = {"arena@4x", "gameCenter@4x", "rate@4x", "replay@4x"};
      for (int i = 0; i < 4; ++i) {
        // A missing name leaves a gap; the other icons keep their places, at 64, 128, 192 and 256
        // for a width of 320.
        if (!desc["frameIndex"].contains(names[i])) continue;
        auto ring = Sprite::create(sheet);
        ring->setFrame(desc["frameIndex"].value("bigCircle@4x", 1));
        ring->x = W * (i + 1) / 5;
        ring->y = H - 200;
        ring->xScale = ring->yScale = 1.1;
        view.insert(ring);
        auto icon = Sprite::create(sheet);
        icon->setFrame(desc["frameIndex"][names[i]].get<int>());
        icon->x = ring->x;
        icon->y = ring->y;
        icon->name = names[i];
        view.insert(icon);
      }
    } catch (const nlohmann::json::exception& e) {
      // Parse errors, a missing "sheet" and a frame index of the wrong type end up here. Whatever
      // was inserted before the throw stays in the view.
      eng::console(std::string("demo: bad buttons descriptor: ") + e.what());
    }
  }

  static std::vector<Point> starPoints(int n, double outer, double inner) {
    std::vector<Point> v;
    for (int i = 0; i < 2 * n; ++i) {
      // Points alternate between the two radii, starting straight up because y grows downward. For
      // n = 5 they are 36 degrees apart: the first is (0, -60), the next lies 26 from the centre
      // at -54 degrees.
      double a = i * std::numbers::pi / n - std::numbers::pi / 2, r = i % 2 ? inner : outer;
      v.push_back({std::cos(a) * r, std::sin(a) * r});
    }
    return v;
  }

  void spin(const Ref<Polygon>& star) {
    // Back to 0 first, which looks the same as 360; without it the tween would have no distance to
    // cover and the star would stand still.
    star->rotation = 0;
    tweens.to(star, {.rotation = 360}, {.time = 4000, .onComplete = [this, star] { spin(star); }});
  }

  void bounce(const Ref<Sprite>& orb, int i) {
    // With H = 480, orb 0 rises to 150 and orb 3 to 90, while all fall to 280. The delay applies
    // again in every round, so rounds last 1200 to 1560 ms and the orbs drift out of step.
    double up = H / 2 - 90 - 20 * i, down = H / 2 + 40;
    tweens.to(orb, {.y = up, .xScale = 1.2, .yScale = 1.8},
              {.time = 500, .delay = 120.0 * i, .easing = easing::outQuad, .onComplete = [this, orb, i, down] {
                 tweens.to(orb, {.y = down, .xScale = 1.6, .yScale = 1.3},
                           {.time = 700, .easing = easing::outBounce, .onComplete = [this, orb, i] { bounce(orb, i); }});
               }});
  }

  bool onButton(DisplayObject& face, TouchEvent& e) {
    if (e.phase == TouchPhase::Began) {
      // Focus ties this touch to the face, so the release that restores the scale is delivered
      // even when the finger has slid off the button.
      stage().setFocus(&face, e.id);
      button_->xScale = button_->yScale = 0.92;
    } else if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) {
      stage().setFocus(nullptr, e.id);
      button_->xScale = button_->yScale = 1;
      // A tap counts only if the finger lifts over the face; sliding off or a cancelled touch just
      // restores the size.
      if (e.phase == TouchPhase::Ended && hits(face, e.x, e.y)) {
        ++taps_;
        counter_->setText("taps " + std::to_string(taps_));
        eng::events().emit("demoTap", {{"taps", taps_}});
        burst(e.x, e.y);
      }
    }
    return true;
  }

  void burst(double x, double y) {
    for (int k = 0; k < 10 && sheet_; ++k) {
      auto spark = Sprite::create(sheet_);
      spark->x = x;
      spark->y = y;
      spark->fill = Color::rgb255(255, int(eng::random().range(120, 255)), 60);
      spark->blendMode = Blend::Additive;
      view()->insert(spark);
      // Ten sparks leave 36 degrees apart and travel 70 units while fading; spark 0 goes right, to
      // (x + 70, y).
      double a = k * 2 * std::numbers::pi / 10;
      // The callback holds the spark and takes it out of the view at the end, so repeated taps do
      // not pile up invisible sprites.
      tweens.to(spark, {.x = x + std::cos(a) * 70, .y = y + std::sin(a) * 70, .alpha = 0},
                {.time = 450, .easing = easing::outCubic, .onComplete = [spark] { spark->removeSelf(); }});
    }
  }

  // Placeholders until create() stores the real content size, which the layout and bounce() then
  // use.
  double W = 320, H = 480;
  int taps_ = 0;
  Ref<ImageSheet> sheet_;
  Ref<Group> button_;
  Ref<Text> counter_;
};

}  // namespace

void start() {
  // The scene must be defined before gotoScene can find it by name.
  scenes().define("demo", [] { return std::make_unique<DemoScene>(); });
  scenes().gotoScene("demo", {.effect = "fade", .time = 200});
}

}  // namespace demo
