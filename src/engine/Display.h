#pragma once
// The display configuration: the content size computed from the screen, the letterbox that
// maps content units onto screen pixels, and the density that picks image variants.
//
// Content size (portrait; aspect = pixel height / pixel width): 320 wide when aspect > 1.5,
// otherwise 480 / aspect rounded up; 480 high when aspect < 1.5, otherwise 320 * aspect
// rounded up. The canvas is scaled uniformly to fit the screen and centred (letterbox).
#include <string>

#include "Geometry.h"

namespace eng {

struct ContentSize {
  int width = 320, height = 480;
  bool operator==(const ContentSize&) const = default;
};
ContentSize contentSizeFor(int pixelWidth, int pixelHeight);

// Which image file serves a density: "" below 1.5 pixels per content unit, "@2x" from 1.5,
// "@4x" from 3.
std::string variantSuffix(double pixelsPerUnit);

struct DisplayConfig {
  int screenWidth = 1080, screenHeight = 1920;  // the phone's screen, pixels, portrait
  ContentSize content{320, 569};
  int outputWidth = 1080, outputHeight = 1920;  // the drawable (window or surface) in pixels
  double scale = 3.375;                         // output pixels per content unit (letterbox)
  double offsetX = 0, offsetY = 0;              // where content (0, 0) lands, pixels
  double pixelsPerUnit = 3.375;                 // density that picks variants: screen / content

  // Content size from the screen; output equal to the screen.
  void setScreen(int w, int h);
  // The output changed size (a window resize): keep the content size, refit the letterbox.
  void setOutput(int w, int h);
  Affine contentToOutput() const { return {scale, 0, 0, scale, offsetX, offsetY}; }
  Point outputToContent(Point p) const { return {(p.x - offsetX) / scale, (p.y - offsetY) / scale}; }
};
DisplayConfig& display();

// Shorthands: the content width and height (W and H of the game).
inline int contentWidth() { return display().content.width; }
inline int contentHeight() { return display().content.height; }

// Where files are: the resource directory (read-only content) and the documents directory
// (the per-user folder for saved state). The app sets both at start-up.
struct Paths {
  std::string resources;
  std::string documents;
  // The resource file at a path relative to the resource directory.
  std::string resource(const std::string& rel) const;
  std::string document(const std::string& rel) const;
};
Paths& paths();
// Defaults: resources next to the executable ("resources" beside it), then the build tree's
// generated resources; documents from the per-user folder of the platform.
std::string defaultResourceDir(const char* argv0);
std::string defaultDocumentsDir();

// True when the app runs without a window (tests, the headless harness).
bool isHeadless();
void setHeadless(bool h);

}  // namespace eng
