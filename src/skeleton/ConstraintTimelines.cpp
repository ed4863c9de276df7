// Timelines of IK, transform and physics constraints.
#include <cfloat>

#include "skeleton/Constraints.h"
#include "skeleton/PathConstraint.h"

namespace skel {

namespace {

// An absolute value (a mix and the like) blended from the current or setup value.
float absolute(const Timeline& t, float time, float alpha, MixBlend blend, float current, float setup, float value) {
  // Before the first key `value` is not used. With a current value of 0.2, a setup value of 1 and
  // alpha 0.5, First gives 0.6, Setup gives 1 whatever the alpha, and other blends leave 0.2.
  if (time < t.frames[0]) {
    if (blend == MixBlend::Setup) return setup;
    if (blend == MixBlend::First) return current + (setup - current) * alpha;
    return current;
  }
  if (blend == MixBlend::Setup) return setup + (value - setup) * alpha;
  return current + (value - current) * alpha;
}

// Mix and softness are blended by alpha; bend direction, compress and stretch have no values in
// between and are switched whole, depending on blend and direction.
void applyIk(const Timeline& t, IkConstraint& c, float time, float alpha, MixBlend blend, MixDirection direction) {
  const IkConstraintData& data = c.data();
  if (time < t.frames[0]) {
    if (blend == MixBlend::Setup || blend == MixBlend::First) {
      if (blend == MixBlend::Setup) {
        c.mix = data.mix;
        c.softness = data.softness;
      } else {
        c.mix += (data.mix - c.mix) * alpha;
        c.softness += (data.softness - c.softness) * alpha;
      }
      c.bendDirection = data.bendDirection;
      c.compress = data.compress;
      c.stretch = data.stretch;
    }
    return;
  }
  float v[2];
  t.curveValues(time, v, 2);
  // Each frame is the time followed by the five values in the reader's order, so mix and softness
  // are at 1 and 2 and the flags at 3 to 5.
  const float* key = &t.frames[t.search(time)];
  auto keyed = [&] {
    c.bendDirection = key[3] > 0 ? 1 : -1;
    c.compress = key[4] != 0;
    c.stretch = key[5] != 0;
  };
  if (blend == MixBlend::Setup) {
    c.mix = data.mix + (v[0] - data.mix) * alpha;
    c.softness = data.softness + (v[1] - data.softness) * alpha;
    // While mixing out over the setup pose the flags are already back at their setup values,
    // whatever the alpha.
    if (direction == MixDirection::Out) {
      c.bendDirection = data.bendDirection;
      c.compress = data.compress;
      c.stretch = data.stretch;
    } else {
      keyed();
    }
  } else {
    c.mix += (v[0] - c.mix) * alpha;
    c.softness += (v[1] - c.softness) * alpha;
    // Mixing out leaves the flags as they are, so an animation on its way out does not override
    // them.
    if (direction == MixDirection::In) keyed();
  }
}

void applyTransform(const Timeline& t, TransformConstraint& c, float time, float alpha, MixBlend blend) {
  const TransformConstraintData& data = c.data();
  // Pointers into the live constraint, in the same order as `setup` and as the values the reader
  // stores per key; the three must change together.
  float* mixes[6] = {&c.mixRotate, &c.mixX, &c.mixY, &c.mixScaleX, &c.mixScaleY, &c.mixShearY};
  const float setup[6] = {data.mixRotate, data.mixX, data.mixY, data.mixScaleX, data.mixScaleY, data.mixShearY};
  if (time < t.frames[0]) {
    if (blend == MixBlend::Setup)
      for (int k = 0; k < 6; ++k) *mixes[k] = setup[k];
    else if (blend == MixBlend::First)
      for (int k = 0; k < 6; ++k) *mixes[k] += (setup[k] - *mixes[k]) * alpha;
    return;
  }
  float v[6];
  t.curveValues(time, v, 6);
  if (blend == MixBlend::Setup)
    for (int k = 0; k < 6; ++k) *mixes[k] = setup[k] + (v[k] - setup[k]) * alpha;
  else
    for (int k = 0; k < 6; ++k) *mixes[k] += (v[k] - *mixes[k]) * alpha;
}

// The property of a physics constraint a timeline type keys, with its setup value and
// whether a timeline for all constraints reaches it.
struct PhysicsProperty {
  float* value;
  float setup;
  bool global;
};

// Has no case for the mass, which would end up as the mix here; applyPhysicsValue() deals with it
// before calling.
PhysicsProperty physicsProperty(TimelineType type, PhysicsConstraint& c) {
  const PhysicsConstraintData& d = c.data();
  switch (type) {
    case TimelineType::PhysicsInertia: return {&c.inertia, d.inertia, d.inertiaGlobal};
    case TimelineType::PhysicsStrength: return {&c.strength, d.strength, d.strengthGlobal};
    case TimelineType::PhysicsDamping: return {&c.damping, d.damping, d.dampingGlobal};
    case TimelineType::PhysicsWind: return {&c.wind, d.wind, d.windGlobal};
    case TimelineType::PhysicsGravity: return {&c.gravity, d.gravity, d.gravityGlobal};
    default: return {&c.mix, d.mix, d.mixGlobal};
  }
}

void applyPhysicsValue(const Timeline& t, PhysicsConstraint& c, float time, float alpha, MixBlend blend, float value) {
  if (t.type == TimelineType::PhysicsMass) {
    // Keyed as the mass, kept as its inverse.
    const PhysicsConstraintData& d = c.data();
    // Blending runs on masses, not inverses. From a mass of 2 (inverse 0.5) toward a key of 4 at
    // alpha 0.5 the result is 3, stored as 1/3; blending the inverses would give 0.375.
    float mass = absolute(t, time, alpha, blend, 1 / c.massInverse, 1 / d.massInverse, value);
    c.massInverse = 1 / mass;
    return;
  }
  PhysicsProperty p = physicsProperty(t.type, c);
  *p.value = absolute(t, time, alpha, blend, *p.value, p.setup, value);
}

// Tells whether a timeline for all constraints reaches this one; unlike physicsProperty() it
// covers the mass too.
bool physicsGlobal(TimelineType type, const PhysicsConstraintData& d) {
  if (type == TimelineType::PhysicsMass) return d.massGlobal;
  switch (type) {
    case TimelineType::PhysicsInertia: return d.inertiaGlobal;
    case TimelineType::PhysicsStrength: return d.strengthGlobal;
    case TimelineType::PhysicsDamping: return d.dampingGlobal;
    case TimelineType::PhysicsWind: return d.windGlobal;
    case TimelineType::PhysicsGravity: return d.gravityGlobal;
    default: return d.mixGlobal;
  }
}

// Resets the physics when the animation passes a key (or loops past one).
void applyReset(const Timeline& t, Skeleton& skeleton, float lastTime, float time) {
  PhysicsConstraint* only = nullptr;
  if (t.target >= 0) {
    only = static_cast<PhysicsConstraint*>(skeleton.constraints[t.target].get());
    if (!only->active) return;
  }
  const int count = t.frameCount();
  auto fire = [&] {
    if (only) {
      only->reset(skeleton);
      return;
    }
    for (auto& c : skeleton.constraints)
      if (c->kind() == ConstraintKind::Physics && c->active) static_cast<PhysicsConstraint&>(*c).reset(skeleton);
  };
  auto passed = [&](float from, float to) {
    // Whether a key lies in (from, to].
    if (to < t.frames[0]) return false;
    if (from < t.frames[0]) return true;
    // The key at or before `from` has already fired, so only the next one counts. With keys at 0
    // and 0.5, going from 0.4 to 0.6 fires, and from 0.6 to 0.8 does not.
    int i = t.search(from) + 1;
    return i < count && to >= t.frames[i];
  };
  if (lastTime > time) {  // looped: the keys after lastTime, then those up to time from the start
    // FLT_MAX stands for the end of the animation. Returning after firing keeps it to one reset
    // per call, even if keys at the start were passed too.
    if (lastTime < t.frames[count - 1] && passed(lastTime, FLT_MAX)) {
      fire();
      return;
    }
    // Lies before a key at time 0, so that such a key fires again on each loop.
    lastTime = -1;
  } else if (lastTime >= t.frames[count - 1]) {
    return;
  }
  if (passed(lastTime, time)) fire();
}

}  // namespace

void applyConstraintTimeline(const Timeline& t, Skeleton& skeleton, float lastTime, float time, float alpha,
                             MixBlend blend, MixDirection direction) {
  // Resets depend on the time span crossed, not on a value, so alpha and blend play no part.
  if (t.type == TimelineType::PhysicsReset) {
    applyReset(t, skeleton, lastTime, time);
    return;
  }
  if (t.target < 0) {
    // Compares places in the enum: the physics types must stay together from PhysicsInertia on,
    // after the other constraint types.
    if (t.type < TimelineType::PhysicsInertia) return;
    // The value is the same for all constraints, so the curve is evaluated once. The 0 before the
    // first key is only a filler, which absolute() does not use.
    float value = time >= t.frames[0] ? t.curveValue(time) : 0;
    for (auto& c : skeleton.constraints) {
      if (c->kind() != ConstraintKind::Physics || !c->active) continue;
      auto& pc = static_cast<PhysicsConstraint&>(*c);
      if (physicsGlobal(t.type, pc.data())) applyPhysicsValue(t, pc, time, alpha, blend, value);
    }
    return;
  }
  // The target is the constraint's index in the data, which the skeleton's own list shares. The
  // casts below rest on the reader having looked the target up by the kind that fits the timeline
  // type.
  Constraint& c = *skeleton.constraints[t.target];
  if (!c.active) return;
  switch (t.type) {
    case TimelineType::IkConstraint:
      applyIk(t, static_cast<IkConstraint&>(c), time, alpha, blend, direction);
      return;
    case TimelineType::TransformConstraint:
      applyTransform(t, static_cast<TransformConstraint&>(c), time, alpha, blend);
      return;
    case TimelineType::PathConstraintPosition:
    case TimelineType::PathConstraintSpacing:
    case TimelineType::PathConstraintMix:
      applyPathTimeline(t, static_cast<PathConstraint&>(c), time, alpha, blend);
      return;
    default: {
      auto& pc = static_cast<PhysicsConstraint&>(c);
      applyPhysicsValue(t, pc, time, alpha, blend, time >= t.frames[0] ? t.curveValue(time) : 0);
      return;
    }
  }
}

}  // namespace skel
