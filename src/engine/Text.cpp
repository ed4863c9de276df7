#include "Text.h"

#include "Pool.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <deque>
#include <map>
#include <memory>

#include <SDL.h>
#include <SDL_ttf.h>
#include <nlohmann/json.hpp>

#include "Display.h"
#include "EventLog.h"
#include "Render.h"

namespace eng {

namespace {
// The printable ASCII glyphs of one font at one pixel size: their metrics (so a text is
// measured by arithmetic, with no shaping buffer made per call) and, once a text in them is
// drawn, their pictures packed into one texture, so a text of these glyphs is drawn quad by
// quad from it: a changed string costs no rendering and no new texture.
struct Glyphs {
  static constexpr int kFirst = 32, kLast = 126, kCount = kLast - kFirst + 1;
  bool measurable = false;  // the sums below match the font's own measure
  // Each glyph's metrics, read from the font the first time a text asks for the glyph (a size
  // that is only measured costs its texts' glyphs, not all of them).
  TTF_Font* font = nullptr;
  mutable bool known[kCount]{};
  mutable bool has[kCount]{};  // the font draws this glyph
  mutable int minX[kCount]{}, maxX[kCount]{}, advance[kCount]{};
  int height = 0;
  // The packed pictures (made at the first draw) and the texture made from them.
  bool packed = false;
  SDL_Surface* atlas = nullptr;
  SDL_Rect cell[kCount]{};
  SDL_Texture* tex = nullptr;
  SDL_Renderer* texOwner = nullptr;
  unsigned texGen = 0;

  void know(int i) const {
    if (known[i]) return;
    known[i] = true;
    const Uint32 c = Uint32(kFirst + i);
    int minY = 0, maxY = 0;
    has[i] = TTF_GlyphIsProvided32(font, c) && TTF_GlyphMetrics32(font, c, &minX[i], &maxX[i], &minY, &maxY, &advance[i]) == 0;
  }
  bool provides(std::string_view s) const {
    for (unsigned char c : s) {
      if (c < kFirst || c > kLast) return false;
      know(c - kFirst);
      if (!has[c - kFirst]) return false;
    }
    return true;
  }
  // Whether the sums and the packed pictures serve this line (its glyphs' metrics then known).
  bool covers(std::string_view s) const { return measurable && provides(s); }
  // The width of a single line, in pixels, as TTF_SizeUTF8 gives it: the pen's advance or the
  // rightmost ink, whichever is further, from the leftmost ink (or the pen's start).
  int width(std::string_view s) const {
    int pen = 0, lo = 0, hi = 0;
    for (unsigned char c : s) {
      int i = c - kFirst;
      lo = std::min(lo, pen + minX[i]);
      hi = std::max(hi, pen + maxX[i]);
      pen += advance[i];
    }
    return std::max(hi, pen) - lo;
  }
  int leftmost(std::string_view s) const {
    int pen = 0, lo = 0;
    for (unsigned char c : s) {
      lo = std::min(lo, pen + minX[c - kFirst]);
      pen += advance[c - kFirst];
    }
    return lo;
  }
  ~Glyphs() {
    if (atlas) SDL_FreeSurface(atlas);
    if (tex && texGen == rendererGeneration()) SDL_DestroyTexture(tex);
  }
};

void readMetrics(TTF_Font* f, Glyphs& g) {
  g.font = f;
  g.height = TTF_FontHeight(f);
#ifndef __EMSCRIPTEN__
  // Natively every glyph's metrics at once, when the size opens: a text that shows a glyph
  // for the first time later (a new card's words) then reads and allocates nothing. The page
  // reads them as its texts ask, for a sooner title.
  for (int i = 0; i < Glyphs::kCount; ++i) g.know(i);
#endif
  g.measurable = true;
  // The sums hold for fonts without kerning or shaping of these glyphs; a font where they do
  // not is measured and drawn by the library, string by string.
  for (const char* probe : {"0123456789", "Best scores", "AVAWTo", "fi ffl", "ij.,;:!", "W.i"}) {
    int w = 0, h = 0;
    if (!g.provides(probe)) continue;
    if (TTF_SizeUTF8(f, probe, &w, &h) != 0 || w != g.width(probe)) {
      g.measurable = false;
      return;
    }
  }
}

// Each glyph as the library draws it alone (its own pixels, the font's height), side by side
// with a clear gap so filtering never reaches a neighbour.
void pack(TTF_Font* f, Glyphs& g) {
  g.packed = true;
  SDL_Surface* pics[Glyphs::kCount]{};
  int rowW = 0, x = 0, y = 0, maxW = 1;
  const int gap = 2, limit = 2048;
  for (int i = 0; i < Glyphs::kCount; ++i) {
    g.know(i);
    if (Glyphs::kFirst + i == ' ' || !g.has[i]) continue;
    pics[i] = TTF_RenderGlyph32_Blended(f, Uint32(Glyphs::kFirst + i), SDL_Color{255, 255, 255, 255});
    if (!pics[i]) continue;
    if (x + pics[i]->w + gap > limit && x > 0) {
      x = 0;
      y += g.height + gap;
    }
    g.cell[i] = {x + gap, y + gap, pics[i]->w, pics[i]->h};
    x += pics[i]->w + gap;
    rowW = std::max(rowW, x);
    maxW = std::max(maxW, rowW + gap);
  }
  int h = y + g.height + 2 * gap;
  g.atlas = SDL_CreateRGBSurfaceWithFormat(0, maxW, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (g.atlas) SDL_FillRect(g.atlas, nullptr, 0);
  for (int i = 0; i < Glyphs::kCount; ++i) {
    if (!pics[i]) continue;
    if (g.atlas) {
      SDL_SetSurfaceBlendMode(pics[i], SDL_BLENDMODE_NONE);
      SDL_Rect to = g.cell[i];
      SDL_BlitSurface(pics[i], nullptr, g.atlas, &to);
    }
    SDL_FreeSurface(pics[i]);
  }
}

// Opened fonts by file and pixel size; files by the font name asked for (looked up once, so
// measuring or drawing a changed score touches neither the file system nor the heap).
struct FontFile {
  std::string name, file;
  std::string bytes;  // the file, read once: every size opens from memory
  std::vector<TTF_Font*> bySize;  // by pixel size (1 to 1024), grown once
  std::vector<std::unique_ptr<Glyphs>> glyphs;  // beside them, made at a size's first use
};
std::deque<FontFile>& fonts() {
  static std::deque<FontFile> f;
  return f;
}
FontFile& fontFileFor(const std::string& name) {
  for (auto& f : fonts())
    if (f.name == name) return f;
  fonts().push_back({name, Text::fontFile(name), {}, {}, {}});
  return fonts().back();
}
bool g_warned = false;
unsigned g_fontGeneration = 1;  // bumped when the font cache is cleared

TTF_Font* openFont(const std::string& name, int px, Glyphs** glyphs = nullptr) {
  if (glyphs) *glyphs = nullptr;
  FontFile& ff = fontFileFor(name);
  const std::string& file = ff.file;
  if (file.empty()) {
    if (!g_warned) console("text: no font found for \"" + name + "\"; texts are not drawn");
    g_warned = true;
    return nullptr;
  }
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  px = std::clamp(px, 1, 1024);
  if (ff.bySize.empty()) {
    ff.bySize.assign(1025, nullptr);
    ff.glyphs.resize(1025);
  }
  TTF_Font* font = ff.bySize[size_t(px)];
  if (!font) {
    if (ff.bytes.empty()) {
      size_t size = 0;
      if (void* data = SDL_LoadFile(file.c_str(), &size)) {
        ff.bytes.assign(static_cast<const char*>(data), size);
        SDL_free(data);
      }
    }
    SDL_RWops* rw = ff.bytes.empty() ? nullptr : SDL_RWFromConstMem(ff.bytes.data(), int(ff.bytes.size()));
    font = rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
    if (!font && !g_warned) {
      console("text: cannot open font \"" + file + "\"");
      g_warned = true;
    }
    ff.bySize[size_t(px)] = font;
#ifdef __EMSCRIPTEN__
    // The font's glyphs are pixel squares that need no fitting to the grid; the page draws them
    // unhinted, which spares each size the hinter's study of the whole face before its title.
    if (font) TTF_SetFontHinting(font, TTF_HINTING_NONE);
#endif
    if (font) {
      ff.glyphs[size_t(px)] = std::make_unique<Glyphs>();
      readMetrics(font, *ff.glyphs[size_t(px)]);
    }
  }
  if (glyphs && font) *glyphs = ff.glyphs[size_t(px)].get();
  return font;
}

// The pixel size a text is drawn at: its size at the screen's density, stepped by powers of
// two of the scale it is drawn at. Scaling within a step (a pulse from 1 to 1.2, a shrink to
// 0.8) draws the same pictures, only larger or smaller.
int drawnPixelSize(double size, double pixelScale, double scale) {
  double base = std::max(1.0, size * pixelScale);
  double r = scale / std::max(1e-9, pixelScale);  // the text's own scale in the tree
  int step = r > 0 ? int(std::ceil(std::log2(r / 1.25))) : 0;
  step = std::clamp(step, -3, 3);
  return std::clamp(int(std::lround(base * std::ldexp(1.0, step))), 1, 512);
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
  for (auto& ff : fonts()) {
    ff.glyphs.clear();
    for (TTF_Font* f : ff.bySize)
      if (f) TTF_CloseFont(f);
  }
  fonts().clear();
  g_warned = false;
  ++g_fontGeneration;
}

Ref<Text> Text::create(std::string_view text, double x, double y, std::string_view font, double size) {
  auto t = Recycler<Text, ObjectStorage>::make();
  t->x = x;
  t->y = y;
  t->text_.assign(text);
  t->font_.assign(font);
  t->size_ = size;
  t->measure();
  return t;
}

void Text::leaveStorage(ObjectStorage& s) {
  DisplayObject::leaveStorage(s);
  s.text = std::move(text_);
  s.font = std::move(font_);
}
void Text::reserveRoom() {
  DisplayObject::reserveRoom();
  text_.reserve(48);
}
void Text::takeStorage(ObjectStorage& s) {
  DisplayObject::takeStorage(s);
  s.text.clear();
  s.font.clear();
  if (s.text.capacity() > text_.capacity()) text_ = std::move(s.text);
  if (s.font.capacity() > font_.capacity()) font_ = std::move(s.font);
}

Text::~Text() {
  // SDL frees a renderer's textures along with it, so a texture from another generation must not
  // be destroyed here.
  if (tex_ && texGen_ == rendererGeneration()) SDL_DestroyTexture(tex_);
}

void Text::setText(std::string_view t) {
  if (t == text_) return;
  text_.assign(t);
  measure();
}
void Text::setFont(std::string_view f) {
  if (f == font_) return;
  font_.assign(f);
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
    Glyphs* g = nullptr;
    measureFont_ = openFont(font_, px, &g);
    measureGlyphs_ = g;
    measurePx_ = px;
    measureGen_ = g_fontGeneration;
  }
  TTF_Font* f = measureFont_;
  if (!f) {
    width = height = 0;
    return;
  }
  const Glyphs* g = static_cast<const Glyphs*>(measureGlyphs_);
  // Line by line, each by the glyphs' sums where they serve (no shaping, no heap), else by
  // the library.
  static std::string line;
  int maxW = 0, n = 0;
  size_t from = 0;
  std::string_view all(text_);
  for (;;) {
    size_t nl = all.find('\n', from);
    if (nl == std::string::npos && from == all.size() && n > 0) break;  // a trailing newline
    std::string_view part = all.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    int w = 0, h = 0;
    if (part.empty()) {
    } else if (g && g->covers(part)) {
      w = g->width(part);
    } else {
      line.assign(part);
      TTF_SizeUTF8(f, line.c_str(), &w, &h);
    }
    maxW = std::max(maxW, w);
    ++n;
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  int lineH = n > 1 ? TTF_FontLineSkip(f) * (n - 1) + TTF_FontHeight(f) : TTF_FontHeight(f);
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
  double scale = rc.pixelScale * std::sqrt(std::fabs(w.determinant()));
  int px = drawnPixelSize(size_, rc.pixelScale, scale);
  Color c = fill;
  c.a = float(c.a * pa * alpha);
  double x0 = -anchorX * width, y0 = -anchorY * height;

  // A line of the font's printable glyphs: quad by quad from the size's packed pictures.
  Glyphs* g = nullptr;
  TTF_Font* f = openFont(font_, px, &g);
  if (!f) return;
  if (g && text_.find('\n') == std::string::npos && g->covers(text_)) {
    if (!g->packed) pack(f, *g);
    if (!g->atlas) return;
    if (!g->tex || g->texOwner != rc.renderer || g->texGen != rendererGeneration()) {
      if (g->tex && g->texGen == rendererGeneration()) SDL_DestroyTexture(g->tex);
      g->tex = SDL_CreateTextureFromSurface(rc.renderer, g->atlas);
      if (g->tex) {
        countTextureCreated();
        SDL_SetTextureScaleMode(g->tex, SDL_ScaleModeLinear);
      }
      g->texOwner = rc.renderer;
      g->texGen = rendererGeneration();
    }
    int W = g->width(text_);
    if (!g->tex || W <= 0 || g->height <= 0) return;
    const double sx = width / W, sy = height / g->height;
    const double aw = g->atlas->w, ah = g->atlas->h;
    int pen = 0;
    const int lo = g->leftmost(text_);
    for (unsigned char ch : text_) {
      int i = ch - Glyphs::kFirst;
      const SDL_Rect& r = g->cell[i];
      if (r.w > 0 && r.h > 0) {
        double gx = pen + std::min(0, g->minX[i]) - lo;
        rc.quad(g->tex, w, x0 + gx * sx, y0, x0 + (gx + r.w) * sx, y0 + r.h * sy, r.x / aw, r.y / ah,
                (r.x + r.w) / aw, (r.y + r.h) / ah, c, blendMode);
      }
      pen += g->advance[i];
    }
    return;
  }

  // Anything else (several lines, other characters): the library draws the whole string,
  // again only when it changes or the drawn size passes a step.
  if (!tex_ || texOwner_ != rc.renderer || texGen_ != rendererGeneration() || texPx_ != px || dirty_) {
    if (tex_ && texGen_ == rendererGeneration()) SDL_DestroyTexture(tex_);
    tex_ = nullptr;
    SDL_Surface* s = text_.find('\n') == std::string::npos
                         ? TTF_RenderUTF8_Blended(f, text_.c_str(), SDL_Color{255, 255, 255, 255})
                         : TTF_RenderUTF8_Blended_Wrapped(f, text_.c_str(), SDL_Color{255, 255, 255, 255}, 0);
    if (!s) return;
    tex_ = SDL_CreateTextureFromSurface(rc.renderer, s);
    SDL_FreeSurface(s);
    if (tex_) {
      countTextureCreated();
      SDL_SetTextureScaleMode(tex_, SDL_ScaleModeLinear);
    }
    texOwner_ = rc.renderer;
    texGen_ = rendererGeneration();
    texPx_ = px;
    dirty_ = false;
  }
  if (!tex_) return;
  rc.quad(tex_, w, x0, y0, x0 + width, y0 + height, 0, 0, 1, 1, c, blendMode);
}

}  // namespace eng
