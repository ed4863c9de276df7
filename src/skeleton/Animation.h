#pragma once
// Animations: timelines of keyed bone, slot and draw-order values.
//
// Key times and values are 32-bit floats, as the files are authored. A Bezier
// segment is not solved exactly: it is sampled into nine points when loaded, and a value
// between keys is read by linear interpolation along those points, which is what artists
// see in the editor.
#include <optional>
#include <string>
#include <vector>

#include "skeleton/EventData.h"

namespace skel {

class Skeleton;
struct Attachment;

// How a timeline combines its value with the current pose.
//  Setup: from the setup pose.  First: from the current pose, the setup pose before the
//  first key.  Replace: from the current pose.  Add: added to the current pose.
enum class MixBlend { Setup, First, Replace, Add };
// In: the animation is being mixed in; Out: it is being mixed out (attachments and draw
// order then fall back to the setup pose rather than being keyed).
enum class MixDirection { In, Out };

enum class TimelineType {
  Rotate, Translate, TranslateX, TranslateY, Scale, ScaleX, ScaleY, Shear, ShearX, ShearY,
  Attachment, RGBA, RGB, Alpha, DrawOrder, Deform, Sequence, Event, RGBA2, RGB2,
  // Constraint timelines: `target` is the constraint's index in SkeletonData::constraints
  // (-1 for a physics timeline keyed for every physics constraint at once).
  IkConstraint, TransformConstraint, PathConstraintPosition, PathConstraintSpacing, PathConstraintMix,
  PhysicsInertia, PhysicsStrength, PhysicsDamping, PhysicsMass, PhysicsWind, PhysicsGravity, PhysicsMix,
  PhysicsReset,
  Inherit  // a bone's inherit mode, per key (stepped)
};

// A stretch of one value of a timeline between two keys, over which reading the keys takes
// one path: a constant, one linear interpolation, or one Bezier segment's samples. It gives
// the value with the very operations reading the keys would do, for start <= time < end
// (empty when the keys are not in time order). Frame after frame the time mostly stays
// between the same two keys, so a value costs two comparisons and the interpolation, and no
// search; track entries keep one per value of each timeline they apply, and a timeline keeps
// its own for other callers.
struct CurveSpan {
  enum Kind : unsigned char { kConstant, kLinear, kBezier };
  float start = 1, end = 0;
  // Linear: y + (time - x) / dx * dy. Constant: y. Bezier: from the key (x, y) through the
  // nine samples to the next key (dx, dy).
  float x = 0, y = 0, dx = 1, dy = 0;
  const float* samples = nullptr;  // Bezier: x, y pairs, x never falling
  const float* times = nullptr;    // Bezier: the x of samples 1 to 8, side by side
  int key = -1;                    // the key it starts at (-1: none yet)
  Kind kind = kConstant;

  bool covers(float time) const { return time >= start && time < end; }
  float at(float time) const {
    if (kind == kLinear) return y + (time - x) / dx * dy;
    if (kind == kConstant) return y;
    return bezierAt(time);
  }
  float bezierAt(float time) const;
};

struct Timeline {
  static constexpr int kLinear = 0, kStepped = 1, kBezier = 2, kBezierSize = 18;

  TimelineType type = TimelineType::Rotate;
  int target = 0;   // bone or slot index (unused for draw order)
  int entries = 2;  // floats per key: the time and the values
  std::vector<float> frames;  // time, value... per key
  // Per key: kLinear, kStepped or kBezier + index of its samples in this same vector.
  // The samples of every Bezier segment follow the per-key entries.
  std::vector<float> curves;
  std::vector<std::optional<std::string>> names;  // attachment timelines: key -> name or none
  std::vector<std::optional<std::vector<int>>> drawOrders;  // draw order: key -> setup index per place
  const Attachment* attachment = nullptr;     // deform and sequence timelines: the attachment keyed
  std::vector<std::vector<float>> vertices;   // deform: key -> the attachment's vertices
  std::vector<skel::Event> events;            // event timelines: key -> the event
  std::vector<int> inherits;                  // inherit timelines: key -> the Inherit mode
  int propertyIds[2] = {-1, -1};
  int propertyCount = 1;

 private:
  mutable int lastKey_ = 0;
  // Per Bezier segment: whether its samples' times never fall (then which two samples a
  // time lies between can be counted); and whether the keys' times never fall (then which
  // two keys).
  std::vector<unsigned char> rising_;
  std::vector<float> sampleTimes_;  // per Bezier segment, the times of samples 1 to 8
  mutable signed char keysRising_ = -1;  // -1: not yet looked at
  // One span per value, for callers that keep none. They point into this timeline, so a copy
  // starts without them (a move keeps the buffers they point into).
  struct OwnSpans {
    std::vector<CurveSpan> v;
    OwnSpans() = default;
    OwnSpans(const OwnSpans&) {}
    OwnSpans(OwnSpans&&) = default;
    OwnSpans& operator=(const OwnSpans&) {
      v.clear();
      return *this;
    }
    OwnSpans& operator=(OwnSpans&&) = default;
  };
  mutable OwnSpans spans_;

 public:

  int frameCount() const { return static_cast<int>(frames.size()) / entries; }
  // The key number of an index into frames (a constant division for the usual sizes).
  int keyOf(int i) const {
    switch (entries) {
      case 2: return i / 2;
      case 3: return i / 3;
      case 5: return i / 5;
      default: return i / entries;
    }
  }
  float firstTime() const { return frames[0]; }
  float lastTime() const { return frames[frames.size() - entries]; }
  bool isBoneTimeline() const { return type <= TimelineType::ShearY; }
  bool isConstraintTimeline() const { return type >= TimelineType::IkConstraint && type <= TimelineType::PhysicsReset; }

  // Builders used by the reader.
  void setFrame(int frame, float time, const float* values);
  void setStepped(int frame) { curves[frame] = kStepped; }
  // Samples the Bezier segment of channel `value` between keys `frame` and `frame + 1`.
  void setBezier(int frame, int value, float time1, float value1, float cx1, float cy1,
                 float cx2, float cy2, float time2, float value2);
  void begin(int frameCount, int valueCount);  // sizes frames and curves

  // Reading values: value `channel` at `time`, through the span given (which it updates).
  float value(float time, int channel, CurveSpan& span) const {
    return span.covers(time) ? span.at(time) : spanValue(time, channel, span);
  }
  float spanValue(float time, int channel, CurveSpan& span) const;  // finds the span anew
  int channels() const { return entries - 1; }  // values per key
  // The same through the timeline's own spans.
  float curveValue(float time) const { return value(time, 0, ownSpans()[0]); }  // one-value timelines
  void curveValues(float time, float* out, int count) const {  // two- and four-value ones
    CurveSpan* s = ownSpans();
    for (int k = 0; k < count; ++k) out[k] = value(time, k, s[k]);
  }
  CurveSpan* ownSpans() const {
    if (spans_.v.size() != static_cast<size_t>(entries)) spans_.v.assign(entries, CurveSpan{});
    return spans_.v.data();
  }
  // Index (into frames) of the last key at or before time (0 before the first). Remembers
  // the key it found: frame after frame the answer is that key or the next.
  int search(float time) const {
    const int i = lastKey_, n = static_cast<int>(frames.size());
    if (i < n && frames[i] <= time && (i + entries >= n || frames[i + entries] > time)) return i;
    return searchFrom(time);
  }
  int searchFrom(float time) const;  // search() when the remembered key is not the one

  // `lastTime` is the time it was applied at before (-1: never), for timelines that act once
  // when a key is passed. `spans` (one per value, or null for the timeline's own) remembers
  // where the values were read.
  void apply(Skeleton& skeleton, float lastTime, float time, float alpha, MixBlend blend,
             MixDirection direction, CurveSpan* spans = nullptr) const;
  void apply(Skeleton& skeleton, float time, float alpha, MixBlend blend, MixDirection direction) const {
    apply(skeleton, -1, time, alpha, blend, direction);
  }
};

// Applies an IK, transform or physics timeline (ConstraintTimelines.cpp).
void applyConstraintTimeline(const Timeline& t, Skeleton& skeleton, float lastTime, float time, float alpha,
                             MixBlend blend, MixDirection direction);

class Animation {
 public:
  std::string name;
  float duration = 0;
  std::vector<Timeline> timelines;
  std::vector<bool> keyed;  // by property id: whether some timeline of this animation keys it

  bool hasProperty(const Timeline& t) const;  // whether this animation keys any of t's properties

  // Poses the skeleton at `time` (seconds), wrapped by the duration when looping.
  void apply(Skeleton& skeleton, float time, bool loop, float alpha, MixBlend blend,
             MixDirection direction) const {
    apply(skeleton, -1, time, loop, alpha, blend, direction);
  }
  void apply(Skeleton& skeleton, float lastTime, float time, bool loop, float alpha, MixBlend blend,
             MixDirection direction) const;
};

}  // namespace skel
