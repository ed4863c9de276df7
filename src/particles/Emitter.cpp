#include "particles/Emitter.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"

namespace particles {

Emitter::Emitter(Params p) : params_(std::move(p)) {
  // A particle lives fadeIn + fadeOut; emissions come every period, a frame's worth of them
  // possibly at once: that many emissions' particles, and a few more, are alive at most.
  const double life = params_.fadeInMs + params_.fadeOutMs;
  const double emissions = params_.periodMs > 0 ? std::ceil((life + 2 * 1000.0 / 60) / params_.periodMs) + 2 : 1;
  particles_.reserve(size_t(std::clamp(emissions * std::max(1, params_.perEmission), 1.0, 8192.0)));
  colors.reserve(4);  // a power-up's colour changes in place
}

void Emitter::start(double nowMs) {
  emitting_ = true;
  nextEmissionMs_ = nowMs + params_.periodMs;
}

void Emitter::clear() {
  emitting_ = false;
  particles_.clear();
}

void Emitter::reset() {
  clear();
  x = y = 0;
  colors.clear();
  nextEmissionMs_ = 0;
}

void Emitter::emit(double ageMs) {
  auto& rng = eng::random();
  for (int n = 0; n < params_.perEmission; ++n) {
    Particle p;
    p.size = static_cast<double>(rng.range(params_.minSize, params_.maxSize)) * params_.scale;
    if (!colors.empty()) p.color = colors[static_cast<size_t>(rng.range(0, static_cast<int64_t>(colors.size()) - 1))];
    p.x = x;
    p.y = y;
    if (params_.spawnRadiusMax > 0) {
      double a = rng.unit() * 2 * M_PI;
      double r = params_.spawnRadiusMin + rng.unit() * (params_.spawnRadiusMax - params_.spawnRadiusMin);
      p.x += std::cos(a) * r;
      p.y += std::sin(a) * r;
    }
    double dir = static_cast<double>(rng.range(params_.minDirection, params_.maxDirection)) * M_PI / 180.0;
    p.vx = std::cos(dir) * params_.speed;
    p.vy = std::sin(dir) * params_.speed;
    p.alpha = params_.startAlpha;
    p.ageMs = ageMs;
    particles_.push_back(p);
  }
}

void Emitter::update(double nowMs, double frameMs) {
  // Emissions that fell due since the last frame; each starts its life at its own moment, so
  // after this frame's step a particle is as old as the time since it was emitted. A small
  // tolerance keeps frame times made by repeated addition from missing an emission.
  while (emitting_ && params_.periodMs > 0 && nextEmissionMs_ <= nowMs + 1e-6) {
    emit(std::max(0.0, nowMs - nextEmissionMs_) - frameMs);
    nextEmissionMs_ += params_.periodMs;
  }
  const double life = params_.fadeInMs + params_.fadeOutMs;
  const double step = frameMs / (1000.0 / 60.0);
  for (auto& p : particles_) {
    p.vy += params_.gravity;
    p.scale = std::clamp(p.scale * params_.sizeFactor, 0.01, 3.0);
    p.x += p.vx * params_.scale * step;
    p.y += p.vy * params_.scale * step;
    p.ageMs += frameMs;
    if (p.ageMs < params_.fadeInMs)
      p.alpha = params_.startAlpha + (1 - params_.startAlpha) * (p.ageMs / params_.fadeInMs);
    else
      p.alpha = params_.fadeOutMs > 0 ? std::max(0.0, 1 - (p.ageMs - params_.fadeInMs) / params_.fadeOutMs) : 0;
  }
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                  [life](const Particle& p) { return p.ageMs >= life; }),
                   particles_.end());
}

}  // namespace particles
