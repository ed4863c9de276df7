#pragma once
// How timelines' values combine with a bone's pose (and the reading of values through curve
// spans), inline: Animation.cpp applies timelines with them, and AnimationState's lowest
// track calls them with a constant alpha and blend so that what it does not need folds away.
#include <cmath>

#include "skeleton/Animation.h"
#include "skeleton/Skeleton.h"

namespace skel::mix {

#define SKEL_INLINE [[gnu::always_inline]] inline

SKEL_INLINE float signum(float v) { return v > 0 ? 1.f : (v < 0 ? -1.f : 0.f); }

// A value relative to the setup pose (rotation, translation, shear).
SKEL_INLINE float relative(float alpha, MixBlend blend, float current, float setup, float value) {
  switch (blend) {
    case MixBlend::Setup: return setup + value * alpha;
    case MixBlend::First:
    case MixBlend::Replace: return current + (value + setup - current) * alpha;
    case MixBlend::Add: return current + value * alpha;
  }
  return current;
}

SKEL_INLINE float scaled(float alpha, MixBlend blend, MixDirection direction, float current, float setup,
                         float value) {
  value *= setup;
  if (alpha == 1) return blend == MixBlend::Add ? current + value - setup : value;
  if (direction == MixDirection::Out) {
    switch (blend) {
      case MixBlend::Setup: return setup + (std::fabs(value) * signum(setup) - setup) * alpha;
      case MixBlend::First:
      case MixBlend::Replace: return current + (std::fabs(value) * signum(current) - current) * alpha;
      case MixBlend::Add: return current + (value - setup) * alpha;
    }
  } else {
    float base;
    switch (blend) {
      case MixBlend::Setup:
        base = std::fabs(setup) * signum(value);
        return base + (value - base) * alpha;
      case MixBlend::First:
      case MixBlend::Replace:
        base = std::fabs(current) * signum(value);
        return base + (value - base) * alpha;
      case MixBlend::Add: return current + (value - setup) * alpha;
    }
  }
  return current;
}

// Reads `count` values into v; false before the first key (time < the first key's, or, with
// `nanBefore`, not at or after it).
template <bool nanBefore>
SKEL_INLINE bool keyedValues(const Timeline& t, float time, CurveSpan* spans, float* v, int count) {
  if (spans[0].covers(time)) {
    v[0] = spans[0].at(time);
  } else {
    if (nanBefore ? !(time >= t.frames[0]) : time < t.frames[0]) return false;
    v[0] = t.spanValue(time, 0, spans[0]);
  }
  for (int k = 1; k < count; ++k) v[k] = t.value(time, k, spans[k]);
  return true;
}

// Before the first key: back toward the setup value.
SKEL_INLINE void toSetup(float alpha, MixBlend blend, float& current, float setup) {
  if (blend == MixBlend::Setup) current = setup;
  else if (blend == MixBlend::First) current += (setup - current) * alpha;
}

// A timeline keying one value, and one keying two, that blend relative to their setup values.
SKEL_INLINE void relativeOne(const Timeline& t, float time, float alpha, MixBlend blend, CurveSpan* spans,
                             float& a, float setupA) {
  float v;
  if (!keyedValues<true>(t, time, spans, &v, 1)) return toSetup(alpha, blend, a, setupA);
  a = relative(alpha, blend, a, setupA, v);
}

SKEL_INLINE void relativePair(const Timeline& t, float time, float alpha, MixBlend blend, CurveSpan* spans,
                              float& a, float setupA, float& b, float setupB) {
  float v[2];
  if (!keyedValues<false>(t, time, spans, v, 2)) {
    toSetup(alpha, blend, a, setupA);
    toSetup(alpha, blend, b, setupB);
    return;
  }
  a = relative(alpha, blend, a, setupA, v[0]);
  b = relative(alpha, blend, b, setupB, v[1]);
}

SKEL_INLINE void scaledOne(const Timeline& t, float time, float alpha, MixBlend blend, MixDirection dir,
                           CurveSpan* spans, float& a, float setupA) {
  float v;
  if (!keyedValues<true>(t, time, spans, &v, 1)) return toSetup(alpha, blend, a, setupA);
  a = scaled(alpha, blend, dir, a, setupA, v);
}

// Applies a bone timeline (Rotate to ShearY).
SKEL_INLINE void applyBone(const Timeline& t, Bone& bone, float time, float alpha, MixBlend blend,
                           MixDirection dir, CurveSpan* spans) {
  const BoneData& s = *bone.data;
  switch (t.type) {
    case TimelineType::Rotate: return relativeOne(t, time, alpha, blend, spans, bone.rotation, s.rotation);
    case TimelineType::Translate: return relativePair(t, time, alpha, blend, spans, bone.x, s.x, bone.y, s.y);
    case TimelineType::TranslateX: return relativeOne(t, time, alpha, blend, spans, bone.x, s.x);
    case TimelineType::TranslateY: return relativeOne(t, time, alpha, blend, spans, bone.y, s.y);
    case TimelineType::Shear:
      return relativePair(t, time, alpha, blend, spans, bone.shearX, s.shearX, bone.shearY, s.shearY);
    case TimelineType::ShearX: return relativeOne(t, time, alpha, blend, spans, bone.shearX, s.shearX);
    case TimelineType::ShearY: return relativeOne(t, time, alpha, blend, spans, bone.shearY, s.shearY);
    case TimelineType::Scale: {
      float v[2];
      if (!keyedValues<false>(t, time, spans, v, 2)) {
        toSetup(alpha, blend, bone.scaleX, s.scaleX);
        toSetup(alpha, blend, bone.scaleY, s.scaleY);
        return;
      }
      bone.scaleX = scaled(alpha, blend, dir, bone.scaleX, s.scaleX, v[0]);
      bone.scaleY = scaled(alpha, blend, dir, bone.scaleY, s.scaleY, v[1]);
      return;
    }
    case TimelineType::ScaleX: return scaledOne(t, time, alpha, blend, dir, spans, bone.scaleX, s.scaleX);
    case TimelineType::ScaleY: return scaledOne(t, time, alpha, blend, dir, spans, bone.scaleY, s.scaleY);
    default:
      return;
  }
}

#undef SKEL_INLINE

}  // namespace skel::mix
