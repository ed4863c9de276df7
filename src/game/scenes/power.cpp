// The power meter: the bar at the top of the field, its drain, and the three particle
// emitters (the power-up burst, the lasting aura, the dust of a knock-out).
#include "game/scenes/Level1.h"

namespace level1 {

using namespace eng;

namespace {

const Color kBarRed = Color::rgb255(214, 69, 65);
const Color kBarDark = Color::rgb255(150, 40, 27);
constexpr double kBarFloor = 10;

}  // namespace

void Level1::buildPowerBar() {
  ui.powerupBarBg = newRect(180, 15);
  ui.powerupBarBg->x = W / 2 - 15;
  ui.powerupBarBg->y = 40;
  ui.powerupBarBg->fill = Color{0, 0, 0, 1};
  ui.powerupBarBg->name = "ui.powerupBarBg";

  // The bar grows to the right from a fixed left edge; its darker lower half follows it.
  ui.powerupBar = newRect(kBarFloor, 10);
  ui.powerupBar->anchorX = 0;
  ui.powerupBar->x = W / 2 - 102.5;
  ui.powerupBar->y = 40;
  ui.powerupBar->fill = kBarRed;
  ui.powerupBar->name = "ui.powerupBar";
  ui.powerupBar1 = newRect(kBarFloor, 5);
  ui.powerupBar1->anchorX = 0;
  ui.powerupBar1->anchorY = 0;
  ui.powerupBar1->x = W / 2 - 102.5;
  ui.powerupBar1->y = 40;
  ui.powerupBar1->fill = kBarDark;
  ui.powerupBar1->name = "ui.powerupBar1";

  ui.powerupBarFrame = makeFace("powerupBarFrame", "powerupbar", ui.powerupBarBg->x, ui.powerupBarBg->y);
  ui.charge = makeFace("charge", "charge", W / 2 + 90, 40);
  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{
           ui.powerupBarBg, ui.powerupBar, ui.powerupBar1, ui.powerupBarFrame, ui.charge}) {
    o->alpha = 0;
    playLayer->insert(o);
  }
}

void Level1::createEffects() {
  using particles::Params;
  burstEmitter = particles::ParticleEmitter::create(
      Params{.texture = "images/particles/glow.png", .minSize = 80, .maxSize = 120, .scale = 1, .periodMs = 10,
             .perEmission = 1, .blend = Blend::Additive, .startAlpha = 0, .fadeInMs = 1500, .fadeOutMs = 800,
             .speed = 2, .minDirection = 0, .maxDirection = 360, .gravity = 0, .sizeFactor = 1},
      playLayer, "burstEmitter");
  auraEmitter = particles::ParticleEmitter::create(
      Params{.texture = "images/particles/glow.png", .minSize = 50, .maxSize = 150, .scale = 0.5, .periodMs = 30,
             .perEmission = 3, .blend = Blend::Additive, .startAlpha = 0, .fadeInMs = 500, .fadeOutMs = 500,
             .speed = 1, .minDirection = 0, .maxDirection = 360, .gravity = -0.05, .sizeFactor = 1},
      playLayer, "auraEmitter");
  dustEmitter = particles::ParticleEmitter::create(
      Params{.texture = "images/particles/smoke.png", .minSize = 10, .maxSize = 15, .scale = 1, .periodMs = 10,
             .perEmission = 6, .spawnRadiusMin = 1, .spawnRadiusMax = 15, .blend = Blend::Normal, .startAlpha = 1,
             .fadeInMs = 10, .fadeOutMs = 200, .speed = 0.6, .minDirection = 1, .maxDirection = 360, .gravity = 0,
             .sizeFactor = 0.9},
      playLayer, "dustEmitter");
}

void Level1::drainPowerBar() {
  for (auto& bar : {ui.powerupBar, ui.powerupBar1}) bar->width = bar->width > kBarFloor ? bar->width - 0.2 : kBarFloor;
}

}  // namespace level1
