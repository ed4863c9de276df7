// Content check of the three skeleton files: their slots and skins against the
// roster, every attachment against the sheets of its view, the animations the
// game plays, and the figure's size and origin as the skeleton runtime poses it.
#include "Resources.h"
#include "game/helpers/heroSettings.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace contentcheck;

namespace {

// Merges the names of all sheets of a view into one set, since an attachment refers to a frame by
// name without saying which sheet holds it.
std::set<std::string> viewFrames(const std::string& view) {
  std::set<std::string> all;
  for (const auto& [sheet, list] : frameNamesOfView(view)) all.insert(list.begin(), list.end());
  return all;
}

// The parameter is the view's name, which is also the skeleton file's name without its extension.
class SkeletonFile : public ::testing::TestWithParam<std::string> {};

TEST_P(SkeletonFile, SlotsAreThePartWordsAndShadow) {
  auto doc = readJson(GetParam() + ".json");
  // A search that may only match at position 0 is a prefix test: any version starting with "4.2"
  // gives 0, anything else gives npos.
  EXPECT_EQ(doc["skeleton"]["spine"].get<std::string>().rfind("4.2", 0), 0u);
  std::set<std::string> slots, expected;
  for (const auto& s : doc["slots"]) slots.insert(s["name"]);
  for (const auto& w : partWords(GetParam())) expected.insert(w);
  expected.insert("shadow");
  EXPECT_EQ(slots, expected);
  // Slots are stored in drawing order, so the first one is painted beneath the others.
  EXPECT_EQ(doc["slots"][0]["name"], "shadow") << "the shadow lies under the figure";
}

TEST_P(SkeletonFile, HoldsEveryRosterSkinAndEveryAttachmentNamesAFrameOfTheView) {
  const std::string view = GetParam();
  auto doc = readJson(view + ".json");
  auto frames = viewFrames(view);
  std::set<std::string> skins, used;
  for (const auto& skin : doc["skins"]) {
    std::string skinName = skin["name"];
    // The default skin is no roster entry and so stays out of the comparison and the minimum of
    // three pictures, but the frames it uses still count as shown.
    if (skinName != "default") skins.insert(skinName);
    int regions = 0;
    for (auto& [slot, entries] : skin["attachments"].items())
      for (auto& [key, a] : entries.items()) {
        // A missing type means a region, and a missing name means that the entry's key is the
        // frame name. Other kinds, such as bounding boxes, show no picture and are skipped.
        if (a.value("type", "region") != "region") continue;
        ++regions;
        std::string name = a.value("name", key);
        EXPECT_TRUE(frames.count(name)) << skinName << "/" << slot << ": " << name << " is no frame of " << view;
        used.insert(name);
      }
    if (skinName != "default") {
      EXPECT_GE(regions, 3) << skinName << " is barely dressed";
    }
  }
  const auto& roster = heroSettings::skinNames();
  // Comparing sets catches both a roster skin absent from the file and a skin in the file that the
  // roster does not know.
  EXPECT_EQ(skins, std::set<std::string>(roster.begin(), roster.end()));
  // The reverse of the check above: a frame packed into a sheet but used by no skin of this view
  // fails too.
  for (const auto& f : frames) EXPECT_TRUE(used.count(f)) << f << " is never shown";
}

TEST_P(SkeletonFile, MainBonesCarryBoundingBoxes) {
  auto doc = readJson(GetParam() + ".json");
  std::map<std::string, std::string> boneOfSlot;
  // A box may sit in a different slot from the part it covers, so parts and boxes are matched
  // through the bone they share.
  for (const auto& s : doc["slots"]) boneOfSlot[s["name"]] = s["bone"];
  std::set<std::string> boxedBones;
  for (const auto& skin : doc["skins"])
    for (auto& [slot, entries] : skin["attachments"].items())
      for (auto& [key, a] : entries.items())
        if (a.value("type", "") == "boundingbox") {
          boxedBones.insert(boneOfSlot[slot]);
          // Each vertex is a plain x, y pair: four vertices need eight numbers.
          EXPECT_EQ(a["vertices"].size(), 2 * a["vertexCount"].get<std::size_t>());
        }
  // Every slot on a boxed bone counts as covered, including slots that hold no box themselves.
  std::set<std::string> partsWithBox;
  for (auto& [slot, bone] : boneOfSlot)
    if (boxedBones.count(bone)) partsWithBox.insert(slot);
  // Hair and the words "Front", "Side" and "Back" need no box; "SideHead" and "BackHead" do,
  // because the test looks for "Head" anywhere in the word.
  for (const auto& w : partWords(GetParam()))
    if (w.find("Head") != std::string::npos || w == "Body" || w == "Legs" || w.find("Arm") != std::string::npos) {
      EXPECT_TRUE(partsWithBox.count(w)) << "no bounding box on the bone of " << w;
    }
}

INSTANTIATE_TEST_SUITE_P(Views, SkeletonFile, ::testing::Values("front", "side", "back"),
                         [](const auto& info) { return info.param; });

TEST(SkeletonFiles, HoldTheAnimationsTheGamePlays) {
  struct Want {
    std::string file, animation;
    double minSeconds, maxSeconds;
  };
  for (const auto& w : std::vector<Want>{{"front", "idle", 0.5, 3},
                                         {"front", "punch", 0.2, 0.3},
                                         {"front", "powerUp", 0.8, 1.2},
                                         {"side", "side", 0.4, 3},
                                         {"back", "back", 0.4, 3}}) {
    SCOPED_TRACE(w.file + " " + w.animation);
    std::vector<std::string> log;
    // Lines the reader reports are collected, because a file can load and still draw remarks;
    // those fail the test as well.
    auto loaded = skel::readSkeletonFile(kResources + "/" + w.file + ".json", 0.25f,
                                         [&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(loaded) << loaded.error;
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE(log.empty()) << log.front();
    const skel::Animation* a = loaded.data->findAnimation(w.animation);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(a->duration, w.minSeconds);
    EXPECT_LE(a->duration, w.maxSeconds);
  }
}

// Records where the runtime puts each picture.
struct Shot {
  std::string name;
  skel::ImagePose pose;
};
// Stands in for a drawn picture and appends its name and pose to the caller's list at every
// show(). It keeps a reference, so the list must outlive it.
class Recorder : public skel::Image {
 public:
  Recorder(std::vector<Shot>& out, std::string name) : out_(out), name_(std::move(name)) {}
  void show(const skel::ImagePose& pose) override { out_.push_back({name_, pose}); }

 private:
  std::vector<Shot>& out_;
  std::string name_;
};

// Poses one skin without any animation and returns a shot for each picture shown.
std::vector<Shot> setupPose(const std::string& view, const std::string& skin) {
  auto loaded = skel::readSkeletonFile(kResources + "/" + view + ".json", 0.25f);
  EXPECT_TRUE(loaded) << loaded.error;
  std::vector<Shot> shots;
  // GoogleTest's ASSERT macros cannot be used in a function that returns a value, so a failed load
  // is recorded above and leaves here with an empty list.
  if (!loaded) return shots;
  skel::Skeleton sk(loaded.data);
  // The hooks are set before any pose call, so that every picture the skeleton creates is a
  // Recorder writing into shots.
  sk.createImage = [&](const skel::RegionAttachment& a) { return std::make_unique<Recorder>(shots, a.name); };
  sk.modifyImage = [](skel::Image&, const skel::RegionAttachment&) { return false; };
  sk.setToSetupPose();
  EXPECT_TRUE(sk.setSkin(skin)) << skin;
  // The order matters: the skin is chosen first, then the slots are reset so that they take its
  // attachments, and the world transform comes last because the final positions depend on the
  // bones.
  sk.setSlotsToSetupPose();
  sk.updateWorldTransform();
  return shots;
}

TEST(SkeletonFiles, FiguresStandAboutFortyEightUnitsTallOnTheirFeet) {
  for (const auto& view : views()) {
    for (const auto& skin : heroSettings::skinNames()) {
      SCOPED_TRACE(view + " " + skin);
      auto shots = setupPose(view, skin);
      // The starting values lie far outside the accepted ranges, so a figure with no pictures, no
      // body or, in the side view, no right arm fails the checks below rather than passing by
      // default.
      double top = 1e9, bottom = -1e9, bodyY = 1e9, armX = 0;
      bool shadow = false;
      for (const auto& s : shots) {
        // The shadow is judged on its own and kept out of the extent, as its lower half would
        // otherwise count as the feet.
        if (s.name == "shadow") {
          shadow = true;
          EXPECT_NEAR(s.pose.y, 0, 1.5) << "the shadow lies at the feet";
          continue;
        }
        // y grows downwards and the pose gives the picture's centre: a picture 16 high at y = -40
        // has its top at -48. The height above the origin is therefore -top.
        top = std::min<double>(top, s.pose.y - s.pose.height / 2);
        bottom = std::max<double>(bottom, s.pose.y + s.pose.height / 2);
        std::string lower = s.name;
        for (auto& c : lower) c = static_cast<char>(std::tolower(c));
        if (lower.find("body") != std::string::npos) bodyY = s.pose.y;
        if (lower.find("rightarm") != std::string::npos) armX = s.pose.x;
      }
      EXPECT_TRUE(shadow);
      EXPECT_NEAR(bottom, 0, 1.0) << "feet at the origin";
      EXPECT_GE(-top, 44);
      EXPECT_LE(-top, 62);
      EXPECT_NEAR(bodyY, -22, 1.0) << "body centre 22 units above the origin";
      if (view == "side") {
        // The right arm's centre must lie more than two units left of the origin.
        EXPECT_LT(armX, -2) << "the side figure faces left";
      }
    }
  }
}

TEST(SkeletonFiles, LoneBackLegsFrameBelongsToAHerosLegs) {
  auto back6 = readJson("back/back6.json");
  std::string lone = back6["frameIndex"].begin().key();
  auto doc = readJson("back.json");
  bool onLegs = false;
  // One skin with this frame in its Legs slot is enough. contains() comes first because operator[]
  // on this non-const document would insert an empty "Legs" entry into skins that have none.
  for (const auto& skin : doc["skins"])
    if (skin["attachments"].contains("Legs"))
      for (auto& [key, a] : skin["attachments"]["Legs"].items()) onLegs |= a.value("name", key) == lone;
  EXPECT_TRUE(onLegs) << lone;
}

}  // namespace
