/*
 * Turns a screen size in pixels into a content size, a letterbox and an image density, and finds
 * the folders for resources and saves. setScreen() derives the content size and then calls
 * setOutput(), which can be called again alone to refit the same content to a resized drawable.
 * The display, the paths and the headless flag are shared by the whole process.
 */
#include "Display.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <SDL.h>

namespace eng {

ContentSize contentSizeFor(int pw, int ph) {
  if (pw <= 0 || ph <= 0) return {320, 480};
  // Integer arithmetic: aspect = ph / pw compared with 3 / 2 exactly; rounding up exactly.
  long long w = pw, h = ph;
  ContentSize c;
  // 1080x1920 is taller than 3:2 (3840 > 3240), so the width is 320 and the height 568.9 rounded
  // up to 569. 1536x2048 is wider, giving 360x480.
  c.width = 2 * h > 3 * w ? 320 : static_cast<int>((480 * w + h - 1) / h);
  c.height = 2 * h < 3 * w ? 480 : static_cast<int>((320 * h + w - 1) / w);
  return c;
}

std::string variantSuffix(double ppu) {
  if (ppu >= 3) return "@4x";
  if (ppu >= 1.5) return "@2x";
  return "";
}

void DisplayConfig::setScreen(int w, int h) {
  screenWidth = std::max(1, w);
  screenHeight = std::max(1, h);
  // Must come first: the density and setOutput() both divide by the content size.
  content = contentSizeFor(screenWidth, screenHeight);
  pixelsPerUnit = std::min(double(screenWidth) / content.width, double(screenHeight) / content.height);
  setOutput(screenWidth, screenHeight);
}

// Leaves pixelsPerUnit alone, so a resize doesn't change the image variant. Content 320x480 in a
// 640x480 output gets scale 1 and offsetX 160.
void DisplayConfig::setOutput(int w, int h) {
  outputWidth = std::max(1, w);
  outputHeight = std::max(1, h);
  scale = std::min(double(outputWidth) / content.width, double(outputHeight) / content.height);
  offsetX = (outputWidth - content.width * scale) / 2;
  offsetY = (outputHeight - content.height * scale) / 2;
}

DisplayConfig& display() {
  static DisplayConfig d = [] {
    DisplayConfig c;
    c.setScreen(1080, 1920);
    return c;
  }();
  return d;
}

// An absolute path is returned as it is, ignoring the folder.
static std::string join(const std::string& dir, const std::string& rel) {
  if (rel.empty()) return dir;
  if (rel.front() == '/' || dir.empty()) return rel;
  return dir.back() == '/' ? dir + rel : dir + "/" + rel;
}

std::string Paths::resource(const std::string& rel) const { return join(resources, rel); }
std::string Paths::document(const std::string& rel) const { return join(documents, rel); }

Paths& paths() {
  static Paths p;
  return p;
}

std::string defaultResourceDir(const char* argv0) {
  namespace fs = std::filesystem;
  // With an error code these checks return false for an unreadable path instead of throwing.
  std::error_code ec;
  if (char* base = SDL_GetBasePath()) {
    std::string dir = base;
    SDL_free(base);
    for (const char* rel : {"resources", "../resources", "../../resources", "../share/brawlorix"}) {
      fs::path p = fs::path(dir) / rel;
      if (fs::is_directory(p, ec)) return fs::weakly_canonical(p, ec).string();
    }
  }
  if (argv0) {
    fs::path p = fs::path(argv0).parent_path() / "resources";
    if (fs::is_directory(p, ec)) return p.string();
  }
#ifdef BRAWLORIX_RESOURCES
  return BRAWLORIX_RESOURCES;
#else
  return "resources";
#endif
}

std::string defaultDocumentsDir() {
  namespace fs = std::filesystem;
  // The same organisation and app names for ever, or players lose their saves.
  char* pref = SDL_GetPrefPath("vennoral", "brawlorix");
  if (!pref) return ".";
  std::string dir = pref;
  SDL_free(pref);
  // Some builds used a capitalised folder: its saves move over once, into an empty folder.
  std::error_code ec;
  // SDL's path ends in a separator, so parent_path() only strips that.
  fs::path now = fs::path(dir).parent_path();  // ".../vennoral/brawlorix"
  fs::path old = now.parent_path().parent_path() / "Vennoral" / "Brawlorix";
  if (old != now && fs::is_directory(old, ec) && fs::is_empty(now, ec)) {
    for (auto it = fs::directory_iterator(old, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      // Separate from the loop's error code: an entry that can't be moved stays behind and the
      // rest still move.
      std::error_code moveEc;
      fs::rename(it->path(), now / it->path().filename(), moveEc);
    }
  }
  return dir;
}

static bool g_headless = false;
bool isHeadless() { return g_headless; }
void setHeadless(bool h) { g_headless = h; }

}  // namespace eng
