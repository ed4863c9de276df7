// Arena, menu, panel and icon pictures and the particle textures: present at
// every resolution with the sizes the screens place them at, and drawn as the
// game uses them.
#include "Tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Loads the pictures through tree::image and measures their pixels: size, opacity, average colour,
// brightness steps and contrast. These arena names feed both the size table in pictures() and the
// tests that loop over arenas, so a name added here is held to all of those checks. The arena
// pixel tests read the base 380 x 570 file, whose centre is (190, 285), and the particle tests
// read the 4x file.
const std::vector<std::string> kArenas = {"field",      "gladiatorArena", "planetNova", "planetNovaRuins",
                                          "tournamentArena", "waterArena", "lavaArena", "iceArena",
                                          "desert",     "water",          "snow"};

// Sizes are in base pixels and the test multiplies them by the scale: a 380 x 570 arena must
// measure 1520 x 2280 at 4x.
struct PictureCase {
  std::string file;  // without ".png"
  int width, height;
};

std::vector<PictureCase> pictures() {
  std::vector<PictureCase> p = {{"images/background", 320, 570},
                                {"images/continue", 295, 198},
                                {"Icon-xxxhdpi", 192, 192},
                                {"images/particles/glow", 64, 64},
                                {"images/particles/smoke", 32, 32}};
  for (const auto& k : kArenas) p.push_back({"images/backgrounds/" + k, 380, 570});
  return p;
}

TEST(Pictures, EveryPictureExistsAtEachResolution) {
  for (const auto& p : pictures())
    for (int scale : {1, 2, 4}) {
      auto img = tree::image(p.file + tree::suffix(scale) + ".png");
      ASSERT_TRUE(img) << p.file << tree::suffix(scale) << ": " << IMG_GetError();
      EXPECT_EQ(img->w, p.width * scale) << p.file;
      EXPECT_EQ(img->h, p.height * scale) << p.file;
    }
}

// Weighs the stored bytes directly, giving 0 to 255; relativeLuminance below first converts them
// to linear light and gives 0 to 1.
double luminance(tree::Rgba p) { return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b; }

TEST(Arenas, AreOpaqueAndEachLooksDifferent) {
  std::vector<std::array<double, 3>> means;
  for (const auto& k : kArenas) {
    auto img = tree::image("images/backgrounds/" + k + ".png");
    ASSERT_TRUE(img) << k;
    std::array<double, 3> m{0, 0, 0};
    int translucent = 0;
    for (int y = 0; y < img->h; ++y)
      for (int x = 0; x < img->w; ++x) {
        auto p = tree::pixel(img.get(), x, y);
        translucent += p.a != 255;
        m[0] += p.r;
        m[1] += p.g;
        m[2] += p.b;
      }
    EXPECT_EQ(translucent, 0) << k;
    for (auto& v : m) v /= img->w * img->h;
    means.push_back(m);
  }
  // With j below i, each pair is compared once and no arena is compared with itself.
  for (std::size_t i = 0; i < means.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      // Distance between the average colours: a difference of 7 in all three channels gives about
      // 12.1 and passes, 6 gives about 10.4 and fails.
      double d = std::hypot(means[i][0] - means[j][0], means[i][1] - means[j][1], means[i][2] - means[j][2]);
      EXPECT_GT(d, 12) << kArenas[i] << " and " << kArenas[j] << " look alike";
    }
}

TEST(Arenas, FightingRingIsCalmerThanTheScenery) {
  // Mean luminance step between neighbouring pixels, on the axes the enemies walk
  // (within 100 px of the centre) against the rest of the picture.
  for (const auto& k : kArenas) {
    auto img = tree::image("images/backgrounds/" + k + ".png");
    ASSERT_TRUE(img);
    double inner = 0, outer = 0;
    int nInner = 0, nOuter = 0;
    for (int y = 0; y < img->h; ++y)
      for (int x = 0; x + 1 < img->w; ++x) {
        double step = std::abs(luminance(tree::pixel(img.get(), x, y)) - luminance(tree::pixel(img.get(), x + 1, y)));
        // The ring is an ellipse reaching 100 px sideways and 90 px up and down. r is a squared
        // distance, so pixels between 1 and 2.2 (about 100 to 148 px sideways) count for neither
        // side and the ring's border does not sway the result.
        double dx = (x - 190) / 100.0, dy = (y - 285) / 90.0;
        double r = dx * dx + dy * dy;
        if (r < 1) {
          inner += step;
          ++nInner;
        } else if (r > 2.2) {
          outer += step;
          ++nOuter;
        }
      }
    EXPECT_LT(inner / nInner, outer / nOuter) << k;
    EXPECT_LT(inner / nInner, 3.0) << k;
  }
}

TEST(Particles, TexturesAreWhiteWithTheShapeInAlpha) {
  for (const char* name : {"glow", "smoke"}) {
    auto img = tree::image(std::string("images/particles/") + name + "@4x.png");
    ASSERT_TRUE(img);
    int tinted = 0;
    for (int y = 0; y < img->h; ++y)
      for (int x = 0; x < img->w; ++x) {
        auto p = tree::pixel(img.get(), x, y);
        // Nearly clear pixels are left out, as their colour hardly shows.
        if (p.a > 16 && (p.r < 240 || p.g < 240 || p.b < 240)) ++tinted;
      }
    EXPECT_EQ(tinted, 0) << name;
    EXPECT_GT(tree::pixel(img.get(), img->w / 2, img->h / 2).a, 120) << name;
    for (auto [x, y] : {std::pair{0, 0}, {img->w - 1, 0}, {0, img->h - 1}, {img->w - 1, img->h - 1}})
      EXPECT_EQ(tree::pixel(img.get(), x, y).a, 0) << name;
  }
}

TEST(Particles, GlowFadesSmoothlyFromItsCentre) {
  auto img = tree::image("images/particles/glow@4x.png");
  ASSERT_TRUE(img);
  const int c = img->w / 2;
  // 256 lies above any alpha, so the first sample passes. Steps of 4 px at 4x are one base pixel
  // each, and equal neighbours are allowed.
  int last = 256;
  for (int x = c; x < img->w; x += 4) {
    int a = tree::pixel(img.get(), x, c).a;
    EXPECT_LE(a, last) << x;
    last = a;
  }
}

TEST(ContinuePanel, LeavesItsMiddleDarkForTheWhiteQuestion) {
  // "Watch  video  to  continue" is drawn in white 23 px above the centre.
  auto img = tree::image("images/continue.png");
  ASSERT_TRUE(img);
  double sum = 0;
  int n = 0;
  // The centre row is 99, half of 198, so this covers rows 68 to 84.
  for (int y = 99 - 23 - 8; y <= 99 - 23 + 8; ++y)
    for (int x = 30; x < 265; ++x) {
      auto p = tree::pixel(img.get(), x, y);
      EXPECT_EQ(p.a, 255);
      sum += luminance(p);
      ++n;
    }
  EXPECT_LT(sum / n, 110);
}

}  // namespace

namespace {

// Undoes the sRGB transfer curve for a channel of 0 to 255, with the straight segment for the
// darkest values.
double linear(double c) {
  c /= 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double relativeLuminance(double r, double g, double b) {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

TEST(Arenas, TitleMenuLetteringReadsOverEveryRing) {
  // "Best" and the best score are drawn in (210, 77, 87) at 100 and 70 px above
  // the centre, over the arena behind the title menu.
  const double label = relativeLuminance(210, 77, 87);
  for (const auto& k : kArenas) {
    auto img = tree::image("images/backgrounds/" + k + ".png");
    ASSERT_TRUE(img);
    double r = 0, g = 0, b = 0;
    int n = 0;
    // Rows 170 to 230 and columns 145 to 235 take in both lines of lettering, at rows 185 and 215.
    for (int y = 285 - 115; y <= 285 - 55; ++y)
      for (int x = 190 - 45; x <= 190 + 45; ++x) {
        auto p = tree::pixel(img.get(), x, y);
        r += p.r, g += p.g, b += p.b, ++n;
      }
    double ground = relativeLuminance(r / n, g / n, b / n);
    // WCAG contrast ratio; max and min make it work for a ground lighter or darker than the label.
    // The label comes to about 0.197, so a ground passes up to about 0.073 or from about 0.444.
    double ratio = (std::max(label, ground) + 0.05) / (std::min(label, ground) + 0.05);
    EXPECT_GE(ratio, 2.0) << k;
  }
}

}  // namespace
