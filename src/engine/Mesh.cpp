/*
 * Keeps a triangle list with an optional picture and draws it through the render context.
 * setTriangles() stores one texture coordinate per point and only triangles whose indices are in
 * range, so render() can index both arrays without checking again. The picture is a plain texture
 * or a sheet frame, and it is sheet_ being set that makes render() map coordinates onto a frame.
 */
#include "Mesh.h"

#include <nlohmann/json.hpp>

#include "Image.h"
#include "Render.h"

namespace eng {

Ref<Mesh> Mesh::create() { return std::make_shared<Mesh>(); }

void Mesh::setTriangles(const float* xy, const float* uv, int vertexCount, const unsigned short* indices,
                        int indexCount) {
  points_.resize(vertexCount > 0 ? static_cast<size_t>(vertexCount) : 0);
  uvs_.resize(points_.size());
  for (size_t i = 0; i < points_.size(); ++i) {
    points_[i] = {xy[2 * i], xy[2 * i + 1]};
    uvs_[i] = uv ? Point{uv[2 * i], uv[2 * i + 1]} : Point{};
  }
  indices_.clear();
  // An incomplete last triple is ignored, and a triangle with one bad index is dropped whole, so
  // triangleCount() can be lower than indexCount / 3.
  for (int i = 0; i + 2 < indexCount; i += 3) {
    if (indices[i] >= points_.size() || indices[i + 1] >= points_.size() || indices[i + 2] >= points_.size()) continue;
    indices_.insert(indices_.end(), {indices[i], indices[i + 1], indices[i + 2]});
  }
}

void Mesh::setTexture(Ref<Texture> texture) {
  texture_ = std::move(texture);
  // A sheet left set would make render() squeeze the new texture's coordinates into the old frame.
  sheet_.reset();
}

void Mesh::setSheetFrame(Ref<ImageSheet> sheet, int frame) {
  sheet_ = std::move(sheet);
  frame_ = frame;
  texture_ = sheet_ ? sheet_->texture() : nullptr;
}

void Mesh::clearPicture() {
  texture_.reset();
  sheet_.reset();
}

Bounds Mesh::localBounds() const {
  Bounds b;
  for (const Point& p : points_) b.add(p);
  return b;
}

void Mesh::dump(nlohmann::json& out) const {
  DisplayObject::dump(out);
  out["vertexCount"] = vertexCount();
  out["triangleCount"] = triangleCount();
}

void Mesh::render(RenderContext& rc, const Affine& pw, double pa) const {
  if (!isVisible || alpha <= 0) return;
  const Affine w = pw * localTransform();
  Color c = fill;
  c.a = static_cast<float>(c.a * pa * alpha);
  SDL_Texture* tex = texture_ ? texture_->textureFor(rc.renderer) : nullptr;
  // Texture coordinates: the picture's 0..1 onto the whole texture or the sheet frame.
  double u0 = 0, v0 = 0, us = 1, vs = 1;
  if (sheet_ && tex) {
    const SheetFrame& f = sheet_->frame(frame_);
    double cw = sheet_->record().sheetContentWidth, ch = sheet_->record().sheetContentHeight;
    double fw = f.fullWidth(), fh = f.fullHeight();
    // Taking off the trim offset puts the origin where the untrimmed picture would begin. With f.x
    // 100, sourceX 10, a full width of 50 and a sheet 200 wide, u runs from 0.45 to 0.7.
    u0 = (f.x - (f.hasSource ? f.sourceX : 0)) / cw;
    v0 = (f.y - (f.hasSource ? f.sourceY : 0)) / ch;
    us = fw / cw;
    vs = fh / ch;
  }
  std::vector<RenderContext::Vertex> verts;
  verts.reserve(indices_.size());
  for (unsigned short i : indices_) {
    const Point& uv = uvs_[i];
    verts.push_back({w.apply(points_[i]), c, u0 + uv.x * us, v0 + uv.y * vs});
  }
  rc.triangles(tex, verts, blendMode);
  if (strokeWidth > 0 && outlinePoints.size() >= 2) {
    Color s = strokeColor;
    s.a = static_cast<float>(s.a * pa * alpha);
    rc.stroke(w, outlinePoints, strokeWidth, s, blendMode);
  }
}

}  // namespace eng
