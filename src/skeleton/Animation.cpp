/*
 * Stores keyed timelines and applies them to a skeleton at a given time. A timeline is built
 * first: begin sizes the arrays, then setFrame and setBezier fill them. Reading finds the key at
 * or before the time, and spanValue records the piece of curve around it in a CurveSpan, where the
 * next read starts looking. These reads write caches even through const methods. Animation::apply
 * wraps the time for a loop and hands it to each timeline, whose apply picks the handling by type.
 */
#include "skeleton/Animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "skeleton/BoneTimelines.h"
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

}  // namespace

// ---- building ----------------------------------------------------------------------------

void Timeline::begin(int frameCount, int valueCount) {
  // Each key is its time followed by its values, so key k starts at k * entries: with two values,
  // key 2 starts at 6.
  entries = 1 + valueCount;
  frames.assign(static_cast<size_t>(frameCount) * entries, 0.f);
  rising_.clear();
  sampleTimes_.clear();
  // Unknown until spanValue first checks the key times; the answer is then kept, so key times must
  // not change after the first read without a new begin.
  keysRising_ = -1;
  spans_.v.assign(entries, CurveSpan{});
  lastKey_ = 0;
  // The type must be set before this call. Attachment and draw order keys have no curve; the
  // others get one curve entry per key, followed by the Bezier samples.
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
  // Only the first value's curve is recorded on the key. spanValue finds the others at steps of
  // kBezierSize after it, so the curves of one key must be added in a row, value 0 first.
  if (value == 0) curves[frame] = static_cast<float>(kBezier + i);
  curves.resize(i + kBezierSize);
  const size_t segment = i / kBezierSize;  // distinct per segment: the samples follow frameCount entries
  // Growing these arrays can move them, while spans keep pointers into them, so all curves must be
  // added before the first read.
  rising_.resize(curves.size() / kBezierSize + 1, 0);
  sampleTimes_.resize(rising_.size() * 8, 0.f);
  // The differences are for steps of a tenth: 0.3 is 3 * 0.1, 0.03 is 3 * 0.1 squared, 0.006 is 6
  // * 0.1 cubed. The nine points lie at 0.1 to 0.9 of the curve's parameter, its ends being the
  // keys. From time 0 to 1 with control times 1/3 and 2/3, the samples fall at 0.1, 0.2 and so on.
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
  // The loop left i past the samples, hence the step back. bezierAt finds its place by counting,
  // which works only if the sample times never go back; spanValue chooses by this flag.
  const float* c = curves.data() + i - kBezierSize;
  bool rising = true;
  for (int k = 2; k < kBezierSize; k += 2) rising = rising && c[k - 2] <= c[k];
  rising_[segment] = rising;
  for (int k = 0; k < 8; ++k) sampleTimes_[segment * 8 + k] = c[2 + 2 * k];
}

// ---- reading -----------------------------------------------------------------------------

int Timeline::searchFrom(float time) const {
  // Returns an offset into frames, not a key number, and needs at least one key.
  const int n = static_cast<int>(frames.size());
  const float* f = frames.data();
  // The key after the one found last time.
  if (int i = lastKey_ + entries; i < n && f[i] <= time && (i + entries >= n || f[i + entries] > time))
    return lastKey_ = i;
  if (time < f[0]) return 0;
  // Binary search for the last key at or before time.
  int lo = 0, hi = n / entries - 1;
  while (lo < hi) {
    // Rounded up, as lo = mid would otherwise never end when hi is lo + 1. Keys at 0, 1 and 2 with
    // time 1.5: mid 1 moves lo to 1, mid 2 moves hi to 1, giving key 1.
    int mid = (lo + hi + 1) / 2;
    if (f[mid * entries] <= time) lo = mid;
    else hi = mid - 1;
  }
  return lastKey_ = lo * entries;
}

// Between the two samples around time: the count of sample times before it is the
// segment's number (0: from the key to the first sample, 9: from the last to the next key),
// the first sample counting when time is at it, the others only when time is past them.
float CurveSpan::bezierAt(float time) const {
  const float* c = samples;
  // Samples 1 to 8 are counted four at a time.
  using Floats = float __attribute__((vector_size(16)));
  using Ints = int __attribute__((vector_size(16)));
  Floats lo, hi;
  std::memcpy(&lo, times, sizeof lo);
  std::memcpy(&hi, times + 4, sizeof hi);
  const Floats t = {time, time, time, time};
  Ints past = (lo < t) + (hi < t);  // -1 for each sample time before time
  past += __builtin_shufflevector(past, past, 2, 3, 0, 1);
  past += __builtin_shufflevector(past, past, 1, 0, 3, 2);
  // With samples at 0.1 to 0.9 and time 0.35, sample 0 counts one and the times 0.2 and 0.3 two
  // more, so j is 3 and the value lies between samples 2 and 3.
  const int j = (time >= c[0]) - past[0];
  float px = x, py = y, qx = dx, qy = dy;
  if (j > 0) px = c[2 * j - 2], py = c[2 * j - 1];
  if (j < 9) qx = c[2 * j], qy = c[2 * j + 1];
  return py + (time - px) / (qx - px) * (qy - py);
}

// The value as the keys give it: the key at or before time (the first one before it), then
// its curve, linear, stepped, or a Bezier read between its nine samples. The span records
// the path taken and, where the keys keep in time order, the times up to the next key.
float Timeline::spanValue(float time, int channel, CurveSpan& s) const {
  const float* f = frames.data();
  const int n = static_cast<int>(frames.size());
  if (keysRising_ < 0) {
    keysRising_ = 1;
    for (int k = entries; k < n; k += entries)
      if (!(f[k - entries] <= f[k])) keysRising_ = 0;
  }
  // Mostly the time has moved on to the next key; in time order, that is the key search()
  // would find.
  int key = s.key + 1, i = key * entries;
  if (!(keysRising_ && key > 0 && i < n && f[i] <= time && (i + entries >= n || f[i + entries] > time))) {
    i = search(time);
    key = keyOf(i);
  }
  s.key = key;
  const int next = i + entries, v = 1 + channel;
  const int curveType = static_cast<int>(curves[key]);
  bool known = true;  // whether [key, next key) takes this path throughout
  if (curveType == kStepped || next >= n) {
    s.kind = CurveSpan::kConstant;
    s.y = f[i + v];
  } else if (curveType == kLinear) {
    s.kind = CurveSpan::kLinear;
    s.x = f[i];
    s.y = f[i + v];
    s.dx = f[next] - s.x;
    s.dy = f[next + v] - s.y;
  } else {
    const int b = curveType - kBezier + kBezierSize * channel;
    const float* c = curves.data() + b;  // nine samples: x, y pairs
    if (rising_[static_cast<unsigned>(b) / kBezierSize]) {
      s.kind = CurveSpan::kBezier;
      s.samples = c;
      s.times = sampleTimes_.data() + static_cast<unsigned>(b) / kBezierSize * 8;
      s.x = f[i];
      s.y = f[i + v];
      // For a Bezier these are the next key's own time and value, which bezierAt reads as an end
      // point, not differences as in the linear case.
      s.dx = f[next];
      s.dy = f[next + v];
    } else {
      // Samples out of time order: the first sample at or after time by halving, for this
      // time only.
      known = false;
      s.kind = CurveSpan::kLinear;
      if (c[0] > time) {
        s.x = f[i];
        s.y = f[i + v];
        s.dx = c[0] - s.x;
        s.dy = c[1] - s.y;
      } else if (c[16] < time) {
        s.x = c[16];
        s.y = c[17];
        s.dx = f[next] - s.x;
        s.dy = f[next + v] - s.y;
      } else {
        int lo = 1, hi = 8;
        // Sample lo - 1 stays at or before time and sample hi at or after it, so the pair found
        // surrounds time even though the times are out of order.
        while (lo < hi) {
          int mid = (lo + hi) / 2;
          if (c[mid * 2] >= time) hi = mid;
          else lo = mid + 1;
        }
        const float* p = c + lo * 2;
        s.x = p[-2];
        s.y = p[-1];
        s.dx = p[0] - s.x;
        s.dy = p[1] - s.y;
      }
    }
  }
  if (known && keysRising_) {
    s.start = f[i];
    s.end = next < n ? f[next] : std::numeric_limits<float>::infinity();
  } else {
    // An interval that holds no time, so the span claims nothing beyond this one read.
    s.start = 1;
    s.end = 0;
  }
  return s.at(time);
}

// ---- applying ----------------------------------------------------------------------------

namespace {

using namespace mix;

void applyColor(const Timeline& t, Slot& slot, float time, float alpha, MixBlend blend, CurveSpan* spans) {
  Color& c = slot.color;
  const Color& setup = slot.data->color;
  bool rgb = t.type != TimelineType::Alpha, a = t.type != TimelineType::RGB;
  // Before the first key, Setup jumps to the setup colour, First moves toward it by alpha, and
  // other blends leave the slot as it is.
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
    case TimelineType::RGBA: keyedValues<false>(t, time, spans, v, 4); break;
    case TimelineType::RGB: keyedValues<false>(t, time, spans, v, 3); v[3] = c.a; break;
    default: v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = t.value(time, 0, spans[0]); break;
  }
  if (alpha == 1) {
    setColor(c, v[0], v[1], v[2], v[3]);
    return;
  }
  // Setup mixes from the setup colour, the other blends from the present one: setup red 1, keyed
  // red 0 and alpha 0.25 give 0.75.
  if (blend == MixBlend::Setup) {
    if (rgb) c.r = setup.r, c.g = setup.g, c.b = setup.b;
    if (a) c.a = setup.a;
  }
  if (rgb) setColor(c, c.r + (v[0] - c.r) * alpha, c.g + (v[1] - c.g) * alpha, c.b + (v[2] - c.b) * alpha, c.a);
  if (a) c.a = clamp01(c.a + (v[3] - c.a) * alpha);
}

void setupDrawOrder(Skeleton& skeleton) {
  // drawOrder is written by index, not grown, and points into slots: it must already be as long,
  // and slots must not move afterwards.
  for (size_t i = 0; i < skeleton.slots.size(); ++i) skeleton.drawOrder[i] = &skeleton.slots[i];
}

}  // namespace

void Timeline::apply(Skeleton& skeleton, float lastTime, float time, float alpha, MixBlend blend,
                     MixDirection direction, CurveSpan* spans) const {
  if (!spans) spans = ownSpans();
  if (isBoneTimeline()) {
    Bone& bone = skeleton.bones[target];
    if (bone.active) applyBone(*this, bone, time, alpha, blend, direction, spans);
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
      if (skeleton.slots[target].bone->active) applyColor(*this, skeleton.slots[target], time, alpha, blend, spans);
      return;
    case TimelineType::Attachment: {
      Slot& slot = skeleton.slots[target];
      if (!slot.bone->active) return;
      const SlotData& sd = *slot.data;
      auto setupAttachment = [&] {
        Skeleton::setSlotAttachment(slot, sd.hasAttachment ? skeleton.getAttachment(sd.index, sd.attachmentName) : nullptr);
      };
      // An attachment cannot be half shown, so alpha plays no part; mixing out ignores the keys,
      // and only Setup puts the setup attachment back.
      if (direction == MixDirection::Out) {
        if (blend == MixBlend::Setup) setupAttachment();
        return;
      }
      if (time < frames[0]) {
        if (blend == MixBlend::Setup || blend == MixBlend::First) setupAttachment();
        return;
      }
      // search gives an offset, which serves as the key's number where a key holds nothing but its
      // time. A key without a name clears the slot.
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
      // A key without an order means the setup order; otherwise entry i names the slot for
      // position i, so {2, 0, 1} puts slot 2 first.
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
    case TimelineType::Inherit: {
      Bone& bone = skeleton.bones[target];
      if (!bone.active) return;
      if (direction == MixDirection::Out) {
        if (blend == MixBlend::Setup) bone.setInherit(bone.data->inherit);
        return;
      }
      if (time < frames[0]) {
        if (blend == MixBlend::Setup || blend == MixBlend::First) bone.setInherit(bone.data->inherit);
        return;
      }
      bone.setInherit(static_cast<Inherit>(inherits[search(time)]));
      return;
    }
    default:
      return;
  }
}

bool Animation::hasProperty(const Timeline& t) const {
  // One shared property is enough; ids that are negative or beyond the end of keyed count as not
  // keyed.
  for (int k = 0; k < t.propertyCount; ++k)
    if (t.propertyIds[k] >= 0 && t.propertyIds[k] < static_cast<int>(keyed.size()) && keyed[t.propertyIds[k]])
      return true;
  return false;
}

void Animation::apply(Skeleton& skeleton, float lastTime, float time, bool loop, float alpha, MixBlend blend,
                      MixDirection direction) const {
  // With duration 2, time 5 becomes 1 and lastTime 3.5 becomes 1.5. After a wrap lastTime can
  // exceed time, as 1.9 and 2.1 become 1.9 and 0.1. A zero duration is left alone, as fmod by it
  // gives no number.
  if (loop && duration != 0) {
    time = std::fmod(time, duration);
    if (lastTime > 0) lastTime = std::fmod(lastTime, duration);
  }
  for (const Timeline& t : timelines) t.apply(skeleton, lastTime, time, alpha, blend, direction);
}

}  // namespace skel
