#pragma once
// Drawing. One code path for both backends: a window (accelerated renderer) and headless
// (SDL's software renderer on a surface). Everything is drawn as triangles through
// SDL_RenderGeometry with the object's full affine transform, per-vertex tint and alpha.
#include <string>
#include <vector>

#include "Geometry.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
struct SDL_Surface;

namespace eng {

class Group;

class RenderContext {
 public:
  SDL_Renderer* renderer = nullptr;
  Affine base;              // content units -> output pixels
  double pixelScale = 1;    // output pixels per content unit
  // The content rectangle that can show; objects whose drawn bounds cover none of it are not
  // drawn. Empty: draw everything.
  Bounds visible;

  // Triangles in content coordinates (already transformed by the caller's world transform).
  // uv in 0..1 texture space; texture may be null for flat colour.
  struct Vertex { Point p; Color c; double u = 0, v = 0; };
  void triangles(SDL_Texture* tex, const std::vector<Vertex>& verts, Blend blend);
  // A textured quad: the local rectangle (x0, y0)-(x1, y1) under `world`, showing the texture
  // rectangle (u0, v0)-(u1, v1).
  void quad(SDL_Texture* tex, const Affine& world, double x0, double y0, double x1, double y1,
            double u0, double v0, double u1, double v1, Color c, Blend blend);
  // A filled convex or concave simple polygon (ear-clipped) in local coordinates.
  void polygon(const Affine& world, const std::vector<Point>& pts, Color c, Blend blend);
  // A closed outline of the given width in local units, centred on the edges.
  void stroke(const Affine& world, const std::vector<Point>& pts, double width, Color c, Blend blend);
};

// Benchmarks: every batch of triangles handed to SDL, as SDL receives it (nullptr: none).
using GeometryObserver = void (*)(void* ctx, SDL_Texture* tex, const void* sdlVertices, int count, int sdlBlendMode);
void setGeometryObserver(GeometryObserver fn, void* ctx);

// Called on entering and leaving each hand-over of triangles to SDL (null: nothing). The
// allocation tests leave out what the backend does inside it: SDL's software renderer
// (headless) makes scratch surfaces per triangle; everything the engine does is counted.
void setBackendDrawHooks(void (*enter)(), void (*leave)());

// Textures made since the start (every SDL texture the engine creates counts here), so a
// benchmark can tell the frames that upload something new.
unsigned long texturesCreated();
void countTextureCreated();

// Bumped whenever a renderer closes: textures made for an older renderer are gone with it.
unsigned rendererGeneration();

// The drawing surface: a window or an offscreen surface.
class Renderer {
 public:
  ~Renderer();
  // Headless: a software renderer on a surface of the given pixel size.
  bool openHeadless(int w, int h);
  // A resizable, high-DPI aware window of the given logical size, vsync on.
  bool openWindow(const std::string& title, int w, int h);
  void close();
  bool isOpen() const { return renderer_ != nullptr; }

  // Clear (letterbox bars black), draw the tree, and show it (window) or keep it (headless).
  void draw(const Group& root);
  // Write the last drawn picture as PNG (headless; for a window reads back the pixels).
  bool screenshot(const std::string& file);
  // A window: the next picture it presents goes to this PNG too, read back just before it is
  // shown (what a window has presented cannot be read back reliably). A developer's look at
  // the very first picture of a launch.
  void captureNextPresent(const std::string& file) { captureFile_ = file; }
  // Re-read the drawable size after a window resize and refit the letterbox.
  void refreshOutputSize();

  SDL_Renderer* sdl() const { return renderer_; }
  SDL_Window* window() const { return window_; }
  Color clearColor{0, 0, 0, 1};

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  std::string captureFile_;
};
// The app's renderer.
Renderer& renderer();

}  // namespace eng
