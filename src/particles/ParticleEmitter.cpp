#include "particles/ParticleEmitter.h"

#include <nlohmann/json.hpp>

#include "engine/Image.h"
#include "engine/Pool.h"
#include "engine/Render.h"

namespace particles {

// Each particle is a square centred on its position: size 20 at scale 0.5 gives h = 5, so one at
// (100, 50) covers 95 to 105 by 45 to 55.
eng::Bounds ParticleLayer::localBounds() const {
  eng::Bounds b;
  if (!emitter_) return b;
  for (auto& p : emitter_->live()) {
    double h = p.size * p.scale / 2;
    b.add(eng::Point{p.x - h, p.y - h});
    b.add(eng::Point{p.x + h, p.y + h});
  }
  return b;
}

void ParticleLayer::dump(nlohmann::json& out) const {
  DisplayObject::dump(out);
  out["particles"] = emitter_ ? emitter_->live().size() : 0;
  out["emitting"] = emitter_ && emitter_->isEmitting();
  if (emitter_) out["texture"] = emitter_->params().texture;
}

void ParticleLayer::render(eng::RenderContext& rc, const eng::Affine& parentWorld, double parentAlpha) const {
  if (!emitter_ || !isVisible || alpha <= 0 || !texture) return;
  SDL_Texture* tex = texture->textureFor(rc.renderer);
  if (!tex) return;
  eng::Affine world = parentWorld * localTransform();
  double a = parentAlpha * alpha;
  eng::Blend blend = emitter_->params().blend;
  for (auto& p : emitter_->live()) {
    double h = p.size * p.scale / 2;
    eng::Color c = p.color;
    // Opacities multiply: colour 1, particle 0.5 and inherited 0.8 give 0.4.
    c.a = static_cast<float>(c.a * p.alpha * a);
    if (c.a <= 0) continue;
    rc.quad(tex, world, p.x - h, p.y - h, p.x + h, p.y + h, 0, 0, 1, 1, c, blend);
  }
}

namespace {
// Emitters let go (a scene instance's), kept for the next made with the same parameters.
constexpr size_t kKeptEmitters = 16;
std::vector<ParticleEmitter*>& keptEmitters() {
  static auto* v = [] {
    auto* r = new std::vector<ParticleEmitter*>;
    r->reserve(kKeptEmitters);
    return r;
  }();
  return *v;
}
}  // namespace

struct ParticleEmitter::Keep {
  void operator()(ParticleEmitter* e) const {
    e->destroy();
    // Kept only when its display object is its own again (nothing else holds it).
    if (keptEmitters().size() < kKeptEmitters && e->display_ && e->display_.use_count() == 1) {
      keptEmitters().push_back(e);
      return;
    }
    delete e;
  }
};

std::shared_ptr<ParticleEmitter> ParticleEmitter::create(const Params& params, const eng::Ref<eng::Group>& layer,
                                                         std::string_view name) {
  ParticleEmitter* made = nullptr;
  auto& kept = keptEmitters();
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i]->sim_.params() == params) {
      made = kept[i];
      kept.erase(kept.begin() + static_cast<long>(i));
      break;
    }
  if (made) {
    // As new: the simulation reset, the display object made afresh in its own memory.
    made->sim_.reset();
    made->destroyed_ = false;
    *made->display_ = ParticleLayer(&made->sim_);
  } else {
    made = new ParticleEmitter(params);
    made->display_ = std::make_shared<ParticleLayer>(&made->sim_);
  }
  std::shared_ptr<ParticleEmitter> e(made, Keep{}, eng::PooledAllocator<ParticleEmitter>());
  e->display_->name.assign(name);
  e->display_->texture = eng::Texture::load(e->sim_.params().texture);
  if (layer) layer->insert(e->display_);
  // Particles keep moving whether or not the emitter emits; the step belongs to whoever
  // created the emitter (the scene), so it ends with its owner at the latest.
  ParticleEmitter* self = e.get();
  e->step_ = eng::frames.subscribe([self](const eng::FrameEvent& f) { self->sim_.update(f.time, eng::kFrameMs); });
  return e;
}

ParticleEmitter::~ParticleEmitter() { destroy(); }

void ParticleEmitter::start() {
  // destroy() has cancelled the frame step, so a restarted simulation would never advance.
  if (destroyed_) return;
  sim_.start(eng::clock().time());
}

void ParticleEmitter::stop() { sim_.stop(); }

void ParticleEmitter::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  step_.cancel();
  sim_.clear();
  if (display_) {
    display_->forget();
    display_->removeSelf();
  }
}

}  // namespace particles
