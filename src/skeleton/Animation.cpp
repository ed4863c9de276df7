#include "skeleton/Animation.h"

#include <algorithm>
#include <cmath>

#include "skeleton/Skeleton.h"
#include "skeleton/VertexTimelines.h"

namespace skel {

namespace {

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

void setColor(Color& c, float r, float g, float b, float a) {
  c.r = clamp01(r);
  c.g = clamp01(g);
  c.b = clamp01(b);
  c.a = clamp01(a);
}

float signum(float v) { return v > 0 ? 1.f : (v < 0 ? -1.f : 0.f); }

}  // namespace

// ---- building ----------------------------------------------------------------------------

void Timeline::begin(int frameCount, int valueCount) {
  entries = 1 + valueCount;
  frames.assign(static_cast<size_t>(frameCount) * entries, 0.f);
  lastSample_.clear();
  lastKey_ = 0;
  if (type != TimelineType::Attachment && type != TimelineType::DrawOrder) {
    curves.assign(frameCount, static_cast<float>(kLinear));
    curves.reserve(frameCount + static_cast<size_t>(frameCount) * valueCount * kBezierSize);
    if (frameCount > 0) curves[frameCount - 1] = kStepped;  // nothing follows the last key
  }
}

void Timeline::setFrame(int frame, float time, const float* values) {
  size_t i = static_cast<size_t>(frame) * entries;
  frames[i] = time;
  for (int k = 1; k < entries; ++k) frames[i + k] = values ? values[k - 1] : 0.f;
}

// Samples the curve into nine points by forward differencing, as the editor does.
void Timeline::setBezier(int frame, int value, float time1, float value1, float cx1, float cy1,
                         float cx2, float cy2, float time2, float value2) {
  size_t i = curves.size();
  if (value == 0) curves[frame] = static_cast<float>(kBezier + i);
  curves.resize(i + kBezierSize);
  lastSample_.resize(curves.size() / kBezierSize + 1, 1);
  float tmpx = (time1 - cx1 * 2 + cx2) * 0.03f, tmpy = (value1 - cy1 * 2 + cy2) * 0.03f;
  float dddx = ((cx1 - cx2) * 3 - time1 + time2) * 0.006f;
  float dddy = ((cy1 - cy2) * 3 - value1 + value2) * 0.006f;
  float ddx = tmpx * 2 + dddx, ddy = tmpy * 2 + dddy;
  float dx = (cx1 - time1) * 0.3f + tmpx + dddx * 0.16666667f;
  float dy = (cy1 - value1) * 0.3f + tmpy + dddy * 0.16666667f;
  float x = time1 + dx, y = value1 + dy;
  for (size_t n = i + kBezierSize; i < n; i += 2) {
    curves[i] = x;
    curves[i + 1] = y;
    dx += ddx;
    dy += ddy;
    ddx += dddx;
    ddy += dddy;
    x += dx;
    y += dy;
  }
}

// ---- reading -----------------------------------------------------------------------------

int Timeline::searchFrom(float time) const {
  const int n = static_cast<int>(frames.size());
  const float* f = frames.data();
  // The key after the one found last time.
  if (int i = lastKey_ + entries; i < n && f[i] <= time && (i + entries >= n || f[i + entries] > time))
    return lastKey_ = i;
  if (time < f[0]) return 0;
  // Binary search for the last key at or before time.
  int lo = 0, hi = n / entries - 1;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (f[mid * entries] <= time) lo = mid;
    else hi = mid - 1;
  }
  return lastKey_ = lo * entries;
}

float Timeline::bezierValue(float time, int frame, int valueOffset, int i) const {
  const float* c = curves.data() + i;  // nine samples: x, y pairs, x rising
  if (c[0] > time) {
    float x = frames[frame], y = frames[frame + valueOffset];
    return y + (time - x) / (c[0] - x) * (c[1] - y);
  }
  if (c[16] < time) {
    frame += entries;
    float x = c[16], y = c[17];
    return y + (time - x) / (frames[frame] - x) * (frames[frame + valueOffset] - y);
  }
  // The first sample at or after time: the one found last time or the next, else by
  // halving [1, 8].
  const unsigned segment = static_cast<unsigned>(i) / kBezierSize;  // distinct per segment
  int lo = lastSample_[segment];
  if (!(c[lo * 2] >= time && c[lo * 2 - 2] < time) && !(lo < 8 && c[lo * 2 + 2] >= time && c[lo * 2] < time && ++lo)) {
    lo = 1;
    int hi = 8;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (c[mid * 2] >= time) hi = mid;
      else lo = mid + 1;
    }
  }
  lastSample_[segment] = static_cast<unsigned char>(lo);
  const float* p = c + lo * 2;
  float x = p[-2], y = p[-1];
  return y + (time - x) / (p[0] - x) * (p[1] - y);
}

float Timeline::curveValue(float time) const {
  int i = search(time);
  int curveType = static_cast<int>(curves[keyOf(i)]);
  switch (curveType) {
    case kLinear: {
      float before = frames[i], value = frames[i + 1];
      return value + (time - before) / (frames[i + entries] - before) * (frames[i + entries + 1] - value);
    }
    case kStepped:
      return frames[i + 1];
  }
  return bezierValue(time, i, 1, curveType - kBezier);
}

void Timeline::curveValues(float time, float* out, int count) const {
  int i = search(time);
  int curveType = static_cast<int>(curves[keyOf(i)]);
  switch (curveType) {
    case kLinear: {
      float before = frames[i];
      float t = (time - before) / (frames[i + entries] - before);
      for (int k = 0; k < count; ++k) {
        float v = frames[i + 1 + k];
        out[k] = v + (frames[i + entries + 1 + k] - v) * t;
      }
      return;
    }
    case kStepped:
      for (int k = 0; k < count; ++k) out[k] = frames[i + 1 + k];
      return;
  }
  for (int k = 0; k < count; ++k)
    out[k] = bezierValue(time, i, 1 + k, curveType - kBezier + kBezierSize * k);
}

// ---- applying ----------------------------------------------------------------------------

namespace {

// A value relative to the setup pose (rotation, translation, shear).
float relative(float alpha, MixBlend blend, float current, float setup, float value) {
  switch (blend) {
    case MixBlend::Setup: return setup + value * alpha;
    case MixBlend::First:
    case MixBlend::Replace: return current + (value + setup - current) * alpha;
    case MixBlend::Add: return current + value * alpha;
  }
  return current;
}

// Before the first key: back toward the setup value.
bool beforeFirst(const Timeline& t, float time, float alpha, MixBlend blend, float& current, float setup) {
  if (time >= t.frames[0]) return false;
  if (blend == MixBlend::Setup) current = setup;
  else if (blend == MixBlend::First) current += (setup - current) * alpha;
  return true;
}

float scaled(float alpha, MixBlend blend, MixDirection direction, float current,
             float setup, float value) {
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

[[gnu::noinline]] void applyBone(const Timeline& t, Bone& bone, float time, float alpha, MixBlend blend,
                                 MixDirection dir) {
  const BoneData& s = *bone.data;
  float v[2];
  // A timeline keying two values that blend relative to their setup values.
  auto relativePair = [&](float& a, float setupA, float& b, float setupB) {
    if (time < t.frames[0]) {
      beforeFirst(t, time, alpha, blend, a, setupA);
      beforeFirst(t, time, alpha, blend, b, setupB);
      return;
    }
    t.curveValues(time, v, 2);
    a = relative(alpha, blend, a, setupA, v[0]);
    b = relative(alpha, blend, b, setupB, v[1]);
  };
  switch (t.type) {
    case TimelineType::Rotate:
      if (beforeFirst(t, time, alpha, blend, bone.rotation, s.rotation)) return;
      bone.rotation = relative(alpha, blend, bone.rotation, s.rotation, t.curveValue(time));
      return;
    case TimelineType::Translate:
      relativePair(bone.x, s.x, bone.y, s.y);
      return;
    case TimelineType::TranslateX:
      if (beforeFirst(t, time, alpha, blend, bone.x, s.x)) return;
      bone.x = relative(alpha, blend, bone.x, s.x, t.curveValue(time));
      return;
    case TimelineType::TranslateY:
      if (beforeFirst(t, time, alpha, blend, bone.y, s.y)) return;
      bone.y = relative(alpha, blend, bone.y, s.y, t.curveValue(time));
      return;
    case TimelineType::Shear:
      relativePair(bone.shearX, s.shearX, bone.shearY, s.shearY);
      return;
    case TimelineType::ShearX:
      if (beforeFirst(t, time, alpha, blend, bone.shearX, s.shearX)) return;
      bone.shearX = relative(alpha, blend, bone.shearX, s.shearX, t.curveValue(time));
      return;
    case TimelineType::ShearY:
      if (beforeFirst(t, time, alpha, blend, bone.shearY, s.shearY)) return;
      bone.shearY = relative(alpha, blend, bone.shearY, s.shearY, t.curveValue(time));
      return;
    case TimelineType::Scale: {
      if (time < t.frames[0]) {
        beforeFirst(t, time, alpha, blend, bone.scaleX, s.scaleX);
        beforeFirst(t, time, alpha, blend, bone.scaleY, s.scaleY);
        return;
      }
      t.curveValues(time, v, 2);
      bone.scaleX = scaled(alpha, blend, dir, bone.scaleX, s.scaleX, v[0]);
      bone.scaleY = scaled(alpha, blend, dir, bone.scaleY, s.scaleY, v[1]);
      return;
    }
    case TimelineType::ScaleX:
      if (beforeFirst(t, time, alpha, blend, bone.scaleX, s.scaleX)) return;
      bone.scaleX = scaled(alpha, blend, dir, bone.scaleX, s.scaleX, t.curveValue(time));
      return;
    case TimelineType::ScaleY:
      if (beforeFirst(t, time, alpha, blend, bone.scaleY, s.scaleY)) return;
      bone.scaleY = scaled(alpha, blend, dir, bone.scaleY, s.scaleY, t.curveValue(time));
      return;
    default:
      return;
  }
}

void applyColor(const Timeline& t, Slot& slot, float time, float alpha, MixBlend blend) {
  Color& c = slot.color;
  const Color& setup = slot.data->color;
  bool rgb = t.type != TimelineType::Alpha, a = t.type != TimelineType::RGB;
  if (time < t.frames[0]) {
    if (blend == MixBlend::Setup) {
      if (rgb) c.r = setup.r, c.g = setup.g, c.b = setup.b;
      if (a) c.a = setup.a;
    } else if (blend == MixBlend::First) {
      if (rgb)
        setColor(c, c.r + (setup.r - c.r) * alpha, c.g + (setup.g - c.g) * alpha,
                 c.b + (setup.b - c.b) * alpha, c.a);
      if (a) c.a = clamp01(c.a + (setup.a - c.a) * alpha);
    }
    return;
  }
  float v[4];
  switch (t.type) {
    case TimelineType::RGBA: t.curveValues(time, v, 4); break;
    case TimelineType::RGB: t.curveValues(time, v, 3); v[3] = c.a; break;
    default: v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = t.curveValue(time); break;
  }
  if (alpha == 1) {
    setColor(c, v[0], v[1], v[2], v[3]);
    return;
  }
  if (blend == MixBlend::Setup) {
    if (rgb) c.r = setup.r, c.g = setup.g, c.b = setup.b;
    if (a) c.a = setup.a;
  }
  if (rgb) setColor(c, c.r + (v[0] - c.r) * alpha, c.g + (v[1] - c.g) * alpha, c.b + (v[2] - c.b) * alpha, c.a);
  if (a) c.a = clamp01(c.a + (v[3] - c.a) * alpha);
}

void setupDrawOrder(Skeleton& skeleton) {
  for (size_t i = 0; i < skeleton.slots.size(); ++i) skeleton.drawOrder[i] = &skeleton.slots[i];
}

}  // namespace

void Timeline::apply(Skeleton& skeleton, float lastTime, float time, float alpha, MixBlend blend,
                     MixDirection direction) const {
  if (type == TimelineType::Rotate) {  // the most common, on a short path
    Bone& bone = skeleton.bones[target];
    if (beforeFirst(*this, time, alpha, blend, bone.rotation, bone.data->rotation)) return;
    bone.rotation = relative(alpha, blend, bone.rotation, bone.data->rotation, curveValue(time));
    return;
  }
  if (isBoneTimeline()) {
    applyBone(*this, skeleton.bones[target], time, alpha, blend, direction);
    return;
  }
  if (isConstraintTimeline()) {
    applyConstraintTimeline(*this, skeleton, lastTime, time, alpha, blend, direction);
    return;
  }
  switch (type) {
    case TimelineType::RGBA:
    case TimelineType::RGB:
    case TimelineType::Alpha:
      applyColor(*this, skeleton.slots[target], time, alpha, blend);
      return;
    case TimelineType::Attachment: {
      Slot& slot = skeleton.slots[target];
      const SlotData& sd = *slot.data;
      auto setupAttachment = [&] {
        Skeleton::setSlotAttachment(slot, sd.hasAttachment ? skeleton.getAttachment(sd.index, sd.attachmentName) : nullptr);
      };
      if (direction == MixDirection::Out) {
        if (blend == MixBlend::Setup) setupAttachment();
        return;
      }
      if (time < frames[0]) {
        if (blend == MixBlend::Setup || blend == MixBlend::First) setupAttachment();
        return;
      }
      const auto& name = names[search(time)];
      Skeleton::setSlotAttachment(slot, name ? skeleton.getAttachment(target, *name) : nullptr);
      return;
    }
    case TimelineType::DrawOrder: {
      if (direction == MixDirection::Out) {
        if (blend == MixBlend::Setup) setupDrawOrder(skeleton);
        return;
      }
      if (time < frames[0]) {
        if (blend == MixBlend::Setup || blend == MixBlend::First) setupDrawOrder(skeleton);
        return;
      }
      const auto& order = drawOrders[search(time)];
      if (!order) {
        setupDrawOrder(skeleton);
      } else {
        for (size_t i = 0; i < order->size(); ++i) skeleton.drawOrder[i] = &skeleton.slots[(*order)[i]];
      }
      return;
    }
    case TimelineType::Deform:
      applyDeform(*this, skeleton, time, alpha, blend);
      return;
    case TimelineType::Sequence:
      applySequence(*this, skeleton, time, blend);
      return;
    case TimelineType::RGBA2:
    case TimelineType::RGB2:
      applyTwoColor(*this, skeleton, time, alpha, blend);
      return;
    default:
      return;
  }
}

bool Animation::hasProperty(const Timeline& t) const {
  for (int k = 0; k < t.propertyCount; ++k)
    if (t.propertyIds[k] >= 0 && t.propertyIds[k] < static_cast<int>(keyed.size()) && keyed[t.propertyIds[k]])
      return true;
  return false;
}

void Animation::apply(Skeleton& skeleton, float lastTime, float time, bool loop, float alpha, MixBlend blend,
                      MixDirection direction) const {
  if (loop && duration != 0) {
    time = std::fmod(time, duration);
    if (lastTime > 0) lastTime = std::fmod(lastTime, duration);
  }
  for (const Timeline& t : timelines) t.apply(skeleton, lastTime, time, alpha, blend, direction);
}

}  // namespace skel
