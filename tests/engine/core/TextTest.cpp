// Texts: measured from their glyphs exactly as the font library measures them, and drawn from
// one glyph texture per font and pixel size, so a changing score or a scale pulse makes no
// new texture.
#include <cmath>
#include <string>

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "Headless.h"
#include "engine/Display.h"
#include "engine/Render.h"
#include "engine/Stage.h"
#include "engine/Text.h"

namespace coretest {
namespace {

TEST_F(Headless, TextsMeasureAsTheFontLibraryDoes) {
  start();
  const std::string file = eng::Text::fontFile("ArcadeClassic");
  if (file.empty()) GTEST_SKIP() << "no font on this machine";
  eng::Text::create("x", 0, 0);  // the engine opens the font library
  ASSERT_TRUE(TTF_WasInit());
  for (double size : {10.0, 16.0, 23.0, 40.0}) {
    const int px = int(std::ceil(size * std::max(1.0, eng::display().pixelsPerUnit)));
    TTF_Font* f = TTF_OpenFont(file.c_str(), px);
    ASSERT_TRUE(f);
    for (const char* s : {"0", "17", "1234567890", "Best scores", "Tap to close", "Watch  video  to  continue",
                          " leading", "trailing ", "W.i,;:!?", "gjpqy|Il1"}) {
      int w = 0, h = 0;
      ASSERT_EQ(TTF_SizeUTF8(f, s, &w, &h), 0);
      auto t = eng::Text::create(s, 0, 0, "ArcadeClassic", size);
      EXPECT_DOUBLE_EQ(t->width, w / (px / size)) << '"' << s << "\" at " << size;
      EXPECT_DOUBLE_EQ(t->height, TTF_FontHeight(f) / (px / size)) << '"' << s << "\" at " << size;
    }
    TTF_CloseFont(f);
  }
}

TEST_F(Headless, AChangingScoreAndAScalePulseMakeNoNewTexture) {
  start();
  auto t = eng::Text::create("0", 160, 240, "ArcadeClassic", 40);
  if (t->width <= 0) GTEST_SKIP() << "no font on this machine";
  eng::stage().root()->insert(t);
  auto& r = eng::renderer();
  r.draw(*eng::stage().root());
  const unsigned long made = eng::texturesCreated();
  EXPECT_GT(made, 0u);
  for (int i = 1; i <= 120; ++i) {
    t->setText(std::to_string(i * 7));
    t->xScale = t->yScale = 1 + 0.2 * std::fabs(std::sin(i / 8.0));  // 1 -> 1.2 -> 1
    r.draw(*eng::stage().root());
  }
  EXPECT_EQ(eng::texturesCreated(), made);
  // Past a density step (twice the size) the glyphs are drawn again, once.
  t->xScale = t->yScale = 2.5;
  r.draw(*eng::stage().root());
  r.draw(*eng::stage().root());
  EXPECT_EQ(eng::texturesCreated(), made + 1);
}

}  // namespace
}  // namespace coretest
