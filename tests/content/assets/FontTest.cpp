// The game's font: loads in SDL_ttf, carries every character of the game's
// texts, and fits them where the screens put them.
#include "Tree.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Opens the font through SDL_ttf at several sizes and checks what it yields: ink, glyph coverage,
// digit advances and text extents. The suite setup starts the library once before the first test
// and the teardown shuts it down after the last, so open() works only between the two. The caller
// owns the font that open() returns and closes it with TTF_CloseFont.
class Font : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() { TTF_Quit(); }
  static TTF_Font* open(int size) { return TTF_OpenFont(tree::path("fonts/ArcadeClassic.ttf").c_str(), size); }
};

TEST_F(Font, RendersTextAtEverySizeTheGameUses) {
  for (int size : {16, 20, 22, 25, 30, 35, 50}) {
    TTF_Font* f = open(size);
    ASSERT_TRUE(f) << TTF_GetError();
    EXPECT_STREQ(TTF_FontFaceFamilyName(f), "ArcadeClassic");
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, "Best 123", SDL_Color{210, 77, 87, 255});
    ASSERT_TRUE(s) << TTF_GetError();
    // tree::pixel reads four bytes per pixel in r, g, b, a order, so the rendered surface has to
    // be brought into that layout first.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    int ink = 0;
    for (int y = 0; y < rgba->h; ++y)
      for (int x = 0; x < rgba->w; ++x) ink += tree::pixel(rgba, x, y).a > 200;
    EXPECT_GT(rgba->w, size * 2) << size;
    // At size 16 this asks for more than 64 pixels with alpha above 200.
    EXPECT_GT(ink, size * size / 4) << size;  // solid strokes, not hairlines
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(s);
    TTF_CloseFont(f);
  }
}

TEST_F(Font, HasEveryCharacterOfTheGamesTexts) {
  TTF_Font* f = open(20);
  ASSERT_TRUE(f);
  const std::string texts =
      "Best 0123456789 Swipe Tap Hits Player Ok Buy 500 Hits 1000 Hits Score Watch  video  to  continue Yes No "
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.,!?:;-+'\"()/%*=<>#[]_";
  for (char c : texts) EXPECT_TRUE(TTF_GlyphIsProvided(f, static_cast<Uint16>(c))) << c;
  TTF_CloseFont(f);
}

TEST_F(Font, DigitsShareOneWidthSoScoresDoNotJitter) {
  TTF_Font* f = open(30);
  ASSERT_TRUE(f);
  // -1 means no digit has been measured yet; '0' then sets the advance the others must match.
  int first = -1;
  for (char c = '0'; c <= '9'; ++c) {
    int minx, maxx, miny, maxy, advance;
    ASSERT_EQ(TTF_GlyphMetrics(f, static_cast<Uint16>(c), &minx, &maxx, &miny, &maxy, &advance), 0);
    if (first < 0) first = advance;
    EXPECT_EQ(advance, first) << c;
  }
  TTF_CloseFont(f);
}

TEST_F(Font, TextsFitWhereTheScreensPlaceThem) {
  struct Fit {
    const char* text;
    int size, maxWidth;
  };
  const Fit fits[] = {
      {"Watch  video  to  continue", 22, 275},  // inside the 295 wide continue panel
      {"Swipe", 16, 50},                         // on a 46 px button at scale 1.2
      {"Buy", 20, 50},
      {"Ok", 20, 50},
      {"1000 Hits", 25, 300},
  };
  for (const Fit& fit : fits) {
    TTF_Font* f = open(fit.size);
    ASSERT_TRUE(f);
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeUTF8(f, fit.text, &w, &h), 0);
    EXPECT_LE(w, fit.maxWidth) << fit.text;
    EXPECT_GT(w, 0) << fit.text;
    // Integer arithmetic rounds down: size 16 allows a height of 24, size 25 allows 37.
    EXPECT_LE(h, fit.size * 3 / 2) << fit.text;
    TTF_CloseFont(f);
  }
}

}  // namespace
