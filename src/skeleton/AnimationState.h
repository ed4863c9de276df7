#pragma once
// Animation tracks and cross-fades.
//
// Each track plays one animation at a time. Setting an animation on a busy track cross-fades
// from the previous one over the duration the mix table holds for that pair (0 when none):
// bone values and colours blend, attachments and draw order switch to the new animation at
// once, and bones keyed only by the old animation ease back to their setup values. Higher
// tracks are applied over lower ones. An entry replaced before it was ever applied still
// plays on under the fade, so a move followed at once by a faded return (a punch, then idle
// over half a second) shows the move easing out rather than vanishing. A non-looping
// animation that has played to its end goes on applying its last frame until something
// replaces it or its track is cleared (or, with endNonLooping, leaves its track empty and
// the skeleton keeps its last pose).
//
// The state never reads a clock: update(dt) advances it and apply() poses a skeleton.
// Neither allocates once the state is built, so a frame step costs no heap traffic.
#include <cfloat>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "skeleton/SkeletonData.h"

namespace skel {

class Skeleton;
struct Bone;
struct Slot;

// Cross-fade durations per ordered pair of animations.
class AnimationStateData {
 public:
  explicit AnimationStateData(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}
  const SkeletonData& skeletonData() const { return *data_; }

  double defaultMix = 0;
  void setMix(const Animation* from, const Animation* to, double seconds);
  bool setMix(std::string_view from, std::string_view to, double seconds);  // false: unknown name
  double getMix(const Animation* from, const Animation* to) const;

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::map<std::pair<const Animation*, const Animation*>, double> mixes_;
};

// One value of a bone timeline as the lowest track applies it at full strength: straight
// onto the bone's field, relative to the setup value (rotation, translation, shear) or scaling
// it (scale).
struct BoneChannel {
  CurveSpan span;
  const Timeline* timeline = nullptr;
  float Bone::*field = nullptr;
  int bone = 0;
  int channel = 0;
  float setup = 0;
  bool scale = false;
  bool nanBefore = false;  // NaN times count as before the first key (one-value timelines)
};

struct TrackEntry {
  const Animation* animation = nullptr;
  int trackIndex = 0;
  bool loop = false;
  // Times in seconds, kept in double: a figure left playing for an hour stays in phase.
  double delay = 0;  // seconds before the entry starts
  double trackTime = 0, trackLast = -1, nextTrackLast = -1;
  // When the track lets go of the entry. Unbounded by default: an entry that has played to
  // its end goes on applying its last frame until it is replaced or cleared. Once the track
  // time reaches trackEnd with nothing mixing into it, the entry is applied once more at no
  // strength (the properties only it keys go back to their setup values) and the track
  // empties; with keepPoseAtEnd it empties without that, leaving the pose as it was.
  double trackEnd = DBL_MAX;
  bool keepPoseAtEnd = false;
  double animationStart = 0, animationEnd = 0, animationLast = -1, nextAnimationLast = -1;
  float alpha = 1;
  double mixTime = 0, mixDuration = 0;
  float interruptAlpha = 1, totalAlpha = 0;
  // Event keys fire while the entry mixes out as long as the mix is below this (0: never).
  float eventThreshold = 0;
  // Mixing into this entry, the previous one goes on at full strength rather than fading.
  bool holdPrevious = false;
  MixBlend mixBlend = MixBlend::Replace;
  TrackEntry* mixingFrom = nullptr;
  TrackEntry* mixingTo = nullptr;

  // Per timeline of the animation: how it mixes, and rotation bookkeeping.
  std::vector<int> timelineMode;
  std::vector<TrackEntry*> timelineHoldMix;
  std::vector<float> timelinesRotation;
  // Per value of each timeline, in timeline order: where it was read last.
  std::vector<CurveSpan> spans;
  // The same animation split for the lowest track at full strength: every value of its bone
  // timelines, and the indices of the other timelines.
  std::vector<BoneChannel> boneChannels;
  std::vector<int> otherTimelines;

  double animationTime() const;
  bool isComplete() const { return trackTime >= animationEnd - animationStart; }
};

class AnimationState {
 public:
  explicit AnimationState(std::shared_ptr<AnimationStateData> data);
  ~AnimationState();
  AnimationState(const AnimationState&) = delete;
  AnimationState& operator=(const AnimationState&) = delete;

  AnimationStateData& data() { return *data_; }

  // Starts `animation` on `track` now, cross-fading from what the track plays. With a delay,
  // the track holds its pose for that many seconds first. Returns the new entry, or null for
  // an unknown name.
  TrackEntry* setAnimation(int track, const Animation* animation, bool loop, double delay = 0);
  TrackEntry* setAnimation(int track, std::string_view name, bool loop, double delay = 0);
  // The entry a track plays, or null.
  TrackEntry* current(int track) const;
  void clearTrack(int track);
  void clearTracks();

  // Off by default: a non-looping entry stays on its track past its end, applying its last
  // frame. On: such an entry started by setAnimation ends with its animation (its trackEnd is
  // the animation's duration, keepPoseAtEnd set), after which the track holds nothing and the
  // skeleton keeps its last pose.
  bool endNonLooping = false;

  double timeScale = 1;
  // Called from apply() for every event key the current entries passed since their last
  // apply, in key order (entries mixing out only below their eventThreshold).
  std::function<void(const TrackEntry& entry, const Event& event)> onEvent;
  void update(double dt);        // seconds
  bool apply(Skeleton& skeleton);  // false when no track applied anything

 private:
  TrackEntry* newEntry(int track, const Animation* animation, bool loop, TrackEntry* last);
  void freeEntry(TrackEntry* e);
  void freeChain(TrackEntry* e);
  void setCurrent(int index, TrackEntry* entry);
  bool updateMixingFrom(TrackEntry* to, double dt);
  float applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend blend);
  void splitTimelines(TrackEntry& entry) const;
  static void applyBoneChannels(TrackEntry& entry, Skeleton& skeleton, float time);
  void applyRotateTimeline(const Timeline& t, Skeleton& skeleton, float time, float alpha,
                           MixBlend blend, float* timelinesRotation, bool firstFrame, CurveSpan* spans);
  void applyAttachmentTimeline(const Timeline& t, Skeleton& skeleton, float time, MixBlend blend,
                               bool attachments);
  void setAttachment(Skeleton& skeleton, Slot& slot, const std::optional<std::string>& name,
                     bool attachments);
  void animationsChanged();
  void fireEvents(const TrackEntry& entry, double animationTime);  // Events.cpp
  void computeHold(TrackEntry* entry);
  bool addProperties(const Timeline& t);

  std::shared_ptr<AnimationStateData> data_;
  std::vector<TrackEntry*> tracks_;
  std::vector<std::unique_ptr<TrackEntry>> pool_;  // every entry ever made
  std::vector<TrackEntry*> free_;
  std::vector<unsigned> propertyStamp_;  // by property id: generation that claimed it
  unsigned generation_ = 0;
  int unkeyedState_ = 0;
  bool setupMarked_ = false;  // some slot was marked to go back to its setup attachment
  bool animationsChanged_ = false;
  size_t maxTimelines_ = 0, maxSpans_ = 0, maxBoneChannels_ = 0;
};

}  // namespace skel
