// The skeleton actor's meshes: a triangle list over the sheet frame of the mesh's picture,
// made again when the picture changes.
#include "engine/Mesh.h"
#include "game/helpers/SpineHelper.h"

namespace {

class SheetMesh : public skel::MeshImage {
 public:
  SheetMesh(eng::Ref<eng::Mesh> m, FigureGroup* figure) : mesh_(std::move(m)), figure_(figure) {}
  ~SheetMesh() override { mesh_->removeSelf(); }

  void show(const skel::MeshPose& p) override {
    if (figure_) figure_->shown(mesh_);  // the group follows the draw order
    mesh_->setTriangles(p.vertices, p.uvs, p.vertexCount, p.triangles, p.indexCount);
    mesh_->fill = eng::Color{p.tint.r, p.tint.g, p.tint.b, 1};
    mesh_->alpha = p.tint.a;
    mesh_->blendMode = p.additive ? eng::Blend::Additive : eng::Blend::Normal;
  }

 private:
  eng::Ref<eng::Mesh> mesh_;
  FigureGroup* figure_;
};

}  // namespace

std::unique_ptr<skel::MeshImage> SpineHelper::createMesh(const std::string& path) {
  for (const SheetSlot& s : sheets_) {
    if (!s.descriptor || !s.imageSheet) continue;
    auto frame = s.descriptor->getFrameIndex(path);
    if (!frame) continue;
    auto mesh = eng::Mesh::create();
    mesh->setSheetFrame(s.imageSheet, *frame);
    mesh->name = path;
    return std::make_unique<SheetMesh>(std::move(mesh), group_.get());
  }
  return nullptr;
}
