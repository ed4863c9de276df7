// Access to the generated resource tree for the content checks.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace tree {

inline std::string path(const std::string& rel) { return std::string(BRAWLORIX_RESOURCES_DIR) + "/" + rel; }

/// "" for the base file, "@2x" and "@4x" for the others.
inline std::string suffix(int scale) { return scale == 1 ? "" : "@" + std::to_string(scale) + "x"; }

inline nlohmann::json json(const std::string& rel) {
  std::ifstream in(path(rel));
  if (!in) throw std::runtime_error("missing " + rel);
  return nlohmann::json::parse(in);
}

inline std::string bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

/// A PNG of the tree as straight (unpremultiplied) RGBA bytes, or null.
inline Surface image(const std::string& rel) {
  SDL_Surface* raw = IMG_Load(path(rel).c_str());
  if (!raw) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  return Surface(rgba);
}

struct Rgba {
  std::uint8_t r, g, b, a;
};
inline Rgba pixel(const SDL_Surface* s, int x, int y) {
  const auto* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace tree
