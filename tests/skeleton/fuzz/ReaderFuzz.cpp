// One fuzz input: a skeleton file read, then, when it loads, worn in every skin and played
// through every animation while being drawn (meshes, clipping, sequences), so that whatever
// the reader accepts also poses and draws without a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonJson.h"

namespace {

struct NullImage : skel::Image {
  void show(const skel::ImagePose&) override {}
};
struct NullMesh : skel::MeshImage {
  float sum = 0;
  void show(const skel::MeshPose& p) override {
    // Touch every vertex and index handed over, as a renderer would.
    for (int i = 0; i < p.indexCount; ++i)
      if (p.triangles[i] < p.vertexCount) sum += p.vertices[2 * p.triangles[i]] + p.uvs[2 * p.triangles[i] + 1];
  }
};

void play(const std::shared_ptr<const skel::SkeletonData>& data, const skel::Skin* skin) {
  skel::Skeleton sk(data);
  sk.createImage = [](const skel::RegionAttachment&) { return std::make_unique<NullImage>(); };
  sk.modifyImage = [](skel::Image&, const skel::RegionAttachment&) { return true; };
  sk.createMesh = [](const std::string&, const skel::Attachment&) { return std::make_unique<NullMesh>(); };
  if (skin) sk.setSkin(skin);
  sk.setSlotsToSetupPose();
  sk.updateWorldTransform();
  auto mixes = std::make_shared<skel::AnimationStateData>(data);
  mixes->defaultMix = 0.1f;
  skel::AnimationState state(mixes);
  for (const auto& a : data->animations) {
    state.setAnimation(0, a.get(), true);
    for (int i = 0; i < 8; ++i) {
      state.update(0.07f);
      state.apply(sk);
      sk.updateWorldTransform();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  auto r = skel::readSkeletonJson(text, "fuzz.json", 0.5f, [](const std::string&) {});
  if (!r) return 0;
  play(r.data, nullptr);
  for (const auto& s : r.data->skins) play(r.data, s.get());
  return 0;
}
