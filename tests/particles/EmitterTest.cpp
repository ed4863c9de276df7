#include <gtest/gtest.h>

#include "engine/Random.h"
#include "engine/Time.h"
#include "particles/Emitter.h"
#include "particles/ParticleEmitter.h"

using particles::Emitter;
using particles::Params;

namespace {

Params dust() {
  Params p;
  p.texture = "images/particles/smoke.png";
  p.minSize = 10; p.maxSize = 15;
  p.periodMs = 10; p.perEmission = 6;
  p.spawnRadiusMin = 1; p.spawnRadiusMax = 15;
  p.startAlpha = 1; p.fadeInMs = 10; p.fadeOutMs = 200;
  p.speed = 0.6; p.minDirection = 1; p.maxDirection = 360;
  p.sizeFactor = 0.9;
  return p;
}

// Runs frames of 1000/60 ms from `from` (exclusive) for n frames; returns the last time.
double run(Emitter& e, double from, int n) {
  double t = from;
  for (int i = 0; i < n; ++i) {
    t += eng::kFrameMs;
    e.update(t, eng::kFrameMs);
  }
  return t;
}

}  // namespace

TEST(Emitter, FirstEmissionComesOnePeriodAfterTheStart) {
  Params p = dust();
  p.periodMs = 30;
  p.perEmission = 3;
  Emitter e(p);
  e.start(0);
  e.update(eng::kFrameMs, eng::kFrameMs);  // 16.7 ms: nothing due yet
  EXPECT_EQ(e.live().size(), 0u);
  e.update(2 * eng::kFrameMs, eng::kFrameMs);  // 33.3 ms: the emission at 30 ms
  EXPECT_EQ(e.live().size(), 3u);
}

TEST(Emitter, EmitsEveryPeriodUntilStoppedAndParticlesLiveOutTheirLives) {
  eng::random().seed(7);
  Emitter e(dust());
  e.start(0);
  double t = run(e, 0, 12);  // 200 ms: 20 emissions of 6
  EXPECT_EQ(e.live().size(), 120u);
  e.stop();
  t = run(e, t, 1);
  EXPECT_LE(e.live().size(), 120u);
  EXPECT_GT(e.live().size(), 0u);
  run(e, t, 14);  // well past a life of 210 ms
  EXPECT_EQ(e.live().size(), 0u);
}

TEST(Emitter, RestartBeginsTheScheduleAnewWithoutASecondOne) {
  Params p = dust();
  p.periodMs = 100;
  p.perEmission = 1;
  p.fadeOutMs = 10000;
  Emitter e(p);
  e.start(0);
  double t = run(e, 0, 5);  // 83 ms: not yet
  e.start(t);               // anew: next at 183 ms
  t = run(e, t, 5);         // 166 ms
  EXPECT_EQ(e.live().size(), 0u);
  run(e, t, 1);  // 183.3 ms
  EXPECT_EQ(e.live().size(), 1u);
}

TEST(Emitter, ParticlesFollowGravityScaleAndFade) {
  Params p;
  p.minSize = p.maxSize = 100;
  p.scale = 0.5;
  p.periodMs = 10;
  p.speed = 1;
  p.minDirection = p.maxDirection = 0;  // to the right
  p.gravity = -0.05;
  p.startAlpha = 0; p.fadeInMs = 500; p.fadeOutMs = 500;
  Emitter e(p);
  e.x = 100; e.y = 200;
  e.start(0);
  e.update(10, 10);  // one emission, then one 10 ms step
  ASSERT_EQ(e.live().size(), 1u);
  e.stop();
  const auto& q = e.live()[0];
  EXPECT_DOUBLE_EQ(q.size, 50);  // side drawn at the emitter scale
  EXPECT_NEAR(q.x, 100 + 1 * 0.5 * 0.6, 1e-9);
  EXPECT_NEAR(q.y, 200 - 0.05 * 0.5 * 0.6, 1e-9);
  EXPECT_NEAR(q.alpha, 0, 1e-9);  // emitted at this very moment: at its start value
  for (int i = 0; i < 30; ++i) e.update(10 + (i + 1) * eng::kFrameMs, eng::kFrameMs);
  EXPECT_LT(e.live()[0].vy, -1.5);  // the upward speed builds
}

TEST(Emitter, AParticleLivesItsFullLifeFromTheMomentItWasEmitted) {
  // One dust emission at 10 ms, seen first in the frame at 16.7 ms: 6.7 ms old there, and
  // still out at 216.7 ms (206.7 ms old), gone in the next frame (223.3 ms old).
  Params p = dust();
  p.perEmission = 1;
  Emitter e(p);
  e.start(0);
  e.update(eng::kFrameMs, eng::kFrameMs);
  e.stop();
  ASSERT_EQ(e.live().size(), 1u);
  EXPECT_NEAR(e.live()[0].ageMs, eng::kFrameMs - 10, 1e-9);
  double t = run(e, eng::kFrameMs, 12);
  ASSERT_EQ(e.live().size(), 1u);
  EXPECT_NEAR(e.live()[0].ageMs, t - 10, 1e-9);
  EXPECT_NEAR(e.live()[0].alpha, 1 - (t - 10 - 10) / 200, 1e-9);
  run(e, t, 1);
  EXPECT_EQ(e.live().size(), 0u);
}

TEST(Emitter, SizeFactorShrinksWithinItsBounds) {
  Params p = dust();
  p.perEmission = 1;
  p.fadeOutMs = 100000;
  p.sizeFactor = 0.5;
  Emitter e(p);
  e.start(0);
  e.update(10, 10);
  e.stop();
  for (int i = 0; i < 40; ++i) e.update(10 + (i + 1) * eng::kFrameMs, eng::kFrameMs);
  EXPECT_DOUBLE_EQ(e.live()[0].scale, 0.01);
}

TEST(ParticleEmitter, DestroyStopsAndLeavesTheLayer) {
  auto layer = eng::Group::create("playLayer");
  auto em = particles::ParticleEmitter::create(dust(), layer, "dustEmitter");
  ASSERT_EQ(layer->numChildren(), 1u);
  em->start();
  em->destroy();
  em->destroy();  // harmless
  EXPECT_EQ(layer->numChildren(), 0u);
  EXPECT_FALSE(em->isEmitting());
  EXPECT_EQ(em->particleCount(), 0u);
}
