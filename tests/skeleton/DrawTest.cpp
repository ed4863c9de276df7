// Drawing through the image hooks, and the cost of a frame step.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "Fixtures.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonJson.h"

#include "../CountingNew.h"

namespace {

// A picture that records what the runtime asks of it. Pictures whose paths share the part
// before "/" stand for frames of one sheet, so a change within it reuses the picture.
struct Canvas;
struct FakeImage : skel::Image {
  Canvas* canvas;
  std::string path;
  skel::ImagePose pose;
  FakeImage(Canvas* c, std::string p);
  ~FakeImage() override;
  void show(const skel::ImagePose& p) override;
};

struct Canvas {
  int created = 0, destroyed = 0, asked = 0;
  std::vector<FakeImage*> live;
  std::vector<std::string> shown;  // paths in the order of the last drawing's show calls
  bool refuseAll = false;
  bool record = true;  // keep the shown paths (off where allocations are counted)
  long shows = 0;

  static std::string sheet(const std::string& path) { return path.substr(0, path.find('/')); }

  void install(skel::Skeleton& sk) {
    sk.createImage = [this](const skel::RegionAttachment& r) -> std::unique_ptr<skel::Image> {
      ++asked;
      if (refuseAll || r.path.rfind("missing", 0) == 0) return nullptr;
      return std::make_unique<FakeImage>(this, r.path);
    };
    sk.modifyImage = [](skel::Image& image, const skel::RegionAttachment& r) {
      auto& img = static_cast<FakeImage&>(image);
      if (sheet(img.path) != sheet(r.path)) return false;
      img.path = r.path;
      return true;
    };
  }
  FakeImage* find(const std::string& path) {
    for (FakeImage* i : live)
      if (i->path == path) return i;
    return nullptr;
  }
  void draw(skel::Skeleton& sk) {
    shown.clear();
    sk.updateWorldTransform();
  }
};

FakeImage::FakeImage(Canvas* c, std::string p) : canvas(c), path(std::move(p)) {
  ++canvas->created;
  canvas->live.push_back(this);
}
FakeImage::~FakeImage() {
  ++canvas->destroyed;
  std::erase(canvas->live, this);
}
void FakeImage::show(const skel::ImagePose& p) {
  pose = p;
  ++canvas->shows;
  if (canvas->record) canvas->shown.push_back(path);
}

const char* kFigure = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "y": 20, "rotation": 30}],
  "slots": [
    {"name": "glow", "bone": "root", "attachment": "sheet1/glow", "blend": "additive", "color": "ff800080"},
    {"name": "hand", "bone": "arm", "attachment": "sheet1/hand"},
    {"name": "empty", "bone": "root"},
    {"name": "box", "bone": "arm", "attachment": "hit"}
  ],
  "skins": [{"name": "default", "attachments": {
    "glow": {"sheet1/glow": {"width": 8, "height": 8}},
    "hand": {"sheet1/hand": {"x": 2, "rotation": 15, "scaleX": 2, "width": 10, "height": 6},
             "sheet1/fist": {"x": 2, "width": 12, "height": 6},
             "sheet2/claw": {"width": 4, "height": 4},
             "missing/ghost": {"width": 4, "height": 4}},
    "box": {"hit": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 4, 0, 0, 4]}}
  }}]})";

std::shared_ptr<const skel::SkeletonData> load(const char* json) {
  auto r = skel::readSkeletonJson(json, "figure.json", 1);
  EXPECT_TRUE(r) << r.error;
  return r.data;
}

}  // namespace

TEST(Draw, PlacesEachPictureFromItsBoneInScreenOrientation) {
  Canvas canvas;  // outlives the figure, whose pictures report to it
  skel::Skeleton sk(load(kFigure));
  canvas.install(sk);
  sk.color = {1, 1, 1, 0.5f};
  canvas.draw(sk);
  // One picture per visible region; the empty slot and the bounding box show none.
  EXPECT_EQ(canvas.created, 2);
  EXPECT_EQ(canvas.shown, (std::vector<std::string>{"sheet1/glow", "sheet1/hand"}));

  const double c30 = std::cos(M_PI / 6);
  const skel::ImagePose& hand = canvas.find("sheet1/hand")->pose;
  EXPECT_NEAR(hand.x, 10 + 2 * c30, 1e-4);
  EXPECT_NEAR(hand.y, -21, 1e-4);  // y turned downward
  EXPECT_NEAR(hand.rotation, -45, 1e-3);
  EXPECT_NEAR(hand.scaleX, 2, 1e-5);
  EXPECT_NEAR(hand.scaleY, 1, 1e-5);
  EXPECT_EQ(hand.width, 10);
  EXPECT_EQ(hand.height, 6);
  EXPECT_FALSE(hand.additive);
  EXPECT_NEAR(hand.tint.a, 0.5, 1e-6);

  const skel::ImagePose& glow = canvas.find("sheet1/glow")->pose;
  EXPECT_TRUE(glow.additive);
  EXPECT_NEAR(glow.tint.g, 128 / 255.0, 1e-6);
  EXPECT_NEAR(glow.tint.a, 0.5 * 128 / 255.0, 1e-6);  // the skeleton's colour times the slot's

  struct Mirror {
    bool x, y;
    double px, py, rotation, sx, sy;
  };
  const Mirror mirrors[] = {
      {true, false, -(10 + 2 * c30), -21, 45, -2, 1},
      {false, true, 10 + 2 * c30, 21, 45, 2, -1},
      {true, true, -(10 + 2 * c30), 21, -45, -2, -1},
  };
  for (const Mirror& m : mirrors) {
    SCOPED_TRACE(std::to_string(m.x) + std::to_string(m.y));
    sk.flipX = m.x;
    sk.flipY = m.y;
    canvas.draw(sk);
    const skel::ImagePose& p = canvas.find("sheet1/hand")->pose;
    EXPECT_NEAR(p.x, m.px, 1e-4);
    EXPECT_NEAR(p.y, m.py, 1e-4);
    EXPECT_NEAR(p.rotation, m.rotation, 1e-3);
    EXPECT_NEAR(p.scaleX, m.sx, 1e-5);
    EXPECT_NEAR(p.scaleY, m.sy, 1e-5);
  }
}

TEST(Draw, PicturesAreMadeOnceReusedWithinASheetAndFollowTheDrawOrder) {
  Canvas canvas;  // outlives the figure, whose pictures report to it
  skel::Skeleton sk(load(kFigure));
  canvas.install(sk);
  for (int i = 0; i < 5; ++i) canvas.draw(sk);
  EXPECT_EQ(canvas.created, 2);
  EXPECT_EQ(canvas.destroyed, 0);

  // Re-inserted at every drawing in draw order.
  std::swap(sk.drawOrder[0], sk.drawOrder[1]);
  canvas.draw(sk);
  EXPECT_EQ(canvas.shown, (std::vector<std::string>{"sheet1/hand", "sheet1/glow"}));

  // Same sheet: the picture switches in place.
  FakeImage* before = canvas.find("sheet1/hand");
  ASSERT_TRUE(sk.setAttachment("hand", "sheet1/fist"));
  canvas.draw(sk);
  EXPECT_EQ(canvas.find("sheet1/fist"), before);
  EXPECT_EQ(before->pose.width, 12);
  EXPECT_EQ(canvas.created, 2);

  // Another sheet: the old picture goes, a new one comes.
  ASSERT_TRUE(sk.setAttachment("hand", "sheet2/claw"));
  canvas.draw(sk);
  EXPECT_EQ(canvas.created, 3);
  EXPECT_EQ(canvas.destroyed, 1);
  EXPECT_NE(canvas.find("sheet2/claw"), nullptr);

  // A picture no sheet has: nothing shown, and not asked for again at every drawing.
  ASSERT_TRUE(sk.setAttachment("hand", "missing/ghost"));
  int asked = canvas.asked;
  canvas.draw(sk);
  canvas.draw(sk);
  EXPECT_EQ(canvas.asked, asked + 1);
  EXPECT_EQ(canvas.find("sheet2/claw"), nullptr);
  EXPECT_EQ(canvas.shown, (std::vector<std::string>{"sheet1/glow"}));

  // A slot that loses its attachment loses its picture.
  skel::Skeleton::setSlotAttachment(*sk.findSlot("glow"), nullptr);
  canvas.draw(sk);
  EXPECT_TRUE(canvas.live.empty());
  EXPECT_TRUE(canvas.shown.empty());
}

TEST(Draw, AFrameStepAllocatesNothingOnceTheFigureIsBuilt) {
  SKIP_WITHOUT_EXAMPLES();
  auto r = skel::readSkeletonFile(skeltest::example("spineboy-ess"), 0.25f);
  ASSERT_TRUE(r) << r.error;
  Canvas canvas;
  skel::Skeleton sk(r.data);
  canvas.install(sk);
  // Every picture of this figure counts as one sheet, so attachment keys reuse pictures.
  sk.modifyImage = [](skel::Image& image, const skel::RegionAttachment& a) { return true; };
  auto mixes = std::make_shared<skel::AnimationStateData>(r.data);
  skel::AnimationState state(mixes);
  auto frame = [&] {
    canvas.shown.clear();
    state.update(1 / 60.f);
    state.apply(sk);
    sk.updateWorldTransform();
  };
  state.setAnimation(0, "run", true);
  for (int i = 0; i < 60; ++i) frame();
  mixes->setMix("run", "walk", 0.5f);
  state.setAnimation(0, "walk", true);
  canvas.record = false;

  g_allocations = 0;
  g_counting = true;
  for (int i = 0; i < 120; ++i) frame();  // through the cross-fade and on
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_GT(canvas.shows, 120 * 10);
}
