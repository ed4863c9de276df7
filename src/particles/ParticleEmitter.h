#pragma once
// An emitter placed in a layer: the simulation of Emitter.h drawn by one display object that
// lies in the layer, updated on the frame clock. start/stop/destroy as the game calls them.
//
//   burst = particles::ParticleEmitter::create(params, playLayer);
//   burst->setPosition(W / 2, H / 2 + 10); burst->setColors({{1, 0.8f, 0.2f}}); burst->start();
#include "engine/DisplayObject.h"
#include "engine/Time.h"
#include "particles/Emitter.h"

namespace eng {
class Texture;
}

namespace particles {

// The display object holding an emitter's particles (dumped as type "emitter").
class ParticleLayer : public eng::DisplayObject {
 public:
  explicit ParticleLayer(const Emitter* e) : emitter_(e) {}
  std::string_view type() const override { return "emitter"; }
  eng::Bounds localBounds() const override;
  void dump(nlohmann::json& out) const override;
  void render(eng::RenderContext& rc, const eng::Affine& parentWorld, double parentAlpha) const override;
  void forget() { emitter_ = nullptr; }
  size_t liveCount() const { return emitter_ ? emitter_->live().size() : 0; }
  eng::Ref<eng::Texture> texture;

 private:
  const Emitter* emitter_;
};

class ParticleEmitter {
 public:
  // Particles go into `layer`, drawn where the emitter's display object lies in it. An
  // emitter made with the same parameters before and since let go is made again in place,
  // its storage kept (a replay's fresh scene allocates nothing for its emitters).
  static std::shared_ptr<ParticleEmitter> create(const Params& params, const eng::Ref<eng::Group>& layer,
                                                 std::string_view name = {});
  ~ParticleEmitter();

  void setPosition(double x, double y) { sim_.x = x; sim_.y = y; }
  double x() const { return sim_.x; }
  double y() const { return sim_.y; }
  void setColors(std::vector<eng::Color> c) { sim_.colors = std::move(c); }
  // The same from a list written in place ({colour}), kept in the storage already there.
  void setColors(std::initializer_list<eng::Color> c) { sim_.colors.assign(c); }
  void start();
  void stop();
  // Stop, drop every particle and leave the layer. Safe to repeat.
  void destroy();
  bool destroyed() const { return destroyed_; }
  bool isEmitting() const { return sim_.isEmitting(); }
  size_t particleCount() const { return sim_.live().size(); }
  const Emitter& simulation() const { return sim_; }
  const eng::Ref<ParticleLayer>& display() const { return display_; }

 private:
  explicit ParticleEmitter(const Params& p) : sim_(p) {}
  struct Keep;  // the deleter that keeps emitters let go for the next create
  Emitter sim_;
  eng::Ref<ParticleLayer> display_;
  eng::Subscription step_;
  bool destroyed_ = false;
};

}  // namespace particles
