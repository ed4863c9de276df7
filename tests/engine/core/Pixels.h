#pragma once
// Small PNG helpers for tests: write a solid or two-tone image, read back a pixel.
#include <filesystem>
#include <string>

#include <SDL.h>
#include <SDL_image.h>

#include "engine/Geometry.h"

namespace coretest {

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

// An image of w x h pixels, the left `split` columns in `left`, the rest in `right`.
inline void writePng(const std::filesystem::path& file, int w, int h, Rgba left, Rgba right = {}, int split = -1) {
  std::filesystem::create_directories(file.parent_path());
  if (split < 0) split = w;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  auto* px = static_cast<Uint32*>(s->pixels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgba c = x < split ? left : right;
      px[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, Uint8(c.r), Uint8(c.g), Uint8(c.b), Uint8(c.a));
    }
  IMG_SavePNG(s, file.string().c_str());
  SDL_FreeSurface(s);
}

inline Rgba pixelAt(const std::string& png, int x, int y) {
  SDL_Surface* raw = IMG_Load(png.c_str());
  if (!raw) return {-1, -1, -1, -1};
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  Uint32 p = static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
  Uint8 r, g, b, a;
  SDL_GetRGBA(p, s->format, &r, &g, &b, &a);
  SDL_FreeSurface(s);
  return {r, g, b, a};
}

inline bool near(Rgba p, Rgba q, int tol = 8) {
  return std::abs(p.r - q.r) <= tol && std::abs(p.g - q.g) <= tol && std::abs(p.b - q.b) <= tol;
}

}  // namespace coretest
