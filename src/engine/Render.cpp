#include "Render.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <SDL_image.h>

#include "DisplayObject.h"
#include "Display.h"
#include "EventLog.h"
#include "Image.h"

namespace eng {

static SDL_Color toSdl(Color c) {
  // Clamping comes first so that an out-of-range channel cannot wrap around in the byte. 0.5 gives
  // 127.5, which rounds to 128.
  auto ch = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

namespace {
// Scratch room reused by every drawing call: a drawn frame allocates nothing once it has grown.
std::vector<SDL_Vertex>& sdlScratch() {
  static std::vector<SDL_Vertex> v;
  return v;
}
std::vector<RenderContext::Vertex>& trisScratch() {
  static std::vector<RenderContext::Vertex> v;
  return v;
}
std::vector<size_t>& indexScratch() {
  static std::vector<size_t> v;
  return v;
}
GeometryObserver g_observer = nullptr;
void* g_observerCtx = nullptr;
void (*g_backendEnter)() = nullptr;
void (*g_backendLeave)() = nullptr;

void submit(SDL_Renderer* r, SDL_Texture* tex, const SDL_Vertex* v, int n, Blend blend) {
  SDL_BlendMode mode = blend == Blend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
#ifdef __EMSCRIPTEN__
  // An opaque picture at full opacity covers what is behind it: no blending (the browser may
  // draw the canvas on the CPU, where blending reads every pixel behind it).
  if (mode == SDL_BLENDMODE_BLEND && isOpaqueTexture(tex) &&
      std::all_of(v, v + n, [](const SDL_Vertex& x) { return x.color.a == 255; }))
    mode = SDL_BLENDMODE_NONE;
#endif
  if (g_observer) g_observer(g_observerCtx, tex, v, n, int(mode));
  if (tex) SDL_SetTextureBlendMode(tex, mode);
  else SDL_SetRenderDrawBlendMode(r, mode);
  if (g_backendEnter) g_backendEnter();
  SDL_RenderGeometry(r, tex, v, n, nullptr, 0);
  if (g_backendLeave) g_backendLeave();
}
}  // namespace

void setBackendDrawHooks(void (*enter)(), void (*leave)()) {
  g_backendEnter = enter;
  g_backendLeave = leave;
}

void setGeometryObserver(GeometryObserver fn, void* ctx) {
  g_observer = fn;
  g_observerCtx = ctx;
}

void RenderContext::triangles(SDL_Texture* tex, const std::vector<Vertex>& verts, Blend blend) {
  if (!renderer || verts.size() < 3) return;
  auto& out = sdlScratch();
  out.clear();
  for (auto& v : verts) {
    // Only the base transform is applied here, since the vertices already carry their world
    // transform. quad starts from local corners and therefore applies both.
    Point p = base.apply(v.p);
    out.push_back({{float(p.x), float(p.y)}, toSdl(v.c), {float(v.u), float(v.v)}});
  }
  submit(renderer, tex, out.data(), int(out.size()), blend);
}

void RenderContext::quad(SDL_Texture* tex, const Affine& w, double x0, double y0, double x1, double y1,
                         double u0, double v0, double u1, double v1, Color c, Blend blend) {
  if (!renderer) return;
  SDL_Color col = toSdl(c);
  auto at = [&](double x, double y, double u, double v) {
    Point p = base.apply(w.apply({x, y}));
    return SDL_Vertex{{float(p.x), float(p.y)}, col, {float(u), float(v)}};
  };
  SDL_Vertex a = at(x0, y0, u0, v0), b = at(x1, y0, u1, v0), cc = at(x1, y1, u1, v1), d = at(x0, y1, u0, v1);
  // Two triangles sharing the diagonal from a to cc.
  const SDL_Vertex out[6] = {a, b, cc, a, cc, d};
  submit(renderer, tex, out, 6, blend);
}

// Ear clipping for a simple polygon.
void RenderContext::polygon(const Affine& w, const std::vector<Point>& pts, Color c, Blend blend) {
  size_t n = pts.size();
  if (n < 3) return;
  // Sums to twice the signed area. The square (0,0), (1,0), (1,1), (0,1) gives 2; the same corners
  // in reverse order give -2.
  double area = 0;
  for (size_t i = 0; i < n; ++i) {
    const Point &p = pts[i], &q = pts[(i + 1) % n];
    area += p.x * q.y - q.x * p.y;
  }
  auto& idx = indexScratch();
  idx.resize(n);
  // A negative area means the opposite winding, so the order is reversed. After this a convex
  // corner has a positive cross product, which the ear test relies on.
  for (size_t i = 0; i < n; ++i) idx[i] = area >= 0 ? i : n - 1 - i;
  auto cross = [](Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
  auto inside = [&](Point p, Point a, Point b, Point c) {
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
  };
  auto& tris = trisScratch();
  tris.clear();
  size_t guard = 0;
  // Each round cuts off one corner or ends the loop. A convex polygon of 5 points loses two ears
  // here, and the 3 indices left become the third triangle below.
  while (idx.size() > 3 && guard++ < 10 * n) {
    bool clipped = false;
    for (size_t i = 0; i < idx.size(); ++i) {
      size_t ia = idx[(i + idx.size() - 1) % idx.size()], ib = idx[i], ic = idx[(i + 1) % idx.size()];
      Point a = pts[ia], b = pts[ib], cpt = pts[ic];
      // A reflex or straight corner cannot be an ear.
      if (cross(a, b, cpt) <= 0) continue;
      // An ear must hold none of the other remaining points; a point exactly on its edge counts as
      // inside.
      bool ear = true;
      for (size_t j : idx)
        if (j != ia && j != ib && j != ic && inside(pts[j], a, b, cpt)) { ear = false; break; }
      if (!ear) continue;
      tris.push_back({w.apply(a), c});
      tris.push_back({w.apply(b), c});
      tris.push_back({w.apply(cpt), c});
      // Removing b makes a and c neighbours, which can turn them into ears, so the search starts
      // again from the first index.
      idx.erase(idx.begin() + long(i));
      clipped = true;
      break;
    }
    if (!clipped) break;  // degenerate: draw the rest as a fan
  }
  for (size_t i = 1; i + 1 < idx.size(); ++i) {
    tris.push_back({w.apply(pts[idx[0]]), c});
    tris.push_back({w.apply(pts[idx[i]]), c});
    tris.push_back({w.apply(pts[idx[i + 1]]), c});
  }
  triangles(nullptr, tris, blend);
}

void RenderContext::stroke(const Affine& w, const std::vector<Point>& pts, double width, Color c, Blend blend) {
  size_t n = pts.size();
  if (n < 2 || width <= 0) return;
  auto& tris = trisScratch();
  tris.clear();
  // Each edge becomes its own rectangle, widened by h to both sides and lengthened by h at both
  // ends so that neighbours overlap at the corners. With width 4, the edge (0,0)-(10,0) covers x
  // from -2 to 12 and y from -2 to 2.
  double h = width / 2;
  for (size_t i = 0; i < n; ++i) {
    Point a = pts[i], b = pts[(i + 1) % n];
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // Repeated points give an edge without a direction, and the divisions below would be by zero.
    if (len == 0) continue;
    double nx = -dy / len * h, ny = dx / len * h, ex = dx / len * h, ey = dy / len * h;
    Point p0{a.x - ex + nx, a.y - ey + ny}, p1{b.x + ex + nx, b.y + ey + ny};
    Point p2{b.x + ex - nx, b.y + ey - ny}, p3{a.x - ex - nx, a.y - ey - ny};
    for (Point p : {p0, p1, p2, p0, p2, p3}) tris.push_back({w.apply(p), c});
  }
  triangles(nullptr, tris, blend);
}

// ---------------------------------------------------------------------------------------

static unsigned g_generation = 1;
unsigned rendererGeneration() { return g_generation; }

namespace {
unsigned long g_texturesCreated = 0;
}
unsigned long texturesCreated() { return g_texturesCreated; }
void countTextureCreated() { ++g_texturesCreated; }

Renderer::~Renderer() { close(); }

bool Renderer::openHeadless(int w, int h) {
  close();
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);  // opaque, like a screen
  if (!surface_) return false;
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) {
    console(std::string("renderer: ") + SDL_GetError());
    return false;
  }
  display().setOutput(w, h);
  return true;
}

bool Renderer::openWindow(const std::string& title, int w, int h) {
  close();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
#ifdef __EMSCRIPTEN__
  // In the page the canvas's backing store is exactly w x h: the page sizes it (and its box on
  // screen) for the pictures' density, and resizes it through web::resizeCanvas.
  // Made for OpenGL at once: the renderer would otherwise make the window (and its canvas's
  // drawing buffer) a second time.
  const Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL;
  // The renderer draws in painter's order: a depth buffer would only cost the page memory and
  // bandwidth every frame.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
#else
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#endif
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) {
    console(std::string("window: ") + SDL_GetError());
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    console(std::string("renderer: ") + SDL_GetError());
    return false;
  }
  refreshOutputSize();
  return true;
}

void Renderer::refreshOutputSize() {
  int w = 0, h = 0;
  if (renderer_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 && h > 0) display().setOutput(w, h);
}

void Renderer::close() {
  // Counts only when a renderer really existed. Destroying it also frees its textures, and a
  // changed number tells holders of old pointers not to use them.
  if (renderer_) ++g_generation;
  // The renderer goes before the window or surface it draws on. Clearing the pointers afterwards
  // makes a second close, such as the destructor's, do nothing.
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (surface_) SDL_FreeSurface(surface_);
  renderer_ = nullptr;
  window_ = nullptr;
  surface_ = nullptr;
}

void Renderer::draw(const Group& root) {
  if (!renderer_) return;
  const DisplayConfig& d = display();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  RenderContext rc;
  rc.renderer = renderer_;
  rc.base = d.contentToOutput();
  rc.pixelScale = d.scale;
  // What an object draws past its bounds (a stroke) is in its drawn bounds.
  rc.visible.add(Point{0, 0});
  rc.visible.add(Point{double(d.content.width), double(d.content.height)});
  SDL_Rect clip{int(std::floor(d.offsetX)), int(std::floor(d.offsetY)), int(std::ceil(d.content.width * d.scale)),
                int(std::ceil(d.content.height * d.scale))};
  SDL_RenderSetClipRect(renderer_, &clip);
  SDL_Color cc = toSdl(clearColor);
  Texture::makeWarmed(renderer_);
  // Textures shown for the first time are decoded in parallel: the first pass starts every
  // decoding it meets, then each is made as its pixels come in, and the frame is drawn again.
  for (int pass = 0; pass < 2; ++pass) {
    DecodeMisses misses;
#ifdef __EMSCRIPTEN__
    // An opaque fill needs no blending: in the page that spares a read of every pixel behind
    // it (the browser may draw the canvas on the CPU).
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
#endif
    SDL_SetRenderDrawColor(renderer_, cc.r, cc.g, cc.b, 255);
    SDL_RenderFillRect(renderer_, &clip);
    root.render(rc, Affine{}, 1.0);
    if (pass == 1 || misses.count() == 0) break;
    misses.uploadAll(renderer_);
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (!window_) return;
  if (!captureFile_.empty()) {
    std::string file = std::move(captureFile_);
    captureFile_.clear();
    if (!screenshot(file)) console("screenshot: cannot write " + file);
  }
  SDL_RenderPresent(renderer_);
}

bool Renderer::screenshot(const std::string& file) {
  if (!renderer_) return false;
  if (surface_) return IMG_SavePNG(surface_, file.c_str()) == 0;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  // The PNG is written only if the read-back worked, and the temporary surface is freed either
  // way.
  bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0 &&
            IMG_SavePNG(s, file.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace eng
