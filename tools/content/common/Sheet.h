// Packed image sheets for the content generator.
//
// A sheet is a fixed-size image holding named frames. Each frame is drawn by a
// callback in content units (base pixels) at any of the three pixel scales
// (1, 2, 4); the layout is decided once at base scale, so every rectangle of the
// @2x and @4x files is exactly 2x and 4x its base rectangle.
//
// Frames are numbered 1..n in ascending byte order of their names; writeSheet
// emits the three PNG files and the three descriptor JSON files.
#pragma once

#include <cairo.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace content {

/// Draws one frame. The context is already translated to the frame's top-left
/// corner, scaled so one unit is one base pixel, and clipped to the rectangle
/// (width x height units). `pixelScale` is 1, 2 or 4, for callbacks that want to
/// snap hairlines; most ignore it.
using DrawFn = std::function<void(cairo_t* cr, double pixelScale)>;

/// The untrimmed picture a stored rectangle came from, in base pixels.
/// `width`/`height` may be fractional: each resolution rounds them on its own.
struct Source {
  int x = 0;
  int y = 0;
  double width = 0;
  double height = 0;
};

struct Frame {
  std::string name;
  int width = 0;    ///< stored rectangle, base pixels
  int height = 0;
  std::optional<Source> source;  ///< absent: the rectangle is the whole picture
  DrawFn draw;
};

/// A frame of `pictureWidth` x `pictureHeight` content units (fractional allowed),
/// stored in the smallest whole rectangle that holds it, with source fields.
Frame makeFrame(std::string name, double pictureWidth, double pictureHeight, DrawFn draw);

struct Placement {
  int x = 0;
  int y = 0;
};

/// Deterministic shelf packer: places rectangles (w, h) into a sheet of
/// sheetWidth x sheetHeight, tallest first (ties by input order), left to right,
/// leaving `padding` pixels between neighbours (not at the sheet edge).
/// Returns nothing if they do not fit.
std::optional<std::vector<Placement>> shelfPack(const std::vector<std::pair<int, int>>& sizes,
                                                int sheetWidth, int sheetHeight, int padding);

struct Sheet {
  std::string name;   ///< e.g. "front1"
  int width = 0;      ///< content size, base pixels
  int height = 0;
  std::vector<Frame> frames;
  int padding = 1;
};

/// Frames of the sheet in number order (ascending byte order of names).
std::vector<const Frame*> numberedFrames(const Sheet& sheet);

/// Packs and writes a sheet: images at `imageBase` + ".png", "@2x.png", "@4x.png"
/// and descriptors at `descriptorBase` + ".json", "@2x.json", "@4x.json".
/// Creates missing directories. Throws std::runtime_error when the frames do not
/// fit, a name repeats, or a file cannot be written.
void writeSheet(const Sheet& sheet, const std::string& imageBase, const std::string& descriptorBase);

/// Renders a picture of width x height base pixels at `scale` and writes it as PNG.
void writePicture(const std::string& path, int width, int height, int scale, const DrawFn& draw);

/// Writes `text` to `path` (creating directories) only if the content differs,
/// so unchanged outputs keep their timestamps.
void writeFileIfChanged(const std::string& path, const std::string& text);

/// Writes a Cairo image surface as PNG (creating directories). Throws on failure.
void writePng(cairo_surface_t* surface, const std::string& path);

}  // namespace content
