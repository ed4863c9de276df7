// Vertex attachments on our own fixture: meshes plain, weighted and linked, deform and
// sequence timelines, clipping, bounding boxes and points; and broken attachment data.
#include <cmath>

#include "Fixtures.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonJson.h"

namespace {

std::string fixture() { return std::string(SKELETON_DATA_DIR) + "/vertex-attachments.json"; }

std::shared_ptr<const skel::SkeletonData> load() {
  std::vector<std::string> log;
  auto r = skel::readSkeletonFile(fixture(), 1, [&](const std::string& l) { log.push_back(l); });
  EXPECT_TRUE(r) << r.error;
  EXPECT_TRUE(log.empty()) << log.front();
  return r.data;
}

std::vector<float> world(const skel::Skeleton& sk, const char* slot) {
  const skel::Slot* s = const_cast<skel::Skeleton&>(sk).findSlot(slot);
  const auto& v = static_cast<const skel::VertexAttachment&>(*s->attachment);
  std::vector<float> out(v.worldVerticesLength);
  v.computeWorldVertices(sk, *s, 0, v.worldVerticesLength, out.data(), 0, 2);
  return out;
}

void expectNear(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "float " << i;
}

void pose(skel::Skeleton& sk, const char* animation, float time) {
  sk.setToSetupPose();
  sk.data().findAnimation(animation)->apply(sk, time, false, 1, skel::MixBlend::Setup, skel::MixDirection::In);
  sk.updateWorldTransform();
}

// What the drawing hands to the hooks.
struct Recorder {
  struct Shown {
    std::string path;
    std::vector<float> vertices, uvs;
    std::vector<unsigned short> triangles;
    skel::Color tint;
  };
  std::vector<Shown> meshes;
  std::vector<std::string> images;

  struct MeshRec : skel::MeshImage {
    Recorder* r;
    std::string path;
    void show(const skel::MeshPose& p) override {
      r->meshes.push_back({path, std::vector<float>(p.vertices, p.vertices + 2 * p.vertexCount),
                           std::vector<float>(p.uvs, p.uvs + 2 * p.vertexCount),
                           std::vector<unsigned short>(p.triangles, p.triangles + p.indexCount), p.tint});
    }
  };
  struct ImageRec : skel::Image {
    Recorder* r;
    std::string path;
    void show(const skel::ImagePose&) override { r->images.push_back(path); }
  };
  void install(skel::Skeleton& sk) {
    sk.createImage = [this](const skel::RegionAttachment& a) {
      auto i = std::make_unique<ImageRec>();
      i->r = this;
      i->path = a.path;
      return i;
    };
    sk.modifyImage = [](skel::Image&, const skel::RegionAttachment&) { return false; };
    sk.createMesh = [this](const std::string& path, const skel::Attachment&) {
      auto m = std::make_unique<MeshRec>();
      m->r = this;
      m->path = path;
      return m;
    };
  }
  const Shown* mesh(const std::string& path) const {
    for (const auto& m : meshes)
      if (m.path == path) return &m;
    return nullptr;
  }
};

double area(const Recorder::Shown& m) {
  double total = 0;
  for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
    const float* a = &m.vertices[2 * m.triangles[t]];
    const float* b = &m.vertices[2 * m.triangles[t + 1]];
    const float* c = &m.vertices[2 * m.triangles[t + 2]];
    total += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
  }
  return total;
}

}  // namespace

TEST(Vertices, MeshesPlainAndWeightedBoxesAndPointsFollowTheirBones) {
  auto data = load();
  skel::Skeleton sk(data);
  sk.updateWorldTransform();
  // Bone a sits at (10, 0); bone b at (10, 10), turned a quarter.
  expectNear(world(sk, "plain"), {9, -1, 11, -1, 11, 1, 9, 1});
  // One vertex on a, one halfway between a and b, one on b.
  expectNear(world(sk, "weighted"), {10, 0, 11, 6, 9, 10});
  expectNear(world(sk, "box"), {10, 0, 11, 0, 9, 10});
  const auto* tip = static_cast<const skel::PointAttachment*>(sk.findSlot("marker")->attachment);
  float x, y;
  tip->computeWorldPosition(*sk.findSlot("marker"), x, y);
  EXPECT_NEAR(x, 10, 1e-4);
  EXPECT_NEAR(y, 11, 1e-4);
  EXPECT_NEAR(tip->computeWorldRotation(*sk.findSlot("marker")), 90, 1e-3);

  // The figure's mirroring reaches weighted vertices through the bones.
  sk.flipX = true;
  sk.updateWorldTransform();
  expectNear(world(sk, "weighted"), {-10, 0, -11, 6, -9, 10});
}

TEST(Vertices, DeformTimelinesMoveVerticesAndLinkedMeshesFollowTheirParentWhenTheyInherit) {
  auto data = load();
  skel::Skeleton sk(data);
  pose(sk, "deform", 0.5f);  // halfway from +1 on vertex 1's x back to the setup
  expectNear(world(sk, "plain"), {9, -1, 11.5f, -1, 11, 1, 9, 1});
  pose(sk, "deform", 2);
  expectNear(world(sk, "plain"), {9, -1, 11, -1, 11, 1, 9, 1});

  // Weighted: the offset moves one bone's influence of vertex 1 by (0, 2), half weighted.
  pose(sk, "deformWeighted", 0);
  expectNear(world(sk, "weighted"), {10, 0, 11, 7, 9, 10});

  // A linked mesh shares its parent's geometry; with "timelines" (the default) its
  // parent's deform keys move it too, without them they do not.
  ASSERT_TRUE(sk.setAttachment("plain", "copy"));
  const auto* copy = static_cast<const skel::MeshAttachment*>(sk.findSlot("plain")->attachment);
  EXPECT_EQ(copy->path, "square-red");
  EXPECT_EQ(copy->triangles.size(), 6u);
  data->findAnimation("deform")->apply(sk, 0, false, 1, skel::MixBlend::Setup, skel::MixDirection::In);
  sk.updateWorldTransform();
  expectNear(world(sk, "plain"), {9, -1, 12, -1, 11, 1, 9, 1});
  ASSERT_TRUE(sk.setAttachment("plain", "alone"));
  EXPECT_TRUE(sk.findSlot("plain")->deform.empty());  // a change of attachment drops the deform
  data->findAnimation("deform")->apply(sk, 0, false, 1, skel::MixBlend::Setup, skel::MixDirection::In);
  sk.updateWorldTransform();
  expectNear(world(sk, "plain"), {9, -1, 11, -1, 11, 1, 9, 1});
}

TEST(Vertices, DeformMixesWithTheTrackAndFadesOut) {
  auto data = load();
  skel::Skeleton sk(data);
  auto mixes = std::make_shared<skel::AnimationStateData>(data);
  mixes->setMix("deform", "seq-hold", 1);
  skel::AnimationState state(mixes);
  state.setAnimation(0, "deform", true);
  state.update(0);
  state.apply(sk);
  sk.updateWorldTransform();
  EXPECT_NEAR(world(sk, "plain")[2], 12, 1e-4);
  // Half way into an animation that does not key the mesh: half way back to the setup.
  state.setAnimation(0, "seq-hold", true);
  state.update(0.5f);
  state.apply(sk);
  sk.updateWorldTransform();
  EXPECT_NEAR(world(sk, "plain")[2], 11.25f, 1e-3);  // the deform itself stood at 11.5
}

TEST(Vertices, SequenceTimelinesStepThroughFramesInEveryMode) {
  auto data = load();
  skel::Skeleton sk(data);
  Recorder rec;
  rec.install(sk);
  sk.updateWorldTransform();
  ASSERT_EQ(rec.images.size(), 2u);  // "later" and the flag; the clipped region is a mesh
  EXPECT_EQ(rec.images[1], "flag/f02");  // the setup frame, numbered from 1 with two digits

  // Four frames, a quarter of a second each; at 1.25 s five frames have passed.
  const struct {
    const char* mode;
    int index;
  } cases[] = {{"hold", 2}, {"once", 3}, {"loop", 1}, {"pingpong", 1},
               {"onceReverse", 0}, {"loopReverse", 2}, {"pingpongReverse", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    pose(sk, (std::string("seq-") + c.mode).c_str(), 1.25f);
    EXPECT_EQ(sk.findSlot("seq")->sequenceIndex, c.index);
  }
  rec.images.clear();
  pose(sk, "seq-loop", 0.3f);
  EXPECT_EQ(rec.images.back(), "flag/f02");  // index 1
  EXPECT_EQ(sk.findSlot("seq")->sequenceIndex, 1);

  // A mesh's sequence picks the picture its triangles show: frames numbered from 0 here.
  EXPECT_NE(rec.mesh("wave/w2"), nullptr);  // the setup frame
  rec.meshes.clear();
  pose(sk, "seq-mesh", 0.3f);
  EXPECT_NE(rec.mesh("wave/w1"), nullptr);
}

TEST(Vertices, MeshesAreDrawnAsTrianglesAndClippingCutsTheSlotsUpToItsEnd) {
  auto data = load();
  skel::Skeleton sk(data);
  Recorder rec;
  rec.install(sk);
  sk.updateWorldTransform();
  // The plain mesh, in the drawing's orientation (y down).
  const Recorder::Shown* square = rec.mesh("square");
  ASSERT_NE(square, nullptr);
  expectNear(square->vertices, {9, 1, 11, 1, 11, -1, 9, -1});
  EXPECT_EQ(square->triangles, (std::vector<unsigned short>{0, 1, 2, 2, 3, 0}));
  // The 8 x 8 region centred on the origin, clipped to the triangle (0,0) (4,0) (0,4).
  const Recorder::Shown* big = rec.mesh("big");
  ASSERT_NE(big, nullptr);
  EXPECT_NEAR(area(*big), 8, 1e-3);
  for (size_t i = 0; i < big->vertices.size(); i += 2) {
    float x = big->vertices[i], y = -big->vertices[i + 1];
    EXPECT_GE(x, -1e-4);
    EXPECT_GE(y, -1e-4);
    EXPECT_LE(x + y, 4 + 1e-4);
    // Texture coordinates follow the picture: u from the left edge at -4, v from the top at 4.
    EXPECT_NEAR(big->uvs[i], (x + 4) / 8, 1e-4);
    EXPECT_NEAR(big->uvs[i + 1], (4 - y) / 8, 1e-4);
  }
  // The slot after the clip's end is a plain picture again.
  EXPECT_EQ(rec.images.front(), "later");

  // A slot colour tints the mesh.
  sk.findSlot("plain")->color = {0.5f, 1, 1, 0.25f};
  rec.meshes.clear();
  sk.updateWorldTransform();
  EXPECT_FLOAT_EQ(rec.mesh("square")->tint.r, 0.5f);
  EXPECT_FLOAT_EQ(rec.mesh("square")->tint.a, 0.25f);
}

TEST(Vertices, BrokenAttachmentsGiveAClearError) {
  const std::string head = R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],"skins":[{"name":"default","attachments":{"s":{"m":)";
  const struct {
    const char* attachment;
    const char* says;
  } cases[] = {
      {R"({"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,3],"vertices":[0,0,1,0,0,1]})", "out of range"},
      {R"({"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[1,5,0,0,1,1,0,0,0,1,1,0,0,1,1]})", "bone that does not exist"},
      {R"({"type":"mesh","uvs":[0,0,1,0,0],"triangles":[0,1,2],"vertices":[0,0,1,0,0,1]})", "odd number"},
      {R"({"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[1,0,0,0]})", "too few vertices"},
      {R"({"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2]})", "no vertices"},
      {R"({"type":"linkedmesh","parent":"nothing"})", "unknown parent mesh"},
      {R"({"type":"clipping","end":"nowhere","vertexCount":3,"vertices":[0,0,1,0,0,1]})", "unknown slot"},
      {R"({"type":"path","vertexCount":6,"vertices":[0,0,1,0,0,1,0,0,1,0,0,1],"lengths":[]})", "length"},
      {R"({"width":2,"sequence":{"count":0}})", "out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attachment);
    auto r = skel::readSkeletonJson(head + c.attachment + "}}}]}", "broken.json", 1);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.error.rfind("broken.json: ", 0), 0u) << r.error;
  }
  // Deform keys for more vertices than the mesh has.
  auto r = skel::readSkeletonJson(
      head + R"({"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[0,0,1,0,0,1]}}}}],)"
             R"("animations":{"a":{"attachments":{"default":{"s":{"m":{"deform":[{"offset":4,"vertices":[1,2,3]}]}}}}}}})",
      "broken.json", 1);
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("more vertices"), std::string::npos) << r.error;
}

TEST(Vertices, ADeeplyNestedSkippedTimelineLoadsWithoutExhaustingTheStack) {
  std::string deep(200000, '[');
  deep += std::string(200000, ']');
  auto r = skel::readSkeletonJson(R"({"bones":[{"name":"root"}],"animations":{"a":{"bones":{"root":{"wobble":)" + deep + "}}}}}",
                                  "deep.json", 1);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.data->animations.size(), 1u);
}

TEST(Vertices, TwoColourTintLoadsAndAnimatesBothColours) {
  const char* file = R"({"bones":[{"name":"root"}],
    "slots":[{"name":"s","bone":"root","color":"ffffffff","dark":"102030"}],
    "animations":{"tint":{"slots":{"s":{"rgba2":[{"time":0,"light":"ff0000ff","dark":"00ff00"},
                                              {"time":1,"light":"0000ff80","dark":"0000ff"}]}}},
                  "whiten":{"slots":{"s":{"rgb2":[{"time":0,"light":"ffffff","dark":"ffffff"}]}}}}})";
  std::vector<std::string> log;
  auto r = skel::readSkeletonJson(file, "tint.json", 1, [&](const std::string& l) { log.push_back(l); });
  ASSERT_TRUE(r) << r.error;
  EXPECT_TRUE(log.empty()) << log.front();
  skel::Skeleton sk(r.data);
  EXPECT_NEAR(sk.slots[0].dark.g, 0x20 / 255.f, 1e-6);
  r.data->findAnimation("tint")->apply(sk, 0.5f, false, 1, skel::MixBlend::Replace, skel::MixDirection::In);
  const skel::Slot& s = sk.slots[0];
  EXPECT_NEAR(s.color.r, 0.5f, 1e-3);
  EXPECT_NEAR(s.color.b, 0.5f, 1e-3);
  EXPECT_NEAR(s.color.a, (1 + 128 / 255.f) / 2, 1e-3);
  EXPECT_NEAR(s.dark.g, 0.5f, 1e-3);
  EXPECT_NEAR(s.dark.b, 0.5f, 1e-3);
  r.data->findAnimation("whiten")->apply(sk, 0, false, 1, skel::MixBlend::Replace, skel::MixDirection::In);
  EXPECT_NEAR(s.dark.r, 1, 1e-6);
  EXPECT_NEAR(s.color.g, 1, 1e-6);
  EXPECT_NEAR(s.color.a, (1 + 128 / 255.f) / 2, 1e-3);  // rgb2 keys no alpha
}
