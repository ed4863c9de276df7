// Deform and sequence timelines: the vertices of a slot's mesh (or other vertex attachment)
// and the frame of a sequence; and the two-colour tint timelines of slots.
#include "skeleton/VertexTimelines.h"

#include <algorithm>

#include "skeleton/JsonRead.h"
#include "skeleton/Skeleton.h"

namespace skel {

namespace {

// How far between key `frame` and the next `time` is, after the key's curve (0..1).
float curvePercent(const Timeline& t, float time, int frame) {
  // The entry is either a curve type or, from kBezier up, kBezier plus the place in `curves` where
  // this key's points start. Key times are read one value per key, and the next key's time is
  // needed, so `frame` must not be the last key.
  const int type = static_cast<int>(t.curves[frame]);
  const float* f = t.frames.data();
  switch (type) {
    case Timeline::kLinear: {
      float before = f[frame];
      return (time - before) / (f[frame + 1] - before);
    }
    case Timeline::kStepped:
      return 0;
  }
  int i = type - Timeline::kBezier;
  const float* c = t.curves.data();
  // The curve is stored as points (time, share) joined by straight lines. Before the first stored
  // point the line starts at the key itself with share 0.
  if (c[i] > time) {
    float x = f[frame];
    return c[i + 1] * (time - x) / (c[i] - x);
  }
  const int n = i + Timeline::kBezierSize;
  for (i += 2; i < n; i += 2) {
    if (c[i] >= time) {
      float x = c[i - 2], y = c[i - 1];
      return y + (time - x) / (c[i] - x) * (c[i + 1] - y);
    }
  }
  // Past the last stored point the line runs to the next key's time, where the share is 1.
  float x = c[n - 2], y = c[n - 1];
  return y + (1 - y) * (time - x) / (f[frame + 1] - x);
}

// Whether the timeline keys what the slot shows: the attachment itself, or a linked mesh
// inheriting the keyed parent's timelines.
bool keys(const Timeline& t, const Slot& slot) {
  const Attachment* shown = slot.attachment;
  if (!shown) return false;
  if (shown == t.attachment) return true;
  // Only these types are cast to VertexAttachment; any other shown attachment counts as not keyed.
  switch (shown->type) {
    case AttachmentType::Mesh:
    case AttachmentType::BoundingBox:
    case AttachmentType::Path:
    case AttachmentType::Clipping:
      return static_cast<const VertexAttachment*>(shown)->timelineAttachment == t.attachment;
    default:
      return false;
  }
}

}  // namespace

void applyDeform(const Timeline& t, Skeleton& skeleton, float time, float alpha, MixBlend blend) {
  Slot& slot = skeleton.slots[t.target];
  if (!slot.bone->active || !keys(t, slot)) return;
  const auto& shown = static_cast<const VertexAttachment&>(*slot.attachment);
  std::vector<float>& deform = slot.deform;
  // An empty deform means the slot has its setup shape, so there is no current deform to mix with
  // and the blend starts from setup.
  if (deform.empty()) blend = MixBlend::Setup;
  const std::vector<std::vector<float>>& keyed = t.vertices;
  // The first key's size serves for all keys, so each must hold the same number of values.
  const size_t count = keyed[0].size();
  // Without weights the deform holds whole vertex positions, with weights it holds offsets from
  // setup. Each blend below therefore has two forms.
  const bool weighted = shown.weighted();
  const std::vector<float>& setup = shown.vertices;

  if (time < t.frames[0]) {
    switch (blend) {
      case MixBlend::Setup:
        deform.clear();
        return;
      // Before the first key this blend eases the current deform back to setup: positions move
      // towards the setup vertices, offsets shrink towards zero. At alpha 0.25 an offset of 8
      // becomes 6.
      case MixBlend::First:
        if (alpha == 1) {
          deform.clear();
          return;
        }
        deform.resize(count);
        if (!weighted) {
          for (size_t i = 0; i < count; ++i) deform[i] += (setup[i] - deform[i]) * alpha;
        } else {
          alpha = 1 - alpha;
          for (size_t i = 0; i < count; ++i) deform[i] *= alpha;
        }
        return;
      default:
        return;
    }
  }

  deform.resize(count);
  float* d = deform.data();
  // The keyed vertices at `time` as value(i); combined with the current deform by the blend.
  auto blendIn = [&](auto value) {
    // At full alpha every blend but Add simply takes the keyed values.
    if (alpha == 1) {
      if (blend == MixBlend::Add) {
        // Keyed positions include the setup position, which must come off before adding: setup 10,
        // keyed 12, current 15 gives 17.
        if (!weighted)
          for (size_t i = 0; i < count; ++i) d[i] += value(i) - setup[i];
        else
          for (size_t i = 0; i < count; ++i) d[i] += value(i);
      } else {
        for (size_t i = 0; i < count; ++i) d[i] = value(i);
      }
      return;
    }
    switch (blend) {
      case MixBlend::Setup:
        if (!weighted)
          for (size_t i = 0; i < count; ++i) d[i] = setup[i] + (value(i) - setup[i]) * alpha;
        else
          for (size_t i = 0; i < count; ++i) d[i] = value(i) * alpha;
        return;
      case MixBlend::First:
      case MixBlend::Replace:
        // Mixes from the current deform, whereas Setup above ignores it.
        for (size_t i = 0; i < count; ++i) d[i] += (value(i) - d[i]) * alpha;
        return;
      case MixBlend::Add:
        if (!weighted)
          for (size_t i = 0; i < count; ++i) d[i] += (value(i) - setup[i]) * alpha;
        else
          for (size_t i = 0; i < count; ++i) d[i] += value(i) * alpha;
        return;
    }
  };

  const int last = static_cast<int>(t.frames.size()) - 1;
  // From the last key on its vertices hold; the code below reads a following key, which the last
  // one lacks.
  if (time >= t.frames[last]) {
    const float* v = keyed[last].data();
    blendIn([v](size_t i) { return v[i]; });
    return;
  }
  const int frame = t.search(time);
  const float percent = curvePercent(t, time, frame);
  const float* prev = keyed[frame].data();
  const float* next = keyed[frame + 1].data();
  // Each value moves by the same share: from 4 to 8 at 0.25 gives 5.
  blendIn([=](size_t i) { return prev[i] + (next[i] - prev[i]) * percent; });
}

void applySequence(const Timeline& t, Skeleton& skeleton, float time, MixBlend blend) {
  Slot& slot = skeleton.slots[t.target];
  if (!slot.bone->active || !keys(t, slot)) return;
  // Stays null for attachment types without a sequence. The sequence comes from the keyed
  // attachment, even when the slot shows a linked mesh.
  const std::optional<Sequence>* sequence = nullptr;
  if (t.attachment->type == AttachmentType::Region) sequence = &static_cast<const RegionAttachment*>(t.attachment)->sequence;
  else if (t.attachment->type == AttachmentType::Mesh) sequence = &static_cast<const MeshAttachment*>(t.attachment)->sequence;
  if (time < t.frames[0]) {
    // -1 lies outside the frames stored at the end of this function, so it marks that no frame is
    // set. Other blends keep the current frame.
    if (blend == MixBlend::Setup || blend == MixBlend::First) slot.sequenceIndex = -1;
    return;
  }
  if (!sequence || !*sequence) return;
  // Each key takes three values: time, mode and index packed together, and delay. The search gives
  // the place of the key's time.
  const int i = t.search(time);
  const float before = t.frames[i];
  const int modeAndIndex = static_cast<int>(t.frames[i + 1]);
  const float delay = t.frames[i + 2];
  // The low four bits are the mode, the rest the starting frame: 35 is frame 2 in mode 3.
  int index = modeAndIndex >> 4;
  const int count = (*sequence)->count;
  const int mode = modeAndIndex & 0xf;
  if (mode != 0 && delay > 0) {
    // The small addition keeps a quotient that rounding left just under a whole number, such as
    // 2.99999, from losing a frame.
    index += static_cast<int>((time - before) / delay + 0.0001f);
    switch (mode) {
      case 1:  // once
        index = std::min(count - 1, index);
        break;
      case 2:  // loop
        index %= count;
        break;
      case 3: {  // pingpong
        // A round trip shows the end frames once: 4 frames give a cycle of 6, and steps 4 and 5
        // fold back to frames 2 and 1. A single frame gives a cycle of 0, which must not reach the
        // remainder.
        int n = (count << 1) - 2;
        index = n == 0 ? 0 : index % n;
        if (index >= count) index = n - index;
        break;
      }
      case 4:  // onceReverse
        index = std::max(count - 1 - index, 0);
        break;
      case 5:  // loopReverse
        index = count - 1 - (index % count);
        break;
      case 6: {  // pingpongReverse
        int n = (count << 1) - 2;
        // Starts at the far end: with 4 frames, step 0 gives 3 and step 1 gives 4, folded back to
        // 2.
        index = n == 0 ? 0 : (index + count - 1) % n;
        if (index >= count) index = n - index;
        break;
      }
    }
  }
  // Also bounds the frame of a key that holds still (mode 0 or no delay). The sequence must have
  // at least one frame for this range to be valid.
  slot.sequenceIndex = std::clamp(index, 0, count - 1);
}

}  // namespace skel

namespace skel {

namespace {
float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
}  // namespace

void readTwoColorTimeline(const jsonread::json& keys, Timeline& t, bool withAlpha) {
  using namespace jsonread;
  t.type = withAlpha ? TimelineType::RGBA2 : TimelineType::RGB2;
  const int count = withAlpha ? 7 : 6;
  // The callback writes one key's channels in the order applyTwoColor expects. A key without
  // colours reads as white light and black dark.
  readCurves(keys, t, count, nullptr, [&](const json& k, float* out) {
    Color light = parseColor(str(k, "light", withAlpha ? "ffffffff" : "ffffff"), withAlpha);
    Color dark = parseColor(str(k, "dark", "000000"), false);
    float* o = out;
    *o++ = light.r, *o++ = light.g, *o++ = light.b;
    if (withAlpha) *o++ = light.a;
    *o++ = dark.r, *o++ = dark.g, *o = dark.b;
  });
}

void applyTwoColor(const Timeline& t, Skeleton& skeleton, float time, float alpha, MixBlend blend) {
  Slot& slot = skeleton.slots[t.target];
  if (!slot.bone->active) return;
  const bool withAlpha = t.type == TimelineType::RGBA2;
  const int count = withAlpha ? 7 : 6;
  // The channels in key order: light r, g, b, (a,) dark r, g, b.
  float* channels[7] = {&slot.color.r, &slot.color.g, &slot.color.b, nullptr, &slot.dark.r, &slot.dark.g, &slot.dark.b};
  const Color &setupLight = slot.data->color, &setupDark = slot.data->dark;
  float setup[7] = {setupLight.r, setupLight.g, setupLight.b, setupLight.a, setupDark.r, setupDark.g, setupDark.b};
  if (withAlpha) {
    channels[3] = &slot.color.a;
  } else {  // no alpha channel: close the gap
    // Moves dark r, g, b to places 3 to 5, matching the six values of a key without alpha; the
    // loops then stop before place 6.
    for (int k = 3; k < 6; ++k) channels[k] = channels[k + 1], setup[k] = setup[k + 1];
  }
  if (time < t.frames[0]) {
    // Before the first key, Setup restores the setup colours outright, First eases towards them by
    // alpha, and other blends leave the slot alone.
    if (blend == MixBlend::Setup)
      for (int k = 0; k < count; ++k) *channels[k] = setup[k];
    else if (blend == MixBlend::First)
      for (int k = 0; k < count; ++k) *channels[k] = clamp01(*channels[k] + (setup[k] - *channels[k]) * alpha);
    return;
  }
  float v[7];
  t.curveValues(time, v, count);
  if (alpha == 1) {
    for (int k = 0; k < count; ++k) *channels[k] = clamp01(v[k]);
    return;
  }
  // Setup first puts the setup colours in place, so the mix below starts from them; other blends
  // start from the current colour: 0.8 towards 0.2 at alpha 0.5 gives 0.5.
  if (blend == MixBlend::Setup)
    for (int k = 0; k < count; ++k) *channels[k] = setup[k];
  for (int k = 0; k < count; ++k) *channels[k] = clamp01(*channels[k] + (v[k] - *channels[k]) * alpha);
}

}  // namespace skel
