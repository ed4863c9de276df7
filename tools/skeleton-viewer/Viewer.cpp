/*
 * Plays a skeleton file with coloured shapes in place of its images. SkeletonView::open loads the
 * file, chooses the skin, installs the callbacks that make a RegionShape or MeshShape for an
 * attachment, fits the figure to the content area and starts an animation. After that, step
 * advances the state and poses the bones; unless one animation was asked for, it also calls next
 * to go through them in turn. All shapes live in one group and read their line width through a
 * pointer to the view's own field.
 */
#include "Viewer.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Hsv.h"
#include "engine/Mesh.h"
#include "engine/Shapes.h"
#include "skeleton/SkeletonJson.h"

namespace {

// A colour per attachment name, bright enough on the dark background.
eng::Color paletteColor(const std::string& name) {
  // The hash picks only the hue, so a name keeps its colour for the whole run: a hash of 725 gives
  // hue 5.
  size_t h = std::hash<std::string>{}(name);
  const auto rgb = eng::hsvToRgb(static_cast<double>(h % 360), 0.55, 0.95);
  return {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]), 1};
}

// Even a full tint gives an alpha of 0.75, so overlapping parts stay visible through each other.
eng::Color tinted(eng::Color base, const skel::Color& tint) {
  return {base.r * tint.r, base.g * tint.g, base.b * tint.b, 0.75f * tint.a};
}

eng::Color darker(eng::Color c) { return {c.r * 0.35f, c.g * 0.35f, c.b * 0.35f, std::min(1.f, c.a + 0.2f)}; }

// A region as an outlined rectangle.
class RegionShape : public skel::Image {
 public:
  // `figure` and `unit` are borrowed and must outlive the shape. The width is read through the
  // pointer at each show, so a later change of scale reaches shapes that already exist.
  RegionShape(const std::string& name, eng::Group* figure, const double* unit)
      : rect_(eng::Rect::create(0, 0, 1, 1)), color_(paletteColor(name)), figure_(figure), unit_(unit) {
    rect_->name = name;
    rect_->strokeWidth = 0.75;
  }
  ~RegionShape() override { rect_->removeSelf(); }
  void show(const skel::ImagePose& p) override {
    figure_->insert(rect_);
    rect_->x = p.x;
    rect_->y = p.y;
    rect_->rotation = p.rotation;
    rect_->xScale = p.scaleX;
    rect_->yScale = p.scaleY;
    rect_->width = p.width;
    rect_->height = p.height;
    rect_->fill = tinted(color_, p.tint);
    rect_->strokeColor = darker(rect_->fill);
    // The rectangle's own scale would thicken its outline too, so the width is divided by the
    // geometric mean of both scales: 4 and 1 give 2. The absolute value allows for mirrored parts,
    // and the floor of 0.05 avoids dividing by zero when a part is scaled to nothing.
    rect_->strokeWidth = *unit_ / std::max(0.05, std::sqrt(std::fabs(double(p.scaleX) * p.scaleY)));
    rect_->blendMode = p.additive ? eng::Blend::Additive : eng::Blend::Normal;
  }

 private:
  eng::Ref<eng::Rect> rect_;
  eng::Color color_;
  eng::Group* figure_;
  const double* unit_;  // a line's width in the figure's units
};

// A mesh (or a clipped region) as its triangles, filled, with the hull outlined.
class MeshShape : public skel::MeshImage {
 public:
  MeshShape(const std::string& name, const skel::Attachment& a, eng::Group* figure, const double* unit)
      : mesh_(eng::Mesh::create()), color_(paletteColor(name)), figure_(figure), unit_(unit) {
    mesh_->name = name;
    mesh_->strokeWidth = 0.75;
    if (a.type == skel::AttachmentType::Mesh) {
      const auto& m = static_cast<const skel::MeshAttachment&>(a);
      // hullLength counts floats, two to a point. A region has no hull data; its four corners
      // serve as both hull and vertex count.
      hull_ = m.hullLength / 2;
      vertexCount_ = m.vertexCount();
    } else {
      hull_ = vertexCount_ = 4;
    }
  }
  ~MeshShape() override { mesh_->removeSelf(); }
  void show(const skel::MeshPose& p) override {
    figure_->insert(mesh_);
    mesh_->setTriangles(p.vertices, p.uvs, p.vertexCount, p.triangles, p.indexCount);
    mesh_->fill = tinted(color_, p.tint);
    mesh_->strokeColor = darker(mesh_->fill);
    mesh_->strokeWidth = *unit_;
    // Emptied at each show, so a clipped pose is left without outline points and doesn't keep
    // those of an earlier one.
    mesh_->outlinePoints.clear();
    if (p.vertexCount == vertexCount_)  // not clipped: the hull is the first vertices
      for (int i = 0; i < hull_; ++i) mesh_->outlinePoints.push_back({p.vertices[2 * i], p.vertices[2 * i + 1]});
    mesh_->blendMode = p.additive ? eng::Blend::Additive : eng::Blend::Normal;
  }

 private:
  eng::Ref<eng::Mesh> mesh_;
  eng::Color color_;
  eng::Group* figure_;
  const double* unit_;
  int hull_ = 0, vertexCount_ = 0;
};

}  // namespace

// On failure returns false with `error` set. The figure joins `parent` only after the file, skin
// and animation have been checked, so a failed open adds nothing to it.
bool SkeletonView::open(const Options& o, eng::Group& parent) {
  auto r = skel::readSkeletonFile(o.file, o.scale, [this](const std::string& line) { skipped.push_back(line); });
  if (!r) {
    error = r.error;
    return false;
  }
  data_ = r.data;
  skeleton_ = std::make_unique<skel::Skeleton>(data_);
  if (o.skin) {
    if (!skeleton_->setSkin(*o.skin)) {
      error = o.file + ": no skin named \"" + *o.skin + "\"";
      return false;
    }
  } else if (!data_->skins.empty()) {
    skeleton_->setSkin(data_->skins.front().get());
  }
  skeleton_->setSlotsToSetupPose();
  if (o.animation && !data_->findAnimation(*o.animation)) {
    error = o.file + ": no animation named \"" + *o.animation + "\"";
    return false;
  }
  only_ = o.animation;
  figure_ = eng::Group::create("figure");
  parent.insert(figure_);
  eng::Group* figure = figure_.get();
  // The width isn't known yet; fit sets it further down. Since the shapes keep this address, the
  // view must stay where it is in memory while they exist.
  const double* unit = &lineWidth_;
  skeleton_->createImage = [figure, unit](const skel::RegionAttachment& a) -> std::unique_ptr<skel::Image> {
    return std::make_unique<RegionShape>(a.name, figure, unit);
  };
  skeleton_->modifyImage = [](skel::Image&, const skel::RegionAttachment&) { return false; };
  skeleton_->createMesh = [figure, unit](const std::string& path,
                                         const skel::Attachment& a) -> std::unique_ptr<skel::MeshImage> {
    return std::make_unique<MeshShape>(path, a, figure, unit);
  };
  auto mixes = std::make_shared<skel::AnimationStateData>(data_);
  mixes->defaultMix = 0.2f;
  state_ = std::make_unique<skel::AnimationState>(mixes);
  // fit measures world positions, so the setup pose has to be worked out before it, and before any
  // animation moves the bones.
  skeleton_->updateWorldTransform();
  fit(parent);
  playing_ = 0;
  left_ = 0;
  if (only_) state_->setAnimation(0, *only_, true);
  else next();
  return true;
}

// Scales and places the figure so that its setup pose fills most of the content area.
void SkeletonView::fit(eng::Group& parent) {
  float x0, y0, x1, y1;
  bool any = skeleton_->bounds(x0, y0, x1, y1);
  // Meshes count too.
  std::vector<float> world;
  for (const skel::Slot* s : skeleton_->drawOrder) {
    if (!s->attachment || s->attachment->type != skel::AttachmentType::Mesh) continue;
    const auto& m = static_cast<const skel::MeshAttachment&>(*s->attachment);
    world.resize(m.worldVerticesLength);
    m.computeWorldVertices(*skeleton_, *s, 0, m.worldVerticesLength, world.data(), 0, 2);
    for (size_t i = 0; i + 1 < world.size(); i += 2) {
      // World space has y up and the content area y down, hence the sign. The first vertex starts
      // the box if bounds found nothing, as the corners hold no usable values until then.
      float x = world[i], y = -world[i + 1];
      if (!any) x0 = x1 = x, y0 = y1 = y, any = true;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  const double W = eng::contentWidth(), H = eng::contentHeight();
  // An empty or flat box would make the scale below divide by zero, so the figure is just centred
  // at the scale it has.
  if (!any || x1 <= x0 || y1 <= y0) {
    figure_->x = W / 2;
    figure_->y = H / 2;
    return;
  }
  // The tighter direction wins. In a 320 x 480 area, a box of x -100..100 and y -400..0 allows
  // 1.36 across and 0.84 down, so s is 0.84; y becomes 240 + 200 * 0.84 = 408, and the figure
  // spans 72 to 408, centred on 240.
  double s = std::min(W * 0.85 / (x1 - x0), H * 0.7 / (y1 - y0));
  figure_->xScale = figure_->yScale = s;
  lineWidth_ = 0.6 / s;  // about a pixel and a half on a phone-sized screen
  figure_->x = W / 2 - (x0 + x1) / 2 * s;
  figure_->y = H / 2 - (y0 + y1) / 2 * s;
}

void SkeletonView::next() {
  if (data_->animations.empty()) return;
  // playing_ counts up without being wrapped; the modulo brings the list round again, so with
  // three animations the fourth call plays the first.
  const skel::Animation* a = data_->animations[playing_ % data_->animations.size()].get();
  ++playing_;
  state_->setAnimation(0, a, true);
  // A loop of 0.3 s stays for a full second, which keeps short ones from flashing by.
  left_ = std::max(1.0, static_cast<double>(a->duration));
  eng::console("skeleton-viewer: playing \"" + a->name + "\"");
}

void SkeletonView::step(double dt) {
  if (!skeleton_) return;
  // The countdown runs only when no single animation was asked for. The switch comes before the
  // update, so the new animation already receives this dt.
  if (!only_ && (left_ -= dt) <= 0) next();
  state_->update(static_cast<float>(dt));
  state_->apply(*skeleton_);
  skeleton_->updateWorldTransform();
}

// Needs the skeleton that open makes. Regions drawn as a MeshShape because they are clipped count
// as well.
int SkeletonView::meshesShown() const {
  int n = 0;
  for (const skel::Slot& s : skeleton_->slots) n += s.mesh != nullptr;
  return n;
}
