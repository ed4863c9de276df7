/*
 * Draws strings through SDL_ttf, measuring them when they change and rasterising them when they
 * are drawn. Creation and the setters call measure, which derives width and height in content
 * units and marks the texture stale; render rebuilds the texture when the text, pixel size,
 * renderer or renderer generation differs and draws it as a tinted quad. Texts share a font cache,
 * and clearing it raises a generation number that makes the next measure fetch its font again.
 */
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <deque>
#include <map>

#include <SDL.h>
#include <SDL_ttf.h>
#include <nlohmann/json.hpp>

#include "Display.h"
#include "EventLog.h"
#include "Render.h"

namespace eng {

namespace {
// Opened fonts by file and pixel size; files by the font name asked for (looked up once, so
// rasterising a changed score touches neither the file system nor the heap).
struct FontFile {
  std::string name, file;
  std::vector<TTF_Font*> bySize;  // by pixel size (1 to 1024), grown once
};
// A deque keeps references to its elements valid while others are added at the end, which callers
// holding a FontFile rely on.
std::deque<FontFile>& fonts() {
  static std::deque<FontFile> f;
  return f;
}
FontFile& fontFileFor(const std::string& name) {
  for (auto& f : fonts())
    if (f.name == name) return f;
  // A name that resolves to no file is stored with an empty path, so the search is not repeated
  // until the cache is cleared.
  fonts().push_back({name, Text::fontFile(name), {}});
  return fonts().back();
}
bool g_warned = false;
unsigned g_fontGeneration = 1;  // bumped when the font cache is cleared

TTF_Font* openFont(const std::string& name, int px) {
  FontFile& ff = fontFileFor(name);
  const std::string& file = ff.file;
  if (file.empty()) {
    if (!g_warned) console("text: no font found for \"" + name + "\"; texts are not drawn");
    g_warned = true;
    return nullptr;
  }
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  px = std::clamp(px, 1, 1024);
  // 1025 slots let the pixel sizes 1 to 1024 serve as indexes directly; slot 0 stays unused.
  if (ff.bySize.empty()) ff.bySize.assign(1025, nullptr);
  if (TTF_Font* open = ff.bySize[size_t(px)]) return open;
  TTF_Font* font = TTF_OpenFont(file.c_str(), px);
  if (!font && !g_warned) {
    console("text: cannot open font \"" + file + "\"");
    g_warned = true;
  }
  ff.bySize[size_t(px)] = font;
  return font;
}

}  // namespace

std::string Text::fontFile(const std::string& name) {
  namespace fs = std::filesystem;
  // With an error code, a path that cannot be examined counts as no file instead of throwing.
  std::error_code ec;
  std::vector<std::string> tries;
  if (name == "ArcadeClassic" || name.empty()) tries.push_back(paths().resource("fonts/ArcadeClassic.ttf"));
  else {
    tries.push_back(paths().resource(name));
    tries.push_back(paths().resource("fonts/" + name + ".ttf"));
    tries.push_back(name);
  }
  for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                        "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf"})
    tries.push_back(f);
  for (auto& t : tries)
    if (fs::is_regular_file(t, ec)) return t;
  return "";
}

void Text::clearFontCache() {
  for (auto& ff : fonts())
    for (TTF_Font* f : ff.bySize)
      if (f) TTF_CloseFont(f);
  fonts().clear();
  g_warned = false;
  // Texts keep raw pointers to the fonts just closed; the new number tells measure not to use
  // them.
  ++g_fontGeneration;
}

Ref<Text> Text::create(std::string text, double x, double y, std::string font, double size) {
  auto t = std::make_shared<Text>();
  t->x = x;
  t->y = y;
  t->text_ = std::move(text);
  t->font_ = std::move(font);
  t->size_ = size;
  t->measure();
  return t;
}

Text::~Text() {
  // SDL frees a renderer's textures along with it, so a texture from another generation must not
  // be destroyed here.
  if (tex_ && texGen_ == rendererGeneration()) SDL_DestroyTexture(tex_);
}

void Text::setText(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  measure();
}
void Text::setFont(std::string f) {
  if (f == font_) return;
  font_ = std::move(f);
  // The pixel size may be unchanged, and measure does not compare names, so without this it would
  // keep the old font.
  measureFont_ = nullptr;
  measure();
}
void Text::setSize(double s) {
  if (s == size_) return;
  size_ = s;
  measure();
}

void Text::measure() {
  dirty_ = true;
  double ppu = std::max(1.0, display().pixelsPerUnit);
  int px = int(std::ceil(size_ * ppu));
  if (!measureFont_ || measurePx_ != px || measureGen_ != g_fontGeneration) {
    measureFont_ = openFont(font_, px);
    measurePx_ = px;
    measureGen_ = g_fontGeneration;
  }
  TTF_Font* f = measureFont_;
  if (!f) {
    width = height = 0;
    return;
  }
  // Line by line; a single line (the usual case) is measured in place.
  static std::string line;
  int maxW = 0, n = 0;
  size_t from = 0;
  for (;;) {
    size_t nl = text_.find('\n', from);
    // "a\n" therefore counts as one line and "a\n\n" as two, while an empty text still gets the
    // height of one line.
    if (nl == std::string::npos && from == text_.size() && n > 0) break;  // a trailing newline
    int w = 0, h = 0;
    if (nl == std::string::npos && from == 0) {
      if (!text_.empty()) TTF_SizeUTF8(f, text_.c_str(), &w, &h);
    } else {
      line.assign(text_, from, nl == std::string::npos ? std::string::npos : nl - from);
      if (!line.empty()) TTF_SizeUTF8(f, line.c_str(), &w, &h);
    }
    maxW = std::max(maxW, w);
    ++n;
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  // The line skip separates neighbouring lines and the last adds its own height: three lines with
  // skip 20 and height 18 make 58 pixels.
  int lineH = n > 1 ? TTF_FontLineSkip(f) * (n - 1) + TTF_FontHeight(f) : TTF_FontHeight(f);
  // px was rounded up, so the real ratio of pixels to units is used: size 10 at 1.25 pixels per
  // unit gives px 13 and ratio 1.3, and 65 measured pixels become 50 units.
  width = maxW / (px / size_);
  height = lineH / (px / size_);
}

void Text::dump(nlohmann::json& out) const {
  DisplayObject::dump(out);
  out["text"] = text_;
  out["font"] = font_;
  out["size"] = size_;
  out["width"] = width;
  out["height"] = height;
}

void Text::render(RenderContext& rc, const Affine& pw, double pa) const {
  if (!isVisible || alpha <= 0 || text_.empty() || width <= 0) return;
  Affine w = pw * localTransform();
  // The root of the determinant is the mean linear scale and ignores rotation: scales of 2 and 8
  // give 4.
  double scale = rc.pixelScale * std::sqrt(std::fabs(w.determinant()));
  // Beyond 512 pixels the texture is stretched, as the quad below keeps its size in units.
  int px = std::clamp(int(std::lround(size_ * scale)), 1, 512);
  if (!tex_ || texOwner_ != rc.renderer || texGen_ != rendererGeneration() || texPx_ != px || dirty_) {
    if (tex_ && texGen_ == rendererGeneration()) SDL_DestroyTexture(tex_);
    tex_ = nullptr;
    TTF_Font* f = openFont(font_, px);
    if (!f) return;
    // The glyphs are rasterised in white so that the quad's colour tints them; a new fill or alpha
    // needs no new texture.
    SDL_Surface* s = text_.find('\n') == std::string::npos
                         ? TTF_RenderUTF8_Blended(f, text_.c_str(), SDL_Color{255, 255, 255, 255})
                         : TTF_RenderUTF8_Blended_Wrapped(f, text_.c_str(), SDL_Color{255, 255, 255, 255}, 0);
    if (!s) return;
    tex_ = SDL_CreateTextureFromSurface(rc.renderer, s);
    SDL_FreeSurface(s);
    if (tex_) SDL_SetTextureScaleMode(tex_, SDL_ScaleModeLinear);
    texOwner_ = rc.renderer;
    texGen_ = rendererGeneration();
    texPx_ = px;
    dirty_ = false;
  }
  if (!tex_) return;
  Color c = fill;
  c.a = float(c.a * pa * alpha);
  double x0 = -anchorX * width, y0 = -anchorY * height;
  rc.quad(tex_, w, x0, y0, x0 + width, y0 + height, 0, 0, 1, 1, c, blendMode);
}

}  // namespace eng
