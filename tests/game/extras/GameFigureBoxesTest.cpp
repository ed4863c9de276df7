// The game's own figures carry bounding boxes on their head, body, legs and arms: outlines
// drawn from them lie over the pictures, and a figure with jointed bodies falls limp.
#include <filesystem>
#include <unistd.h>

#include "ActorFixture.h"
#include "engine/Physics.h"
#include "engine/Shapes.h"
#include "game/helpers/FigureExtras.h"
#include "engine/Stage.h"
#include "../../Scratch.h"

namespace {

// Each test gets its own headless 320 by 480 app with physics running, loaded with the generated
// resources.
class GameFigureBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = BRAWLORIX_RESOURCES_DIR;
    // The skip returns from SetUp before init, but TearDown still runs, so stop and shutdown must
    // cope with an app that was never started.
    for (const char* f : {"front.json", "side.json", "back.json", "front/front1.json"})
      if (!std::filesystem::exists(dir / f)) GTEST_SKIP() << "the generated resources are not in " << dir << " yet";
    eng::Options o;
    o.headless = true;
    o.screenWidth = 320;
    o.screenHeight = 480;
    o.resources = dir.string();
    o.documents = (testscratch::root() / ("brawlorix-boxes-docs-" + std::to_string(::getpid()))).string();
    ASSERT_TRUE(eng::app().init(o));
    SheetDescriptor::clearCache();
    eng::physics().start();
    eng::physics().setGravity(0, 9.8);
  }
  void TearDown() override {
    eng::physics().stop();
    eng::app().shutdown();
  }

  // Sheets count from 1: "front" with 5 sheets pairs images/front/front1.png with front/front1,
  // and so on up to front5.
  static std::shared_ptr<SpineHelper> figure(const std::string& v, int sheets, double x, double y) {
    SpineHelper::Options o;
    o.spineJson = v + ".json";
    o.scale = 0.25;
    for (int i = 1; i <= sheets; ++i)
      o.sheets.push_back({"images/" + v + "/" + v + std::to_string(i) + ".png", v + "/" + v + std::to_string(i)});
    o.numImageSheets = sheets;
    o.animationName = "idle";
    auto a = SpineHelper::create(o);
    a->x = x;
    a->y = y;
    return a;
  }

  struct Part {
    const char *bone, *slot, *box;
  };
  // Every box of the view, each outline anchored at its bone's origin.
  static std::vector<eng::Ref<Outline>> outlineAll(SpineHelper& a, bool hasBody) {
    // One table serves all the views: the head bone is listed under three slot names, and rows a
    // view lacks are passed over below.
    const Part parts[] = {{"legs", "Legs", "legsBox"},        {"torso", "Body", "bodyBox"},
                          {"head", "Head", "headBox"},        {"head", "SideHead", "headBox"},
                          {"head", "BackHead", "headBox"},    {"armL", "LeftArm", "leftArmBox"},
                          {"armR", "RightArm", "rightArmBox"}};
    std::vector<eng::Ref<Outline>> out;
    for (const Part& p : parts) {
      // Checked before drawBoundingBox, which raises an alert for an unknown slot or box; the
      // first test expects no alerts.
      const auto* box = a.runtime.skeleton->boundingBox(p.slot, p.box);
      if (!box) continue;
      double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
      for (int i = 0; i < box->vertexCount(); ++i) {
        // Vertices are x, y pairs with y pointing up. Negating y gives screen orientation, which
        // holds only while the figure isn't mirrored.
        x0 = std::min<double>(x0, box->vertices[2 * i]), x1 = std::max<double>(x1, box->vertices[2 * i]);
        y0 = std::min<double>(y0, -box->vertices[2 * i + 1]), y1 = std::max<double>(y1, -box->vertices[2 * i + 1]);
      }
      FigureExtras::BoundingBoxOptions o;
      o.bone = p.bone;
      o.slot = p.slot;
      o.boundingBox = p.box;
      // The anchor is the origin's position as a fraction of the box. For x from -15 to 20 it is
      // 15 / 35, about 0.43; for y from 0 to 40, negated to -40 to 0, it is 40 / 40 = 1, the
      // bottom edge. A box without width or height would divide by zero.
      o.anchorX = -x0 / (x1 - x0);
      o.anchorY = -y0 / (y1 - y0);
      o.hasBody = hasBody;
      if (auto outline = a.extras().drawBoundingBox(o)) out.push_back(outline);
    }
    return out;
  }

  std::filesystem::path dir;
};

TEST_F(GameFigureBoxes, EveryViewsBoxesLieOverTheirPictures) {
  // The number is the view's sheet count, passed on to figure().
  const std::pair<const char*, int> views[] = {{"front", 5}, {"side", 5}, {"back", 6}};
  std::vector<std::shared_ptr<SpineHelper>> actors;
  double x = 60;
  for (auto [v, n] : views) {
    SCOPED_TRACE(v);
    auto a = figure(v, n, x, 300);
    x += 100;
    auto outlines = outlineAll(*a, false);
    EXPECT_EQ(outlines.size(), std::string(v) == "side" ? 4u : 5u);
    EXPECT_TRUE(eng::events().ofType("alert").empty());
    // A frame places the outlines from the pose of the frame before, so one frame isn't enough for
    // them to match their pictures.
    eng::app().frame();
    eng::app().frame();
    for (const auto& o : outlines) {
      SCOPED_TRACE(o->boundingBox);
      const skel::Slot* slot = a->runtime.skeleton->findSlot(o->slotName);
      ASSERT_TRUE(slot && slot->attachment);
      const auto* region = dynamic_cast<const skel::RegionAttachment*>(slot->attachment);
      ASSERT_NE(region, nullptr);
      eng::DisplayObject* picture = nullptr;
      // Sprites carry the region's path as their name, which ties the slot's current attachment to
      // its picture.
      for (const auto& c : a->returnSkeleton()->children())
        if (c->name == region->path) picture = c.get();
      ASSERT_NE(picture, nullptr);
      // The outline's middle lies inside the picture.
      eng::Bounds p = picture->contentBounds(), b = o->contentBounds();
      // Only the middle is tested, so a box may overhang its picture and still pass.
      const double mx = (b.xMin + b.xMax) / 2, my = (b.yMin + b.yMax) / 2;
      EXPECT_GE(mx, p.xMin);
      EXPECT_LE(mx, p.xMax);
      EXPECT_GE(my, p.yMin);
      EXPECT_LE(my, p.yMax);
      o->alpha = 0.45;  // shown, for the screenshot
    }
    actors.push_back(a);
  }
  auto file = testscratch::outputs() / "brawlorix-figure-boxes.png";
  EXPECT_TRUE(eng::app().screenshot(file.string()));
}

TEST_F(GameFigureBoxes, AJointedHeroFallsLimpOntoTheFloor) {
  auto floor = eng::Rect::create(160, 440, 320, 20);
  floor->fill = eng::Color{0.4f, 0.3f, 0.2f, 1};
  eng::stage().insert(floor);
  eng::physics().addBody(floor, {.type = eng::BodyType::Static});

  auto a = figure("front", 5, 160, 300);
  auto outlines = outlineAll(*a, true);
  ASSERT_EQ(outlines.size(), 5u);
  // Joints take bone names, not slot names: four limbs, each tied to the torso, which needs the
  // bodies requested through hasBody above.
  for (const char* limb : {"head", "armL", "armR", "legs"}) a->extras().createJoint("torso", limb, -40, 40);
  EXPECT_EQ(a->extras().boneJoints.size(), 4u);
  for (const auto& o : outlines) o->alpha = 0.35;
  eng::app().frame();
  eng::app().frame();
  // The two frames before this put the outlines on the idle pose. The torso's height is read next,
  // before the fall has had a frame to run.
  a->stopAnimation();
  const double torsoY = a->runtime.skeleton->findBone("torso")->worldY;
  for (int i = 0; i < 150; ++i) eng::app().frame();
  // It came down, and rests on the floor rather than falling through it.
  const double legsY = a->y - a->runtime.skeleton->findBone("legs")->worldY;
  // World y points up, so falling lowers it; the torso must drop by more than 40.
  EXPECT_LT(a->runtime.skeleton->findBone("torso")->worldY, torsoY - 40);
  // legsY is in screen coordinates, where down is larger. With the figure's y at 300, a legs bone
  // at -100 gives 400, inside the accepted 330 to 440.
  EXPECT_LT(legsY, 440);
  EXPECT_GT(legsY, 330);
  auto file = testscratch::outputs() / "brawlorix-limp-hero.png";
  EXPECT_TRUE(eng::app().screenshot(file.string()));
}

}  // namespace
