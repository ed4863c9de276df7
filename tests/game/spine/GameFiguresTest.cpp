// The game's own figures, once the content generator has made them.
#include <filesystem>
#include <unistd.h>

#include "ActorFixture.h"
#include "engine/Stage.h"
#include "skeleton/SkeletonJson.h"
#include "../../Scratch.h"

namespace {

// Runs the engine over the generated resource folder instead of a temporary one. SetUp() skips the
// case when a sample of the expected files is absent, so a checkout without generated content does
// not fail here.
class GameFigures : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = BRAWLORIX_RESOURCES_DIR;
    for (const char* f : {"front.json", "side.json", "back.json", "front/front1.json", "images/front/front1.png"})
      if (!std::filesystem::exists(dir / f)) GTEST_SKIP() << "the generated resources are not in " << dir << " yet";
    eng::Options o;
    o.headless = true;
    o.screenWidth = 640;
    o.screenHeight = 960;
    o.resources = dir.string();
    // Documents go to the scratch area, apart from the generated resources, with the process id
    // keeping parallel runs from sharing a folder.
    o.documents = (testscratch::root() / ("brawlorix-figure-docs-" + std::to_string(::getpid()))).string();
    ASSERT_TRUE(eng::app().init(o));
    SheetDescriptor::clearCache();
  }
  void TearDown() override { eng::app().shutdown(); }

  // Builds the paths by the naming pattern of the views: view("front", 5) gives front.json and the
  // pairs images/front/front1.png with front/front1, up to number 5. Skin and animation stay unset
  // for the caller to fill in.
  static SpineHelper::Options view(const std::string& v, int sheets) {
    SpineHelper::Options o;
    o.spineJson = v + ".json";
    o.scale = 0.25;
    for (int i = 1; i <= sheets; ++i)
      o.sheets.push_back({"images/" + v + "/" + v + std::to_string(i) + ".png", v + "/" + v + std::to_string(i)});
    o.numImageSheets = sheets;
    return o;
  }
  std::filesystem::path dir;
};

}  // namespace

TEST_F(GameFigures, EveryViewDrawsEverySkinWithoutMissingPictures) {
  // The numbers are sheet counts per view. With too few, some regions would find no picture and
  // the counts below would differ.
  const std::pair<const char*, int> views[] = {{"front", 5}, {"side", 5}, {"back", 6}};
  auto layer = eng::Group::create("layer");
  eng::stage().insert(layer);
  std::vector<std::shared_ptr<SpineHelper>> actors;
  int column = 0;
  for (auto [v, n] : views) {
    SCOPED_TRACE(v);
    auto o = view(v, n);
    o.displayGroup = layer;
    auto a = SpineHelper::create(o);
    ASSERT_NE(a->runtime.skeleton, nullptr);
    ASSERT_FALSE(a->runtime.skeletonData->skins.empty());
    for (const auto& skin : a->runtime.skeletonData->skins) {
      a->changeSkin(skin->name);
      // A skin change reaches the sprites at the next frame step, so the count has to wait for
      // one.
      eng::app().frame();
      int shown = 0, expected = 0;
      // Only region attachments become sprites, so other kinds and empty slots are left out. A
      // region whose picture is missing gets no sprite and makes the shown count fall short.
      for (const auto& slot : a->runtime.skeleton->slots)
        if (slot.attachment && slot.attachment->type == skel::AttachmentType::Region) ++expected;
      shown = static_cast<int>(a->returnSkeleton()->numChildren());
      EXPECT_EQ(shown, expected) << skin->name;
    }
    // Returns to the fallback skin so that the screenshot does not depend on which skin came last.
    // The figures then stand at x 60, 160 and 260.
    a->changeSkin(std::nullopt);
    a->x = 60 + 100 * column++;
    a->y = 300;
    actors.push_back(a);
  }
  // Positions set on an actor are applied by its frame step, so the screenshot needs at least one
  // frame first.
  for (int i = 0; i < 10; ++i) eng::app().frame();
  auto file = testscratch::outputs() / "brawlorix-game-figures.png";
  EXPECT_TRUE(eng::app().screenshot(file.string()));
}

TEST_F(GameFigures, ScreenshotOfHeroesInDifferentSkinsAndAnimations) {
  auto layer = eng::Group::create("layer");
  eng::stage().insert(layer);
  struct Figure {
    const char* view;
    int sheets;
    int skin;  // index into the named skins
    const char* animation;
    double x, y;
    bool flipX;
  };
  const Figure figures[] = {
      {"front", 5, 0, "idle", 60, 120, false},    {"front", 5, 7, "punch", 160, 120, false},
      {"front", 5, 20, "powerUp", 260, 120, false}, {"side", 5, 3, "side", 60, 290, false},
      {"side", 5, 11, "side", 160, 290, true},    {"back", 6, 5, "back", 260, 290, false},
      {"back", 6, 40, "back", 110, 450, false},   {"side", 5, 60, "side", 210, 450, true},
  };
  std::vector<std::shared_ptr<SpineHelper>> actors;
  for (const Figure& f : figures) {
    auto o = view(f.view, f.sheets);
    o.displayGroup = layer;
    // Reads the skeleton separately because an actor is created with a skin name, while the table
    // holds an index.
    auto probe = skel::readSkeletonFile((dir / (std::string(f.view) + ".json")).string(), 0.25f);
    ASSERT_TRUE(probe) << probe.error;
    // Stops before indexing past the end; index 60, for instance, needs at least 61 skins.
    ASSERT_LT(static_cast<size_t>(f.skin), probe.data->skins.size());
    o.skin = probe.data->skins[f.skin]->name;
    o.animationName = f.animation;
    auto a = SpineHelper::create(o);
    // An unknown start animation falls back to the first one without an alert, so a misspelt or
    // vanished name would show only here.
    EXPECT_EQ(a->currentAnimation(), f.animation);
    a->x = f.x;
    a->y = f.y;
    a->flipX = f.flipX;
    actors.push_back(a);
  }
  for (int i = 0; i < 8; ++i) eng::app().frame();
  auto file = testscratch::outputs() / "brawlorix-heroes.png";
  EXPECT_TRUE(eng::app().screenshot(file.string()));
  // A loose check that the figures are not blank; exact counts are left to the test above.
  for (const auto& a : actors) EXPECT_GT(a->returnSkeleton()->numChildren(), 3u);
}
