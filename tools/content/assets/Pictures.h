// The game's pictures: arenas, the menu background, the continue panel, the app
// icon and the two particle textures. Every painter draws in base units; the
// writer renders each at 1x, 2x and 4x.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

namespace assets {

/// The arena keys in index order (arena 1 first).
const std::vector<std::string>& arenaKeys();
/// Paints arena `key` into 380 x 570 units.
void drawArena(cairo_t* cr, const std::string& key);

inline constexpr int kBackgroundWidth = 320, kBackgroundHeight = 570;
void drawBackground(cairo_t* cr);
inline constexpr int kPanelWidth = 295, kPanelHeight = 198;
void drawContinuePanel(cairo_t* cr);
inline constexpr int kIconSize = 192;
void drawIcon(cairo_t* cr);
/// Particle textures: white, the shape carried by alpha alone.
inline constexpr int kGlowSize = 64, kSmokeSize = 32;
void drawGlow(cairo_t* cr);
void drawSmoke(cairo_t* cr);

/// One job per picture file (each picture at 1x, 2x and 4x) writing under `root`;
/// the jobs are independent and may run at once.
std::vector<std::function<void()>> pictureJobs(const std::string& root);

}  // namespace assets
