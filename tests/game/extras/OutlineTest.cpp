// Bounding-box outlines: the alerts, the vertex conversion, following the bones, and the
// look of a figure with its outlines shown.
#include <filesystem>

#include "BoxFixture.h"
#include "../../Scratch.h"

namespace extrastest {
namespace {

using spinetest::json;

TEST_F(BoxTest, WrongNamesAlertWithTheSpacedTitleAndMakeNoOutline) {
  auto a = actor();
  struct Case {
    std::optional<std::string> bone, slot, box;
  };
  const Case cases[] = {
      {"nose", "body", "bodyBox"},        // no such bone
      {"body", "tail", "bodyBox"},        // no such slot
      {"body", "body", "tailBox"},        // no such box
      {"body", "body", "headBox"},        // a box of another slot
      {"body", "body", "body"},           // a region, not a box
      {std::nullopt, "body", "bodyBox"},  // names left out
      {"body", std::nullopt, "bodyBox"},
      {"body", "body", std::nullopt},
  };
  for (const auto& c : cases) {
    eng::events().clear();
    FigureExtras::BoundingBoxOptions o;
    o.bone = c.bone;
    o.slot = c.slot;
    o.boundingBox = c.box;
    EXPECT_EQ(a->extras().drawBoundingBox(o), nullptr);
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["title"], "Spine Helper");
    EXPECT_EQ(shown[0]["message"], "Please provide a valid bone, slot or bounding box name");
    EXPECT_EQ(shown[0]["buttons"], json::array({"OK"}));
  }
  // The names are checked after the figure is marked as having outlines.
  EXPECT_TRUE(a->extras().isPolygonPresent);
  EXPECT_TRUE(a->extras().outlines().empty());
  frames(3);  // placing no outlines is harmless
}

TEST_F(BoxTest, VerticesTurnToScreenOrientationByTheMirroring) {
  // y is negated unless the figure is mirrored top-bottom; x is negated when it is mirrored
  // left-right.
  struct Case {
    bool flipX, flipY;
    double sx, sy;
  };
  const Case cases[] = {{false, false, 1, -1}, {true, false, -1, -1}, {false, true, 1, 1}, {true, true, -1, 1}};
  const std::vector<double> loaded = {-15, 0, 20, 0, 15, 40, -10, 40};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flipX " << c.flipX << " flipY " << c.flipY);
    auto a = actor();
    a->flipX = c.flipX;
    a->flipY = c.flipY;
    auto o = a->extras().drawBoundingBox(boxOf("body", "body", "bodyBox"));
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->vertices().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(o->vertices()[i].x, loaded[2 * i] * c.sx);
      EXPECT_DOUBLE_EQ(o->vertices()[i].y, loaded[2 * i + 1] * c.sy);
    }
    // The skeleton's own box is left as it was read.
    const auto* stored = a->runtime.skeleton->boundingBox("body", "bodyBox");
    ASSERT_NE(stored, nullptr);
    for (size_t i = 0; i < loaded.size(); ++i) EXPECT_FLOAT_EQ(stored->vertices[i], loaded[i]);
  }
}

TEST_F(BoxTest, OutlineFieldsAndLook) {
  auto a = actor();
  auto o = a->extras().drawBoundingBox(boxOf("arm", "arm", "armBox"));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->boundingBox, "armBox");
  EXPECT_EQ(o->boneName, "arm");
  EXPECT_EQ(o->name, "arm");
  EXPECT_EQ(o->bbBone, a->runtime.skeleton->findBone("arm"));
  EXPECT_EQ(o->slotName, "arm");
  EXPECT_EQ(o->fill.r, 0);
  EXPECT_EQ(o->fill.g, 1);
  EXPECT_EQ(o->fill.b, 1);
  EXPECT_EQ(o->fill.a, 1);
  EXPECT_EQ(o->strokeColor.r, 1);
  EXPECT_EQ(o->strokeColor.g, 0);
  EXPECT_EQ(o->strokeColor.a, 1);
  EXPECT_EQ(o->strokeWidth, 1);
  EXPECT_DOUBLE_EQ(o->alpha, 0.01);
  EXPECT_EQ(o->anchorX, 0.5);
  EXPECT_EQ(o->anchorY, 0.5);
  EXPECT_EQ(eng::Body::of(*o), nullptr);
  EXPECT_TRUE(o->bodyType.empty());
  EXPECT_FALSE(o->touchListener());  // drag is off after construction

  // The outlines go with the figure and on top of it, newest last.
  auto h = a->extras().drawBoundingBox(boxOf("head", "head", "headBox"));
  ASSERT_EQ(a->extras().outlines().size(), 2u);
  EXPECT_EQ(a->extras().outlines()[0], o);
  EXPECT_EQ(a->extras().outlines()[1], h);
  EXPECT_EQ(a->extras().imgBoxes->parent(), a->returnSkeleton()->parent());
  auto* top = eng::stage().root()->children().back().get();
  EXPECT_EQ(top, a->extras().imgBoxes.get());
  // Practically invisible, but it takes touches.
  frames(2);
  o->onTouch([](eng::TouchEvent&) { return true; });
  auto hit = eng::stage().hitTest(o->x, o->y);
  EXPECT_NE(std::find(hit.begin(), hit.end(), o.get()), hit.end());
}

TEST_F(BoxTest, OutlinesFollowTheirBonesWhileTheAnimationPlays) {
  // The punch moves the body and turns the arm; the hand rides on both.
  auto a = actor("punch");
  auto arm = a->extras().drawBoundingBox(boxOf("arm", "arm", "armBox"));
  auto hand = a->extras().drawBoundingBox(boxOf("hand", "hand", "handBox"));
  ASSERT_TRUE(arm && hand);
  frames(1);
  double turned = 0;
  for (int f = 0; f < 20; ++f) {
    // The frame step places the outlines from the pose of the frame before.
    struct Pose {
      double x, y, rotation;
    };
    auto expect = [&](const Outline& o) {
      const auto& b = *o.bbBone;
      return Pose{a->x + b.worldX, a->y - b.worldY, -figureAngle(*a, b)};
    };
    Pose armWas = expect(*arm), handWas = expect(*hand);
    frames(1);
    EXPECT_NEAR(arm->x, armWas.x, 1e-4);
    EXPECT_NEAR(arm->y, armWas.y, 1e-4);
    EXPECT_NEAR(angleDiff(arm->rotation, armWas.rotation), 0, 1e-3);
    EXPECT_NEAR(hand->x, handWas.x, 1e-4);
    EXPECT_NEAR(hand->y, handWas.y, 1e-4);
    EXPECT_NEAR(angleDiff(hand->rotation, handWas.rotation), 0, 1e-3);
    turned = std::max(turned, std::fabs(arm->rotation));
  }
  EXPECT_GT(turned, 45);  // the arm swung through the punch
  // Moving the figure moves its outlines.
  a->x = 100;
  frames(1);
  const double armX = 100 + arm->bbBone->worldX;
  frames(1);
  EXPECT_NEAR(arm->x, armX, 1e-4);
}

TEST_F(BoxTest, OutlinesCoverTheirPicturesWhateverTheMirroring) {
  // The arm's box spans its picture: anchored at the top of its bounds (the bone's origin),
  // each outline must lie over the arm's sprite, turned 150 degrees by the wave and mirrored
  // every way.
  const std::pair<bool, bool> flips[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (auto [fx, fy] : flips) {
    SCOPED_TRACE(testing::Message() << "flipX " << fx << " flipY " << fy);
    auto a = actor("wave");
    a->flipX = fx;
    a->flipY = fy;
    auto o = boxOf("arm", "arm", "armBox");
    o.anchorY = fy ? 1 : 0;  // the bone's end of the box, in screen orientation
    auto arm = a->extras().drawBoundingBox(o);
    ASSERT_NE(arm, nullptr);
    frames(3);
    auto* picture = sprite(*a, "redArm");
    ASSERT_NE(picture, nullptr);
    eng::Bounds want = picture->contentBounds(), got = arm->contentBounds();
    EXPECT_NEAR(got.xMin, want.xMin, 0.01);
    EXPECT_NEAR(got.xMax, want.xMax, 0.01);
    EXPECT_NEAR(got.yMin, want.yMin, 0.01);
    EXPECT_NEAR(got.yMax, want.yMax, 0.01);
    a->deleteAnimation();
    a->extras().imgBoxes->removeSelf();
  }
}

TEST_F(BoxTest, OutlinesStayOverAFigureInAnOffsetGroup) {
  auto layer = eng::Group::create("layer");
  layer->x = 40;
  layer->y = -25;
  eng::stage().insert(layer);
  auto o = options();
  o.spineJson = "boxed.json";
  o.animationName = "wave";
  o.displayGroup = layer;
  auto a = SpineHelper::create(o);
  a->x = 120;
  a->y = 320;
  auto box = boxOf("arm", "arm", "armBox");
  box.anchorY = 0;
  auto arm = a->extras().drawBoundingBox(box);
  frames(3);
  EXPECT_EQ(a->extras().imgBoxes->parent(), layer.get());
  eng::Bounds want = sprite(*a, "redArm")->contentBounds(), got = arm->contentBounds();
  EXPECT_NEAR(got.xMin, want.xMin, 0.01);
  EXPECT_NEAR(got.yMax, want.yMax, 0.01);
}

TEST_F(BoxTest, ListingNamesEveryOutlineByItsPlace) {
  auto a = actor();
  a->extras().drawBoundingBox(boxOf("body", "body", "bodyBox"));
  a->extras().drawBoundingBox(boxOf("head", "head", "headBox"));
  eng::events().clear();
  a->extras().identifyBoundingBoxes();
  auto lines = consoleLines();
  ASSERT_EQ(lines.size(), 3u);
  auto dump = json::parse(lines[0]);
  EXPECT_EQ(dump["name"], "imgBoxes");
  EXPECT_EQ(dump["children"].size(), 2u);
  EXPECT_EQ(lines[1], "BoundingBox Name: body\t=> YourInstance.imgBoxes[1]");
  EXPECT_EQ(lines[2], "BoundingBox Name: head\t=> YourInstance.imgBoxes[2]");
}

TEST_F(BoxTest, ScreenshotOfOutlinesOverAFigure) {
  // For looking: outlines made opaque over a waving figure and a mirrored one.
  std::vector<std::shared_ptr<SpineHelper>> figures;
  for (bool mirrored : {false, true}) {
    auto a = actor("wave");
    a->x = mirrored ? 220 : 100;
    a->y = 300;
    a->flipX = mirrored;
    const char* boxes[][3] = {{"body", "body", "bodyBox"}, {"head", "head", "headBox"},
                              {"arm", "arm", "armBox"}, {"hand", "hand", "handBox"}};
    for (auto& b : boxes) {
      auto o = boxOf(b[0], b[1], b[2]);
      o.anchorY = std::string(b[0]) == "arm" || std::string(b[0]) == "hand" ? 0 : 1;
      if (auto outline = a->extras().drawBoundingBox(o)) outline->alpha = 0.5;
    }
    figures.push_back(a);
  }
  frames(4);
  auto file = testscratch::outputs() / "brawlorix-outlines.png";
  EXPECT_TRUE(eng::app().screenshot(file.string()));
}

}  // namespace
}  // namespace extrastest
