#include <nlohmann/json.hpp>

#include "Headless.h"
#include "Pixels.h"
#include "engine/Display.h"
#include "engine/Image.h"
#include "engine/Scene.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Text.h"
#include "engine/Time.h"

using namespace eng;
using coretest::Headless;
using coretest::Rgba;

TEST(ContentSize, FollowsTheScreenShape) {
  struct Case { int w, h; ContentSize want; };
  // Screens taller than 3 : 2 keep a width of 320 and round the height up: 1080 x 1920 gives 320 *
  // 1920 / 1080 = 568.9, so 569, and 768 x 1280 gives 533.3, so 534. Wider ones keep a height of
  // 480 instead: 1536 x 2048 gives 480 * 1536 / 2048 = 360.
  const Case cases[] = {
      {640, 960, {320, 480}},    // 3 : 2, both rules agree
      {1536, 2048, {360, 480}},  // 4 : 3 tablet
      {768, 1280, {320, 534}},   // 5 : 3
      {1600, 2560, {320, 512}},  // 16 : 10
      {1080, 1920, {320, 569}},  // 16 : 9
      {720, 1440, {320, 640}},   // 2 : 1
      {1080, 2340, {320, 694}},  // 19.5 : 9
      {10000, 17786, {320, 570}},  // a hair above 16 : 9
      {1200, 1600, {360, 480}},
      {2048, 2048, {480, 480}},  // square: wider than 3 : 2
  };
  for (auto& c : cases) EXPECT_EQ(contentSizeFor(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(ContentSize, LetterboxFitsAndCentresTheCanvas) {
  DisplayConfig d;
  d.setScreen(1080, 1920);
  // The screen fixes the canvas at 320 x 569, and the output only decides how it is fitted. Height
  // is the tighter side, so the scale is 1000 / 569 = 1.757; the canvas becomes 562.4 wide and
  // leaves bars of 218.8.
  d.setOutput(1000, 1000);  // a square window: bars left and right
  EXPECT_NEAR(d.scale, 1000.0 / 569, 1e-12);
  EXPECT_NEAR(d.offsetY, 0, 1e-9);
  EXPECT_NEAR(d.offsetX, (1000 - 320 * d.scale) / 2, 1e-9);
  // The middle of the window must map to the middle of the canvas, half of 320 x 569.
  Point p = d.outputToContent({500, 500});
  EXPECT_NEAR(p.x, 160, 1e-9);
  EXPECT_NEAR(p.y, 284.5, 1e-9);
}

TEST(Variants, SuffixByPixelsPerContentUnit) {
  EXPECT_EQ(variantSuffix(1.0), "");
  EXPECT_EQ(variantSuffix(1.49), "");
  // Both limits belong to the larger variant: exactly 1.5 already takes @2x and exactly 3 takes
  // @4x.
  EXPECT_EQ(variantSuffix(1.5), "@2x");
  EXPECT_EQ(variantSuffix(2.99), "@2x");
  EXPECT_EQ(variantSuffix(3.0), "@4x");
  EXPECT_EQ(variantName("images/front/front1.png", "@2x"), "images/front/front1@2x.png");
  // The dot here belongs to a directory, so the file has no extension and the suffix goes at the
  // very end.
  EXPECT_EQ(variantName("a.b/c", "@4x"), "a.b/c@4x");
}

using Images = Headless;

TEST_F(Images, PickTheVariantFileAndShareOneTexturePerFile) {
  auto res = std::filesystem::path(opts.resources);
  coretest::writePng(res / "img/a.png", 10, 6, {255, 0, 0, 255});
  coretest::writePng(res / "img/a@2x.png", 20, 12, {0, 255, 0, 255});
  coretest::writePng(res / "img/a@4x.png", 40, 24, {0, 0, 255, 255});
  coretest::writePng(res / "img/plain.png", 8, 8, {9, 9, 9, 255});
  struct Case { int w, h; const char* file; double density; };
  // The chosen file's density need not equal the screen's scale: 480 pixels over 320 units is 1.5,
  // which loads the picture of density 2, and 960 over 320 is 3, which loads density 4.
  const Case cases[] = {{320, 480, "a.png", 1}, {480, 720, "a@2x.png", 2}, {960, 1440, "a@4x.png", 4}};
  for (auto& c : cases) {
    opts.screenWidth = c.w;
    opts.screenHeight = c.h;
    start();
    auto img = Image::create("img/a.png");
    auto again = Image::create("img/a.png");
    // The record stays in base units for all three screens; the sheet scales it to the loaded
    // file, e.g. 20 texels over 10 units is a factor of 2.
    SheetRecord rec;
    rec.frames = {{0, 0, 5, 6}, {5, 0, 5, 6}};
    rec.sheetContentWidth = 10;
    rec.sheetContentHeight = 6;
    auto sheet = ImageSheet::create("img/a.png", rec);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(std::filesystem::path(sheet->texture()->path()).filename(), c.file) << c.w;
    EXPECT_EQ(sheet->texture()->density(), c.density);
    EXPECT_EQ(sheet->texelScaleX(), c.density);
    EXPECT_EQ(Texture::load("img/a.png").get(), sheet->texture().get());
    // Two images, one sheet and a direct load end up with a single texture. The count is also 1 in
    // later rounds, so textures of an earlier start must no longer be cached.
    EXPECT_EQ(Texture::cacheSize(), 1u);
    // Same size in content units at every density.
    EXPECT_EQ(img->width, 10);
    EXPECT_EQ(img->height, 6);
    // A missing variant falls back to the plain file.
    auto plain = Image::create("img/plain.png");
    EXPECT_EQ(plain->width, 8);
    app().shutdown();
  }
}

TEST_F(Images, AMissingFileDrawsNothingWithOneConsoleLineUntilItComes) {
  start();
  EXPECT_EQ(ImageSheet::create("nope.png", {}), nullptr);
  EXPECT_EQ(Texture::load("nope.png"), nullptr);
  auto img = Image::create("nope.png", 20, 10);
  EXPECT_EQ(img->width, 20);  // still a valid object that draws nothing
  EXPECT_EQ(events().ofType("console").size(), 1u);
  step(1);
  EXPECT_TRUE(app().screenshot((dir / "x.png").string()));
  // The file comes later (a page's content after its title): once told, the image shows it,
  // at the size it was made with.
  img->x = 160;
  img->y = 240;
  stage().insert(img);
  coretest::writePng(std::filesystem::path(opts.resources) / "nope.png", 4, 2, {255, 0, 0, 255});
  step(1);
  const auto before = (dir / "before.png").string(), after = (dir / "after.png").string();
  ASSERT_TRUE(app().screenshot(before));
  EXPECT_FALSE(coretest::near(coretest::pixelAt(before, 160, 240), {255, 0, 0, 255}));
  Texture::forgetMissing();
  step(1);
  ASSERT_TRUE(app().screenshot(after));
  EXPECT_TRUE(coretest::near(coretest::pixelAt(after, 160, 240), {255, 0, 0, 255}));
  EXPECT_TRUE(coretest::near(coretest::pixelAt(after, 169, 244), {255, 0, 0, 255}));  // 20 x 10 units
  EXPECT_EQ(img->width, 20);
}

TEST_F(Images, SheetRecordFromDescriptorJson) {
  auto j = nlohmann::json::parse(R"({"frames": [{"x":0,"y":0,"width":23,"height":13},
      {"x":23,"y":0,"width":10,"height":12,"sourceX":2,"sourceY":1,"sourceWidth":14,"sourceHeight":15}],
      "sheetContentWidth": 171, "sheetContentHeight": 32})");
  SheetRecord r = SheetRecord::fromJson(j);
  ASSERT_EQ(r.frames.size(), 2u);
  EXPECT_FALSE(r.frames[0].hasSource);
  // Without source fields the full size is the stored width, 23. With them it is sourceWidth, 14,
  // although only 10 are stored.
  EXPECT_EQ(r.frames[0].fullWidth(), 23);
  EXPECT_TRUE(r.frames[1].hasSource);
  EXPECT_EQ(r.frames[1].fullWidth(), 14);
  EXPECT_EQ(r.frames[1].sourceY, 1);
  EXPECT_EQ(r.sheetContentWidth, 171);
  // Absent required fields are an error and do not default to zero.
  EXPECT_THROW(SheetRecord::fromJson(nlohmann::json::parse(R"({"frames": [{"x": 1}]})")), nlohmann::json::exception);
}

TEST_F(Images, SpriteSequencesStepOnePerFrameOrByTime) {
  auto res = std::filesystem::path(opts.resources);
  coretest::writePng(res / "s.png", 40, 10, {255, 255, 255, 255});
  start();
  SheetRecord rec;
  for (int i = 0; i < 4; ++i) rec.frames.push_back({i * 10.0, 0, 10, 10});
  rec.sheetContentWidth = 40;
  rec.sheetContentHeight = 10;
  auto sheet = ImageSheet::create("s.png", rec);
  // A sequence without a time moves on by one picture per engine frame; with a time, that time
  // covers one full pass. Frames are given either as a list or as a start and count.
  auto s = Sprite::create(sheet, {{.name = "pair", .frames = {2, 4}, .loopCount = 2},
                                  {.name = "all", .start = 1, .count = 4, .time = 400}});
  EXPECT_EQ(s->sequence(), "pair");
  // The first sequence is selected on creation. frame() counts from 1 within the sequence, while
  // sheetFrame() is the number in the sheet, so position 1 of {2, 4} is sheet frame 2.
  EXPECT_EQ(s->frame(), 1);
  EXPECT_EQ(s->sheetFrame(), 2);
  s->play();
  std::vector<int> seen;
  // The opening frame 2 was on show before the first step, so the two passes 2, 4, 2, 4 appear
  // here as 4, 2, 4 and then hold.
  for (int i = 0; i < 5; ++i) {
    step(1);
    seen.push_back(s->sheetFrame());
  }
  EXPECT_EQ(seen, (std::vector<int>{4, 2, 4, 4, 4}));  // two loops, then it stops on the last frame
  EXPECT_FALSE(s->isPlaying());
  s->setSequence("all");
  s->play();
  step(6);  // 100 ms: one frame of a 400 ms sequence of four
  EXPECT_EQ(s->frame(), 2);
  // 18 more steps add 300 ms, which completes the 400 ms pass and brings the sequence back to its
  // first frame.
  step(18);
  EXPECT_EQ(s->frame(), 1);  // looped
  s->pause();
  step(30);
  EXPECT_EQ(s->frame(), 1);
  s->setFrame(3);
  EXPECT_EQ(s->sheetFrame(), 3);
  // A number past the end is clamped to the last frame.
  s->setFrame(99);
  EXPECT_EQ(s->frame(), 4);
  // The whole-sheet default sequence.
  auto whole = Sprite::create(sheet);
  EXPECT_EQ(whole->numFrames(), 4);
}

TEST_F(Images, TrimmedFramesDrawAtTheirOffsetAtEveryDensity) {
  auto res = std::filesystem::path(opts.resources);
  // Frame 1: red 10x10; frame 2: a green 10x10 trimmed from a 20x20 picture at (10, 10).
  coretest::writePng(res / "t.png", 20, 10, {255, 0, 0, 255}, {0, 255, 0, 255}, 10);
  // The second frame is green in the base picture and blue in the @2x one, so the colour on screen
  // also proves which file was drawn.
  coretest::writePng(res / "t@2x.png", 40, 20, {255, 0, 0, 255}, {0, 0, 255, 255}, 20);
  for (int density : {1, 2}) {
    opts.screenWidth = 320 * density;
    opts.screenHeight = 480 * density;
    start();
    SheetRecord rec;
    // The last five values of the second frame mark it as trimmed and give its offset, 10, 10, and
    // its full size, 20 x 20.
    rec.frames = {{0, 0, 10, 10}, {10, 0, 10, 10, true, 10, 10, 20, 20}};
    rec.sheetContentWidth = 20;
    rec.sheetContentHeight = 10;
    auto sheet = ImageSheet::create("t.png", rec);
    auto s = Sprite::create(sheet);
    s->setFrame(2);
    EXPECT_EQ(s->width, 20);  // the untrimmed size
    s->x = 100;
    s->y = 100;  // covers 90..110; the trimmed part 100..110
    auto g = Group::create();
    g->insert(s);
    stage().insert(g);
    step(1);
    auto png = (dir / ("t" + std::to_string(density) + ".png")).string();
    ASSERT_TRUE(app().screenshot(png));
    Rgba want = density == 1 ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 255, 255};
    EXPECT_TRUE(coretest::near(coretest::pixelAt(png, 105 * density, 105 * density), want)) << density;
    // This point lies in the trimmed-away margin, so the black background must show through.
    EXPECT_TRUE(coretest::near(coretest::pixelAt(png, 95 * density, 95 * density), {0, 0, 0, 255})) << density;
    // Rotated 90 degrees clockwise around its anchor: the corner moves to the lower left.
    s->rotation = 90;
    ASSERT_TRUE(app().screenshot(png));
    EXPECT_TRUE(coretest::near(coretest::pixelAt(png, 95 * density, 105 * density), want)) << density;
    app().shutdown();
  }
}

// A picture drawn smaller than its file's density keeps fewer texels, averaged with alpha as
// weight (no dark fringe from transparent pixels), and gets its full pixels back when shown
// larger, drawing the coarse ones until the sharp ones are ready.
namespace {
// The mean colour of an n x n block of a screenshot.
Rgba meanAt(const std::string& png, int x0, int y0, int n) {
  SDL_Surface* raw = IMG_Load(png.c_str());
  if (!raw) return {-1, -1, -1, -1};
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  int sum[3] = {};
  for (int y = y0; y < y0 + n; ++y)
    for (int x = x0; x < x0 + n; ++x) {
      Uint8 c[4];
      SDL_GetRGBA(static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x], s->format, &c[0], &c[1], &c[2], &c[3]);
      for (int i = 0; i < 3; ++i) sum[i] += c[i];
    }
  SDL_FreeSurface(s);
  return {sum[0] / (n * n), sum[1] / (n * n), sum[2] / (n * n), 255};
}
}  // namespace

TEST_F(Images, PicturesShownSmallKeepFewerTexelsAndSharpenWhenShownLarger) {
  auto res = std::filesystem::path(opts.resources);
  {
    // The @4x file: opaque red and fully transparent green columns, alternating.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        px[y * (s->pitch / 4) + x] = x % 2 ? SDL_MapRGBA(s->format, 0, 255, 0, 0) : SDL_MapRGBA(s->format, 255, 0, 0, 255);
    std::filesystem::create_directories(res / "img");
    IMG_SavePNG(s, (res / "img/c@4x.png").string().c_str());
    SDL_FreeSurface(s);
  }
  opts.screenWidth = 960;  // 3 output pixels per unit: the @4x files
  opts.screenHeight = 1440;
  start();
  auto img = Image::create("img/c.png");  // 8 x 8 units
  auto tex = Texture::load("img/c.png");
  ASSERT_TRUE(tex);
  ASSERT_EQ(tex->density(), 4);
  img->x = 100;
  img->y = 100;
  stage().insert(img);
  const auto png = (dir / "c.png").string();
  struct Case { double scale; int reduction; };
  // 0.25: 0.75 output pixels per base pixel, so a quarter of the file's pixels still gives each
  // output pixel a texel; 0.5: 1.5, a half; 1: 3, all of them.
  for (const Case& c : {Case{0.25, 4}, Case{0.5, 2}, Case{1, 1}}) {
    img->xScale = img->yScale = c.scale;
    int frames = 0;
    for (; frames < 500 && tex->reduction() != c.reduction; ++frames) {
      step(1);
      // Drawn on every frame, the coarse texels until the sharper ones come.
      ASSERT_TRUE(app().screenshot(png));
      ASSERT_GT(meanAt(png, 299, 299, 4).r, 40) << c.scale;
      if (tex->reduction() != c.reduction) SDL_Delay(2);
    }
    EXPECT_EQ(tex->reduction(), c.reduction) << c.scale;
    EXPECT_FALSE(tex->holdsPixels());
    // Half the columns red, half transparent: half-strength red over black, not a dark blend
    // of red and the transparent pixels' green.
    ASSERT_TRUE(app().screenshot(png));
    if (c.reduction > 1) EXPECT_TRUE(coretest::near(meanAt(png, 299, 299, 4), {128, 0, 0, 255}, 3)) << c.scale;
  }
  // Shown small again: the sharp texels stay.
  img->xScale = img->yScale = 0.25;
  step(3);
  EXPECT_EQ(tex->reduction(), 1);
}

// What lies wholly off the screen is not drawn, so its pictures are not even decoded unless
// prefetched; a screen slid away by exactly its own size counts as off it, a stroke reaching
// in does not.
TEST_F(Images, OffScreenObjectsAreNotDecodedUntilPrefetchedOrShownButStrokesReachingInAreDrawn) {
  auto res = std::filesystem::path(opts.resources);
  coretest::writePng(res / "off.png", 320, 480, {255, 255, 255, 255});
  coretest::writePng(res / "in.png", 320, 480, {0, 0, 255, 255});
  start();  // 320 x 480 content
  auto layer = Group::create("slidAway");
  auto off = Image::create("off.png");
  off->x = 160;
  off->y = 240;
  layer->insert(off);
  layer->y = -480;  // covers y -480..0
  stage().insert(layer);
  auto peek = Image::create("in.png");
  peek->x = 160;
  peek->y = 240 - 479;  // its last unit shows
  stage().insert(peek);
  auto rect = Rect::create(-5, 100, 10, 10);  // x -10..0, its stroke reaching to x = 3
  rect->fill = {0, 0, 0, 0};
  rect->strokeColor = {0, 1, 0, 1};
  rect->strokeWidth = 6;
  stage().insert(rect);
  step(1);
  const auto png = (dir / "off.png").string();
  ASSERT_TRUE(app().screenshot(png));
  EXPECT_EQ(Texture::load("off.png")->reduction(), 0);  // never made
  EXPECT_FALSE(Texture::load("off.png")->holdsPixels());
  EXPECT_EQ(Texture::load("in.png")->reduction(), 1);
  EXPECT_TRUE(coretest::near(coretest::pixelAt(png, 100, 0), {0, 0, 255, 255}));
  EXPECT_TRUE(coretest::near(coretest::pixelAt(png, 1, 100), {0, 255, 0, 255}));
  // Prefetched while still off the screen (a screen about to slide in), its pixels wait for
  // the first frame that shows it.
  layer->prefetch(Affine{});
  for (int i = 0; i < 500 && !Texture::load("off.png")->holdsPixels(); ++i) SDL_Delay(2);
  EXPECT_TRUE(Texture::load("off.png")->holdsPixels());
  // Slid back in, it is drawn.
  layer->y = 0;
  step(1);
  ASSERT_TRUE(app().screenshot(png));
  EXPECT_TRUE(coretest::near(coretest::pixelAt(png, 100, 300), {255, 255, 255, 255}));
  EXPECT_FALSE(Texture::load("off.png")->holdsPixels());  // the renderer has them now
}

using Tree = Headless;

TEST_F(Tree, RemovalIsIdempotentAndFiguresOutliveTheirGroup) {
  start();
  auto layer = Group::create("layer");
  auto figure = Group::create("figure");
  auto r = Rect::create(0, 0, 10, 10);
  figure->insert(r);
  layer->insert(figure);
  stage().insert(layer);
  r->removeSelf();
  // Removing an object that has no parent any more must do nothing.
  r->removeSelf();
  EXPECT_FALSE(r->isInTree());
  EXPECT_EQ(figure->numChildren(), 0u);
  figure->insert(r);
  {
    // A discarded layer lets go of the figure, which lives on intact.
    auto doomed = Group::create();
    // Inserting into a new group takes the figure out of its old one, so no removeSelf() is needed
    // first.
    doomed->insert(figure);
    EXPECT_EQ(layer->numChildren(), 0u);
  }
  // The group is gone, so the figure must have dropped its link to it; a parent pointer left
  // behind would dangle.
  EXPECT_EQ(figure->parent(), nullptr);
  EXPECT_EQ(figure->numChildren(), 1u);
  layer->insert(figure);
  EXPECT_EQ(figure->parent(), layer.get());
  figure->removeSelf();
  figure->removeSelf();
  layer->removeSelf();
  EXPECT_EQ(stage().root()->numChildren(), 0u);
}

TEST_F(Tree, StackingOrder) {
  start();
  auto g = Group::create();
  auto a = Rect::create(0, 0, 1, 1), b = Rect::create(0, 0, 1, 1), c = Rect::create(0, 0, 1, 1);
  g->insert(a);
  g->insert(b);
  g->insert(c);
  // Children are kept from back to front, counted from 0. From a, b, c this gives b, c, a, and
  // sending c to the back then gives c, b, a.
  a->toFront();
  EXPECT_EQ(g->child(2), a);
  c->toBack();
  EXPECT_EQ(g->child(0), c);
  EXPECT_EQ(g->child(1), b);
}

TEST_F(Tree, DumpCarriesEachTypesFields) {
  auto res = std::filesystem::path(opts.resources);
  coretest::writePng(res / "s.png", 20, 10, {255, 255, 255, 255});
  start();
  // A small scene that adds one object of each tested type. Insertion order decides the order of
  // the children in the dump, which the index checks below rely on.
  struct Empty : Scene {
    void create(Group& view, const nlohmann::json&) override {
      auto t = Text::create("HELLO", 50, 60, "ArcadeClassic", 20);
      t->name = "scoreText";
      view.insert(t);
      SheetRecord rec;
      rec.frames = {{0, 0, 10, 10}, {10, 0, 10, 10}};
      auto s = Sprite::create(ImageSheet::create("s.png", rec), {{.name = "blink", .start = 1, .count = 2}});
      s->myName = "eye";
      view.insert(s);
      auto p = Polygon::create(100, 100, {{0, 0}, {20, 0}, {10, 30}});
      view.insert(p);
    }
    // Whatever a scene writes here appears under "state" in the dump.
    void publishState(nlohmann::json& out) const override { out["score"] = 3; }
  };
  scenes().define("t", [] { return std::make_unique<Empty>(); });
  scenes().gotoScene("t");
  step(2);
  nlohmann::json d = app().dumpTree();
  EXPECT_EQ(d["content"]["width"], 320);
  EXPECT_EQ(d["screen"]["height"], 480);
  EXPECT_EQ(d["frame"], 2);
  EXPECT_EQ(d["scene"], "t");
  EXPECT_EQ(d["state"]["score"], 3);
  auto& kids = d["objects"][0]["children"];
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(kids[0]["type"], "text");
  EXPECT_EQ(kids[0]["name"], "scoreText");
  EXPECT_EQ(kids[0]["text"], "HELLO");
  EXPECT_EQ(kids[0]["font"], "ArcadeClassic");
  EXPECT_EQ(kids[0]["size"], 20);
  EXPECT_EQ(kids[1]["type"], "sprite");
  // The sprite sets only myName, and the dump gives it as the name; the text above sets name
  // directly.
  EXPECT_EQ(kids[1]["name"], "eye");
  EXPECT_EQ(kids[1]["sequence"], "blink");
  EXPECT_EQ(kids[1]["frame"], 1);
  EXPECT_EQ(kids[2]["type"], "polygon");
  // The points span 20 x 30 and that box is centred on (100, 100), so it runs from 100 - 10 = 90
  // on the left to 100 + 15 = 115 at the bottom.
  EXPECT_EQ(kids[2]["bounds"]["xMin"], 90);
  EXPECT_EQ(kids[2]["bounds"]["yMax"], 115);
  for (auto key : {"x", "y", "rotation", "xScale", "yScale", "alpha", "isVisible", "isHitTestable", "fill", "myName"})
    EXPECT_TRUE(kids[1].contains(key)) << key;
}
