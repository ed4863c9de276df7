/*
 * Turns a list of named frames into packed PNG sheets and JSON descriptors at three scales.
 * writeSheet sorts the frames by name, packs them once in base pixels, and then draws and
 * describes each scale from that one layout. The sorted frame list and the placement list run in
 * parallel, so index i must mean the same frame in both. Files go through helpers that create
 * directories and throw when writing fails.
 */
#include "Sheet.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>

namespace content {

namespace fs = std::filesystem;

Frame makeFrame(std::string name, double pictureWidth, double pictureHeight, DrawFn draw) {
  Frame f;
  f.name = std::move(name);
  // The small subtraction absorbs floating-point noise, so a width computed as 12.0000000001 stays
  // 12 while 12.3 still becomes 13. The result is at least 1.
  f.width = std::max(1, static_cast<int>(std::ceil(pictureWidth - 1e-9)));
  f.height = std::max(1, static_cast<int>(std::ceil(pictureHeight - 1e-9)));
  f.source = Source{0, 0, pictureWidth, pictureHeight};
  f.draw = std::move(draw);
  return f;
}

std::optional<std::vector<Placement>> shelfPack(const std::vector<std::pair<int, int>>& sizes,
                                                int sheetWidth, int sheetHeight, int padding) {
  std::vector<std::size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices instead of sizes, so each placement can be stored at its input position. The
  // stable sort keeps equal heights in input order, which makes the layout repeatable.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return sizes[a].second > sizes[b].second;
  });
  std::vector<Placement> out(sizes.size());
  int shelfY = 0, shelfHeight = 0, cursorX = 0;
  for (std::size_t i : order) {
    auto [w, h] = sizes[i];
    if (w > sheetWidth || h > sheetHeight) return std::nullopt;
    // cursorX already includes the padding after the previous frame, and no padding is needed at
    // the right edge. On a sheet 10 wide with padding 1, widths 5 and 4 share a shelf: 6 + 4 = 10.
    if (cursorX > 0 && cursorX + w > sheetWidth) {  // open a new shelf
      shelfY += shelfHeight + padding;
      cursorX = 0;
      shelfHeight = 0;
    }
    if (shelfY + h > sheetHeight) return std::nullopt;
    out[i] = {cursorX, shelfY};
    cursorX += w + padding;
    shelfHeight = std::max(shelfHeight, h);
  }
  return out;
}

// The pointers refer into sheet.frames, so the sheet must outlive them and its frame list must not
// change meanwhile.
std::vector<const Frame*> numberedFrames(const Sheet& sheet) {
  std::vector<const Frame*> frames;
  for (const auto& f : sheet.frames) frames.push_back(&f);
  std::sort(frames.begin(), frames.end(),
            [](const Frame* a, const Frame* b) { return a->name < b->name; });  // byte order
  return frames;
}

void writeFileIfChanged(const std::string& path, const std::string& text) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  {
    std::ifstream in(p, std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      if (ss.str() == text) return;
    }
  }
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writePng(cairo_surface_t* surface, const std::string& path) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  // Pending drawing has to reach the pixel buffer before it is read.
  cairo_surface_flush(surface);
  if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path);
}

static void drawFrameAt(cairo_t* cr, const Frame& f, int x, int y, int scale) {
  cairo_save(cr);
  cairo_translate(cr, x * scale, y * scale);
  cairo_scale(cr, scale, scale);
  // The clip keeps a callback from painting over neighbouring frames. Offsets are scaled by hand
  // because the translation comes before the scaling.
  cairo_rectangle(cr, 0, 0, f.width, f.height);
  cairo_clip(cr);
  if (f.draw) f.draw(cr, scale);
  cairo_restore(cr);
}

void writePicture(const std::string& path, int width, int height, int scale, const DrawFn& draw) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
  cairo_t* cr = cairo_create(surface);
  Frame whole{"", width, height, std::nullopt, draw};
  drawFrameAt(cr, whole, 0, 0, scale);
  cairo_destroy(cr);
  writePng(surface, path);
  cairo_surface_destroy(surface);
}

// Source size of a picture at one resolution: the picture's size at that scale,
// rounded on its own. An untrimmed picture never exceeds its rectangle and falls
// short of it only by rounding.
static int sourceSize(double units, int rectPx, int scale, bool trimmed) {
  int v = static_cast<int>(std::lround(units * scale));
  // For a width of 12.3 the rectangle is 13. At scale 4 that gives 49.2, rounded to 49, within the
  // allowed 49 to 52; at scale 1 it gives 12, within 12 to 13.
  if (!trimmed) v = std::clamp(v, std::max(1, rectPx - std::max(1, scale - 1)), rectPx);
  return std::max(1, v);
}

static std::string descriptorText(const Sheet& sheet, const std::vector<const Frame*>& frames,
                                  const std::vector<Placement>& at, int scale) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  nlohmann::ordered_json index = nlohmann::ordered_json::object();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = *frames[i];
    nlohmann::ordered_json r;
    r["x"] = at[i].x * scale;
    r["y"] = at[i].y * scale;
    r["width"] = f.width * scale;
    r["height"] = f.height * scale;
    if (f.source) {
      // A picture counts as trimmed if it is offset or larger than its rectangle; its source size
      // is then not clamped to the rectangle.
      bool trimmed = f.source->x != 0 || f.source->y != 0 || f.source->width > f.width ||
                     f.source->height > f.height;
      r["sourceX"] = f.source->x * scale;
      r["sourceY"] = f.source->y * scale;
      r["sourceWidth"] = sourceSize(f.source->width, f.width * scale, scale, trimmed);
      r["sourceHeight"] = sourceSize(f.source->height, f.height * scale, scale, trimmed);
    }
    list.push_back(r);
    // Numbers start at 1, so frame n is element n - 1 of the list.
    index[f.name] = static_cast<int>(i + 1);
  }
  nlohmann::ordered_json doc;
  doc["sheet"]["frames"] = list;
  doc["sheet"]["sheetContentWidth"] = sheet.width * scale;
  doc["sheet"]["sheetContentHeight"] = sheet.height * scale;
  doc["frameIndex"] = index;
  return doc.dump(1) + "\n";
}

void writeSheet(const Sheet& sheet, const std::string& imageBase, const std::string& descriptorBase) {
  auto frames = numberedFrames(sheet);
  // Sorting has put equal names side by side, so comparing neighbours finds every repeat before
  // anything is written.
  for (std::size_t i = 1; i < frames.size(); ++i)
    if (frames[i]->name == frames[i - 1]->name)
      throw std::runtime_error(sheet.name + ": frame name repeats: " + frames[i]->name);
  std::vector<std::pair<int, int>> sizes;
  for (const Frame* f : frames) sizes.emplace_back(f->width, f->height);
  auto at = shelfPack(sizes, sheet.width, sheet.height, sheet.padding);
  if (!at) throw std::runtime_error(sheet.name + ": frames do not fit " + std::to_string(sheet.width) +
                                    " x " + std::to_string(sheet.height));
  // Placements are multiplied, not packed again: a frame at x = 7 lands at 14 and 28.
  for (int scale : {1, 2, 4}) {
    std::string suffix = scale == 1 ? "" : "@" + std::to_string(scale) + "x";
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheet.width * scale, sheet.height * scale);
    cairo_t* cr = cairo_create(surface);
    for (std::size_t i = 0; i < frames.size(); ++i) drawFrameAt(cr, *frames[i], (*at)[i].x, (*at)[i].y, scale);
    cairo_destroy(cr);
    writePng(surface, imageBase + suffix + ".png");
    cairo_surface_destroy(surface);
    writeFileIfChanged(descriptorBase + suffix + ".json", descriptorText(sheet, frames, *at, scale));
  }
}

}  // namespace content
