// The textured triangle list: flat triangles, a picture mapped through texture coordinates
// onto one frame of a sheet, tint and opacity.
#include "../core/Headless.h"
#include "../core/Pixels.h"
#include "engine/Image.h"
#include "engine/Mesh.h"
#include "engine/Stage.h"

using namespace eng;
using coretest::Rgba;

using Meshes = coretest::Headless;

TEST_F(Meshes, TrianglesDrawFlatOrTexturedFromASheetFrame) {
  auto res = std::filesystem::path(opts.resources);
  // Frame 1: the left 10 x 10 (red), frame 2: the right 10 x 10 (green).
  coretest::writePng(res / "t.png", 20, 10, {255, 0, 0, 255}, {0, 255, 0, 255}, 10);
  start();
  const float xy[] = {100, 100, 140, 100, 140, 140, 100, 140};
  const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
  const unsigned short one[] = {0, 1, 2};  // the upper right half only
  auto flat = Mesh::create();
  flat->setTriangles(xy, uv, 4, one, 3);
  flat->fill = Color{0, 0, 1, 1};
  stage().insert(flat);
  step(1);
  auto png = (dir / "m.png").string();
  ASSERT_TRUE(app().screenshot(png));
  EXPECT_TRUE(coretest::near(coretest::pixelAt(png, 135, 105), {0, 0, 255, 255}));
  EXPECT_TRUE(coretest::near(coretest::pixelAt(png, 105, 135), {0, 0, 0, 255}));  // the other half

  // The whole quad over frame 2 of the sheet: green, however the sheet is laid out.
  SheetRecord rec;
  rec.frames = {{0, 0, 10, 10}, {10, 0, 10, 10}};
  auto sheet = ImageSheet::create("t.png", rec);
  ASSERT_NE(sheet, nullptr);
  const unsigned short quad[] = {0, 1, 2, 2, 3, 0};
  flat->setTriangles(xy, uv, 4, quad, 6);
  flat->setSheetFrame(sheet, 2);
  flat->fill = Color{1, 1, 1, 1};
  step(1);
  ASSERT_TRUE(app().screenshot(png));
  EXPECT_TRUE(coretest::near(coretest::pixelAt(png, 105, 135), {0, 255, 0, 255}));
  EXPECT_TRUE(coretest::near(coretest::pixelAt(png, 135, 105), {0, 255, 0, 255}));
  // Half opacity over black, and indices out of range are dropped rather than read.
  flat->alpha = 0.5;
  const unsigned short bad[] = {0, 1, 9};
  flat->setTriangles(xy, uv, 4, bad, 3);
  EXPECT_EQ(flat->triangleCount(), 0);
  flat->setTriangles(xy, uv, 4, quad, 6);
  step(1);
  ASSERT_TRUE(app().screenshot(png));
  EXPECT_TRUE(coretest::near(coretest::pixelAt(png, 120, 120), {0, 128, 0, 255}, 12));
  // Its bounds are its vertices'.
  Bounds b = flat->contentBounds();
  EXPECT_DOUBLE_EQ(b.xMin, 100);
  EXPECT_DOUBLE_EQ(b.yMax, 140);
}
