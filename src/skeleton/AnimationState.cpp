/*
 * Plays animations on numbered tracks and cross-fades between them, writing the result into a
 * Skeleton. A new animation on a track is linked to the one it replaces through mixingFrom and
 * mixingTo, so a track is a chain running from its current entry back to the oldest one still
 * fading out. Each frame update moves the clocks and drops finished links, then apply poses the
 * skeleton, lower tracks first and older entries before newer ones. Changing a chain sets
 * animationsChanged_, and the next apply then works out afresh how each timeline blends. Entries
 * live in pool_ and are recycled through free_, so tracks and links are plain pointers.
 */
#include "skeleton/AnimationState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "skeleton/BoneTimelines.h"
#include "skeleton/Skeleton.h"

namespace skel {

namespace {
// How a timeline of a track entry is mixed (see computeHold).
constexpr int kSubsequent = 0;  // another entry keyed this property first: blend from the current pose
constexpr int kFirst = 1;       // first to key it: blend from the setup pose
// Held at full strength like kHoldFirst, but another entry keyed the property earlier in the pass,
// so it blends from the current pose.
constexpr int kHoldSubsequent = 2;
constexpr int kHoldFirst = 3;   // the next entry keys it too: hold it fully while that one mixes in
constexpr int kHoldMix = 4;     // hold it, fading as a later entry mixes in

// Slot attachment states relative to unkeyedState_.
constexpr int kSetup = 1, kCurrent = 2;

float signum(float v) { return v > 0 ? 1.f : (v < 0 ? -1.f : 0.f); }

}  // namespace

// ---- AnimationStateData --------------------------------------------------------------------

void AnimationStateData::setMix(const Animation* from, const Animation* to, double seconds) {
  // The pair is ordered: a mix set for walk to run says nothing about run to walk. Setting the
  // same pair again replaces the time.
  mixes_[{from, to}] = seconds;
}

// Stores nothing and returns false unless both names are found.
bool AnimationStateData::setMix(std::string_view from, std::string_view to, double seconds) {
  const Animation* a = data_->findAnimation(from);
  const Animation* b = data_->findAnimation(to);
  if (!a || !b) return false;
  setMix(a, b, seconds);
  return true;
}

double AnimationStateData::getMix(const Animation* from, const Animation* to) const {
  auto it = mixes_.find({from, to});
  return it == mixes_.end() ? defaultMix : it->second;
}

// ---- TrackEntry ----------------------------------------------------------------------------

double TrackEntry::animationTime() const {
  // A looping time wraps within the played range: with start 0.5, end 2.5 and trackTime 5, the
  // duration is 2, fmod gives 1 and the result is 1.5. A range of zero length returns early
  // because fmod by 0 gives NaN.
  if (loop) {
    const double duration = animationEnd - animationStart;
    if (duration == 0) return animationStart;
    // fmod only once the track has wrapped.
    return (trackTime < duration ? trackTime : std::fmod(trackTime, duration)) + animationStart;
  }
  // Without looping the time stops at animationEnd, so the last pose is applied for as long as the
  // entry stays on the track.
  return std::min(trackTime + animationStart, animationEnd);
}

// ---- AnimationState ------------------------------------------------------------------------

AnimationState::AnimationState(std::shared_ptr<AnimationStateData> data) : data_(std::move(data)) {
  const SkeletonData& sd = data_->skeletonData();
  propertyStamp_.assign(sd.propertyCount, 0);
  // The largest counts over all animations size each new entry's vectors once, so a recycled entry
  // can take another of these animations without allocating.
  for (const auto& a : sd.animations) {
    maxTimelines_ = std::max(maxTimelines_, a->timelines.size());
    size_t spans = 0, boneChannels = 0;
    for (const Timeline& t : a->timelines) {
      spans += t.channels();
      if (t.isBoneTimeline()) boneChannels += t.channels();
    }
    maxSpans_ = std::max(maxSpans_, spans);
    maxBoneChannels_ = std::max(maxBoneChannels_, boneChannels);
  }
  tracks_.reserve(4);
}

AnimationState::~AnimationState() = default;

// Takes a recycled entry if there is one, and so must reset what the previous use left behind.
// `last` is the entry being replaced, or null; it is only read here for the mix time, and
// setCurrent does the linking.
TrackEntry* AnimationState::newEntry(int track, const Animation* animation, bool loop, TrackEntry* last) {
  TrackEntry* e;
  if (!free_.empty()) {
    e = free_.back();
    free_.pop_back();
  } else {
    pool_.push_back(std::make_unique<TrackEntry>());
    e = pool_.back().get();
    e->timelineMode.reserve(maxTimelines_);
    e->timelineHoldMix.reserve(maxTimelines_);
    e->timelinesRotation.reserve(maxTimelines_ * 2);
    e->spans.reserve(maxSpans_);
    e->boneChannels.reserve(maxBoneChannels_);
    e->otherTimelines.reserve(maxTimelines_);
    // Room for every entry of the pool, so that freeEntry never has to allocate.
    free_.reserve(pool_.size());
  }
  e->animation = animation;
  e->trackIndex = track;
  e->loop = loop;
  e->delay = 0;
  e->trackTime = 0;
  // -1 marks an entry not applied yet; updateMixingFrom tests nextTrackLast for it before it ends
  // a mix.
  e->trackLast = -1;
  e->nextTrackLast = -1;
  e->keepPoseAtEnd = endNonLooping && !loop;
  // With DBL_MAX the entry does not run out by itself and stays until it is replaced or cleared.
  e->trackEnd = e->keepPoseAtEnd ? animation->duration : DBL_MAX;
  e->animationStart = 0;
  e->animationEnd = animation->duration;
  e->animationLast = -1;
  e->nextAnimationLast = -1;
  e->alpha = 1;
  e->mixTime = 0;
  e->mixDuration = last ? data_->getMix(last->animation, animation) : 0;
  e->interruptAlpha = 1;
  e->totalAlpha = 0;
  e->eventThreshold = 0;
  e->holdPrevious = false;
  e->mixBlend = MixBlend::Replace;
  e->mixingFrom = nullptr;
  e->mixingTo = nullptr;
  e->timelineMode.clear();
  e->timelineHoldMix.clear();
  e->timelinesRotation.clear();
  size_t spans = 0;
  // One span per value, laid out in timeline order. apply and applyMixingFrom walk them with a
  // pointer that moves on by channels() per timeline, so layout and walk must change together.
  for (const Timeline& t : animation->timelines) spans += t.channels();
  e->spans.assign(spans, CurveSpan{});
  splitTimelines(*e);
  return e;
}

// Sorts the timelines for the full-strength path of apply: bone values become direct field writes
// with the setup value copied in, and the rest keep their index in otherTimelines. The channels
// point at the animation's timelines, so that vector must not be reallocated while the entry is in
// use.
void AnimationState::splitTimelines(TrackEntry& e) const {
  e.boneChannels.clear();
  e.otherTimelines.clear();
  const auto& timelines = e.animation->timelines;
  const auto& bones = data_->skeletonData().bones;
  for (size_t k = 0; k < timelines.size(); ++k) {
    const Timeline& t = timelines[k];
    if (t.type == TimelineType::Event) continue;  // fired by fireEvents, nothing to apply
    if (!t.isBoneTimeline() || t.target < 0 || t.target >= static_cast<int>(bones.size())) {
      e.otherTimelines.push_back(static_cast<int>(k));
      continue;
    }
    const BoneData& b = bones[t.target];
    auto add = [&](int channel, float Bone::*field, float setup, bool scale) {
      BoneChannel c;
      c.timeline = &t;
      c.field = field;
      c.bone = t.target;
      c.channel = channel;
      c.setup = setup;
      c.scale = scale;
      // Decides what a NaN time does in applyBoneChannels: one-value timelines count it as before
      // the first key, two-value ones do not.
      c.nanBefore = t.channels() == 1;
      e.boneChannels.push_back(c);
    };
    switch (t.type) {
      case TimelineType::Rotate: add(0, &Bone::rotation, b.rotation, false); break;
      case TimelineType::Translate:
        add(0, &Bone::x, b.x, false);
        add(1, &Bone::y, b.y, false);
        break;
      case TimelineType::TranslateX: add(0, &Bone::x, b.x, false); break;
      case TimelineType::TranslateY: add(0, &Bone::y, b.y, false); break;
      case TimelineType::Scale:
        add(0, &Bone::scaleX, b.scaleX, true);
        add(1, &Bone::scaleY, b.scaleY, true);
        break;
      case TimelineType::ScaleX: add(0, &Bone::scaleX, b.scaleX, true); break;
      case TimelineType::ScaleY: add(0, &Bone::scaleY, b.scaleY, true); break;
      case TimelineType::Shear:
        add(0, &Bone::shearX, b.shearX, false);
        add(1, &Bone::shearY, b.shearY, false);
        break;
      case TimelineType::ShearX: add(0, &Bone::shearX, b.shearX, false); break;
      case TimelineType::ShearY: add(0, &Bone::shearY, b.shearY, false); break;
      default: e.otherTimelines.push_back(static_cast<int>(k)); break;
    }
  }
}

// The entry may be handed out again by the next newEntry, so nothing in a track or chain may still
// point at it.
void AnimationState::freeEntry(TrackEntry* e) {
  e->mixingFrom = e->mixingTo = nullptr;
  free_.push_back(e);
}

void AnimationState::freeChain(TrackEntry* e) {
  while (e) {
    // Read before freeEntry, which clears the link.
    TrackEntry* from = e->mixingFrom;
    freeEntry(e);
    e = from;
  }
}

TrackEntry* AnimationState::setAnimation(int track, std::string_view name, bool loop, double delay) {
  const Animation* a = data_->skeletonData().findAnimation(name);
  return a ? setAnimation(track, a, loop, delay) : nullptr;
}

TrackEntry* AnimationState::setAnimation(int track, const Animation* animation, bool loop, double delay) {
  if (!animation || track < 0) return nullptr;
  // Tracks skipped over are filled with null, which update and apply pass by.
  if (static_cast<int>(tracks_.size()) <= track) tracks_.resize(track + 1, nullptr);
  TrackEntry* entry = newEntry(track, animation, loop, tracks_[track]);
  entry->delay = delay > 0 ? delay : 0;
  setCurrent(track, entry);
  return entry;
}

// Puts the entry on the track and makes the old one its mixingFrom. If the old entry was itself
// mixing in, its progress becomes the new entry's interruptAlpha: stopped at 0.1 of 0.4 seconds,
// it goes on at 0.25 of its strength instead of jumping to full.
void AnimationState::setCurrent(int index, TrackEntry* current) {
  TrackEntry* from = tracks_[index];
  tracks_[index] = current;
  if (from) {
    current->mixingFrom = from;
    from->mixingTo = current;
    current->mixTime = 0;
    // Carry over how far an interrupted cross-fade had come.
    if (from->mixingFrom && from->mixDuration > 0)
      current->interruptAlpha *= static_cast<float>(std::min(1.0, from->mixTime / from->mixDuration));
    // An empty vector makes the next apply treat the entry as on its first frame, so rotations
    // choose their shortest way again.
    from->timelinesRotation.clear();
  }
  animationsChanged_ = true;
}

TrackEntry* AnimationState::current(int track) const {
  return track >= 0 && track < static_cast<int>(tracks_.size()) ? tracks_[track] : nullptr;
}

void AnimationState::clearTrack(int track) {
  if (track < 0 || track >= static_cast<int>(tracks_.size()) || !tracks_[track]) return;
  // Frees the current entry and all those it is still mixing from. The skeleton is not touched and
  // keeps its last pose.
  freeChain(tracks_[track]);
  tracks_[track] = nullptr;
  animationsChanged_ = true;
}

void AnimationState::clearTracks() {
  for (size_t i = 0; i < tracks_.size(); ++i) clearTrack(static_cast<int>(i));
}

void AnimationState::update(double delta) {
  delta *= timeScale;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    TrackEntry* current = tracks_[i];
    if (!current) continue;
    // apply left these values behind. They are moved over here, so the last times stay the same
    // however often apply runs between two updates.
    current->animationLast = current->nextAnimationLast;
    current->trackLast = current->nextTrackLast;
    double currentDelta = delta;
    // While the delay runs, the entry and its mix stand still. What is left of the step once it
    // ends goes to the track: a delay of 0.1 and a step of 0.25 start the entry at 0.15.
    if (current->delay > 0) {
      current->delay -= currentDelta;
      if (current->delay > 0) continue;
      currentDelta = -current->delay;
      current->delay = 0;
    }
    // trackLast is the time of the last apply, not trackTime, so the end of the track has been
    // posed once before the entry goes.
    if (current->trackLast >= current->trackEnd && !current->mixingFrom) {
      // Played to its end with nothing following: the track empties, the pose stays.
      tracks_[i] = nullptr;
      freeEntry(current);
      animationsChanged_ = true;
      continue;
    }
    if (current->mixingFrom && updateMixingFrom(current, delta)) {
      // Every entry it was mixing from has finished.
      TrackEntry* from = current->mixingFrom;
      // Unlinked before the chain is freed, so that the current entry does not point at recycled
      // ones.
      current->mixingFrom = nullptr;
      freeChain(from);
      animationsChanged_ = true;
    }
    current->trackTime += currentDelta;
  }
}

// Advances the chain below `to`, oldest entries first, and returns true once `to` and all the
// links below it have finished mixing.
bool AnimationState::updateMixingFrom(TrackEntry* to, double delta) {
  TrackEntry* from = to->mixingFrom;
  if (!from) return true;
  bool finished = updateMixingFrom(from, delta);
  from->animationLast = from->nextAnimationLast;
  from->trackLast = from->nextTrackLast;
  // The from entry was applied at least once and the mix is complete.
  if (to->nextTrackLast != -1 && to->mixTime >= to->mixDuration) {
    // An entry that added nothing in the last apply can go at once. One with held timelines has a
    // totalAlpha above 0 and must stay until the whole chain is done, or the values it holds would
    // drop out.
    if (from->totalAlpha == 0 || to->mixDuration == 0) {
      // `to` takes over the older entry along with the interruptAlpha that scaled it, so that
      // entry's strength does not jump when the link between them goes.
      to->mixingFrom = from->mixingFrom;
      if (from->mixingFrom) from->mixingFrom->mixingTo = to;
      to->interruptAlpha = from->interruptAlpha;
      freeEntry(from);
      animationsChanged_ = true;
    }
    return finished;
  }
  // Reached only while the mix is running, so an entry that is merely held afterwards no longer
  // moves on.
  from->trackTime += delta;
  to->mixTime += delta;
  return false;
}

// Returns whether any track posed the skeleton; tracks that are empty or still delayed do not
// count.
bool AnimationState::apply(Skeleton& skeleton) {
  if (animationsChanged_) animationsChanged();
  bool applied = false;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    TrackEntry* current = tracks_[i];
    if (!current || current->delay > 0) continue;
    applied = true;
    // The lowest track has nothing beneath it to blend with, so its own mixBlend is not used.
    MixBlend blend = i == 0 ? MixBlend::First : current->mixBlend;
    float alpha = current->alpha;
    // The older entries are posed first, and the mix they return (0 to 1) then scales this entry
    // over them.
    if (current->mixingFrom) alpha *= applyMixingFrom(current, skeleton, blend);
    else if (current->trackTime >= current->trackEnd && !current->keepPoseAtEnd) alpha = 0;  // out to the setup pose
    bool attachments = alpha >= 0;  // no attachment threshold
    const double animationTime = current->animationTime();
    const float applyTime = static_cast<float>(animationTime);
    const auto& timelines = current->animation->timelines;
    const size_t count = timelines.size();
    CurveSpan* spans = current->spans.data();
    if (i == 0 && alpha == 1) {
      // The usual case, at full strength over the current pose (alpha 1, MixBlend::First):
      // bone values straight onto their bones, then the other timelines. They touch
      // different things, so the order between the two makes no difference.
      applyBoneChannels(*current, skeleton, applyTime);
      for (int k : current->otherTimelines) {
        const Timeline& t = timelines[k];
        if (t.type == TimelineType::Attachment)
          applyAttachmentTimeline(t, skeleton, applyTime, blend, true);
        else
          t.apply(skeleton, static_cast<float>(current->animationLast), applyTime, 1, MixBlend::First, MixDirection::In);
      }
    } else if (blend == MixBlend::Add) {
      if (i == 0) attachments = true;
      for (const Timeline& t : timelines) {
        if (t.type == TimelineType::Attachment) applyAttachmentTimeline(t, skeleton, applyTime, blend, attachments);
        else t.apply(skeleton, static_cast<float>(current->animationLast), applyTime, alpha, blend, MixDirection::In, spans);
        spans += t.channels();
      }
    } else {
      // Two floats per timeline for applyRotateTimeline: the running turn and the last difference.
      // A wrong size means the entry is new or setCurrent has just cleared them.
      bool firstFrame = current->timelinesRotation.size() != count * 2;
      if (firstFrame) current->timelinesRotation.assign(count * 2, 0.f);
      for (size_t k = 0; k < count; ++k) {
        const Timeline& t = timelines[k];
        // A property already keyed in this pass builds on the pose so far; the first to key it
        // starts from the setup pose, so nothing piles up from frame to frame.
        MixBlend timelineBlend = current->timelineMode[k] == kSubsequent ? blend : MixBlend::Setup;
        if (t.type == TimelineType::Rotate)
          applyRotateTimeline(t, skeleton, applyTime, alpha, timelineBlend, &current->timelinesRotation[k * 2], firstFrame,
                              spans);
        else if (t.type == TimelineType::Attachment)
          applyAttachmentTimeline(t, skeleton, applyTime, blend, attachments);
        else
          t.apply(skeleton, static_cast<float>(current->animationLast), applyTime, alpha, timelineBlend, MixDirection::In, spans);
        // Moved on for every timeline, including those that read no span, to keep step with the
        // layout made in newEntry.
        spans += t.channels();
      }
    }
    if (onEvent) fireEvents(*current, animationTime);
    current->nextAnimationLast = animationTime;
    current->nextTrackLast = current->trackTime;
  }
  // Slots whose attachment only an entry mixing out touched go back to their setup attachment
  // (only this apply's marks can match, so without one there is nothing to look for).
  const int setupState = unkeyedState_ + kSetup;
  if (setupMarked_) {
    for (Slot& slot : skeleton.slots) {
      if (slot.attachmentState == setupState) {
        const SlotData& sd = *slot.data;
        Skeleton::setSlotAttachment(slot, sd.hasAttachment ? skeleton.getAttachment(sd.index, sd.attachmentName) : nullptr);
      }
    }
    setupMarked_ = false;
  }
  // Makes this apply's marks old without visiting the slots. From 10, the marks are 11 and 12; the
  // next apply starts at 12, and both then count as untouched.
  unkeyedState_ += 2;
  return applied;
}

// What Timeline::apply does for these values at alpha 1 and MixBlend::First, written out.
void AnimationState::applyBoneChannels(TrackEntry& entry, Skeleton& skeleton, float time) {
  Bone* bones = skeleton.bones.data();
  for (BoneChannel& c : entry.boneChannels) {
    // Inactive bones keep their values, and their spans are left as they are.
    if (!bones[c.bone].active) continue;
    float& value = bones[c.bone].*c.field;
    float v;
    if (c.span.covers(time)) {
      v = c.span.at(time);
    } else if (c.nanBefore ? !(time >= c.timeline->frames[0]) : time < c.timeline->frames[0]) {
      // Rounding can make this sum differ from c.setup in the last bit, so it is not the same as a
      // plain assignment.
      value += c.setup - value;  // before the first key: the setup value
      continue;
    } else {
      // Also stores the new span in the channel, so the next frames can take the short path above.
      v = c.timeline->spanValue(time, c.channel, c.span);
    }
    // Scale keys multiply the setup value and other keys add to it: a scale key of 1.5 on a setup
    // of 2 gives 3, a rotation key of 30 on a setup of 10 gives 40.
    value = c.scale ? v * c.setup : value + (v + c.setup - value);
  }
}

// Poses the entries `to` is mixing from, the oldest first through recursion, and returns how far
// `to` has mixed in.
float AnimationState::applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend blend) {
  TrackEntry* from = to->mixingFrom;
  if (from->mixingFrom) applyMixingFrom(from, skeleton, blend);
  float mix;
  if (to->mixDuration == 0) {  // a single frame to undo what the previous entry set
    // With mix at 1 alphaMix is 0, and a value blended from the setup pose at strength 0 is the
    // setup value.
    mix = 1;
    if (blend == MixBlend::First) blend = MixBlend::Setup;
  } else {
    mix = static_cast<float>(to->mixTime / to->mixDuration);
    if (mix > 1) mix = 1;
    if (blend != MixBlend::First) blend = from->mixBlend;
  }
  // Attachments and draw order of the old animation give way to the new one at once.
  const bool attachments = false, drawOrder = false;
  const auto& timelines = from->animation->timelines;
  const size_t count = timelines.size();
  // Held timelines use alphaHold and fading ones alphaMix. With alpha 1, interruptAlpha 0.5 and
  // mix 0.25 these are 0.5 and 0.375.
  float alphaHold = from->alpha * to->interruptAlpha, alphaMix = alphaHold * (1 - mix);
  const double animationTime = from->animationTime();
  const float applyTime = static_cast<float>(animationTime), lastTime = static_cast<float>(from->animationLast);
  CurveSpan* spans = from->spans.data();
  // Additive entries simply fade, without timeline modes. This branch adds nothing to totalAlpha.
  if (blend == MixBlend::Add) {
    for (const Timeline& t : timelines) {
      t.apply(skeleton, lastTime, applyTime, alphaMix, blend, MixDirection::Out, spans);
      spans += t.channels();
    }
  } else {
    bool firstFrame = from->timelinesRotation.size() != count * 2;
    if (firstFrame) from->timelinesRotation.assign(count * 2, 0.f);
    from->totalAlpha = 0;
    // The spans move on in the loop header so that the `continue` below cannot leave them behind.
    for (size_t k = 0; k < count; ++k, spans += timelines[k - 1].channels()) {
      const Timeline& t = timelines[k];
      MixDirection direction = MixDirection::Out;
      MixBlend timelineBlend;
      float alpha;
      switch (from->timelineMode[k]) {
        case kSubsequent:
          // A draw order that an earlier entry has already keyed is left as it is by an entry
          // mixing out.
          if (!drawOrder && t.type == TimelineType::DrawOrder) continue;
          timelineBlend = blend;
          alpha = alphaMix;
          break;
        case kFirst:
          timelineBlend = MixBlend::Setup;
          alpha = alphaMix;
          break;
        case kHoldSubsequent:
          timelineBlend = blend;
          alpha = alphaHold;
          break;
        // Holding avoids a dip when both entries key the property. With setup 0, both keys 10 and
        // mix 0.5, fading would give 5 and then 7.5; held, the old entry gives 10 and the new one
        // keeps it at 10.
        case kHoldFirst:
          timelineBlend = MixBlend::Setup;
          alpha = alphaHold;
          break;
        default: {
          timelineBlend = MixBlend::Setup;
          const TrackEntry* holdMix = from->timelineHoldMix[k];
          // Fades as the later entry mixes in: at 0.3 of 0.4 seconds a quarter is left. If that
          // entry's mixDuration is 0 the division gives infinity or NaN, and std::max with 0.f as
          // its first argument turns either into 0.
          alpha = alphaHold * std::max(0.f, static_cast<float>(1 - holdMix->mixTime / holdMix->mixDuration));
          break;
        }
      }
      // updateMixingFrom reads this sum to decide whether the entry can be dropped when the mix
      // ends.
      from->totalAlpha += alpha;
      if (t.type == TimelineType::Rotate)
        applyRotateTimeline(t, skeleton, applyTime, alpha, timelineBlend, &from->timelinesRotation[k * 2], firstFrame,
                            spans);
      else if (t.type == TimelineType::Attachment)
        applyAttachmentTimeline(t, skeleton, applyTime, timelineBlend, attachments);
      else
        t.apply(skeleton, lastTime, applyTime, alpha, timelineBlend, direction, spans);
    }
  }
  // newEntry sets the threshold to 0, which mix is not below, so an entry mixing out fires no
  // events unless its threshold is raised.
  if (onEvent && mix < from->eventThreshold) fireEvents(*from, animationTime);
  from->nextAnimationLast = animationTime;
  from->nextTrackLast = from->trackTime;
  return mix;
}

void AnimationState::setAttachment(Skeleton& skeleton, Slot& slot, const std::optional<std::string>& name,
                                   bool attachments) {
  Skeleton::setSlotAttachment(slot, name ? skeleton.getAttachment(slot.data->index, *name) : nullptr);
  if (attachments) slot.attachmentState = unkeyedState_ + kCurrent;
}

// An entry mixing out passes `attachments` as false: it still sets the attachment, but the slot is
// only marked kSetup. If a later entry in the same apply keys the slot, the mark becomes kCurrent
// and its attachment stays; otherwise apply puts the setup attachment back at the end.
void AnimationState::applyAttachmentTimeline(const Timeline& t, Skeleton& skeleton, float time, MixBlend blend,
                                             bool attachments) {
  Slot& slot = skeleton.slots[t.target];
  if (!slot.bone->active) return;
  static const std::optional<std::string> none;
  if (time < t.frames[0]) {
    // Replace and Add leave the slot as it is before the first key.
    if (blend == MixBlend::Setup || blend == MixBlend::First) {
      if (slot.data->hasAttachment) {
        Skeleton::setSlotAttachment(slot, skeleton.getAttachment(slot.data->index, slot.data->attachmentName));
        if (attachments) slot.attachmentState = unkeyedState_ + kCurrent;
      } else {
        setAttachment(skeleton, slot, none, attachments);
      }
    }
  } else {
    // search returns an index into frames, used here directly as the key number. That holds only
    // while attachment timelines store nothing but the time per key.
    setAttachment(skeleton, slot, t.names[t.search(time)], attachments);
  }
  // Not keyed now (before the first key, or mixing out): the setup attachment comes back later.
  if (slot.attachmentState <= unkeyedState_) {
    slot.attachmentState = unkeyedState_ + kSetup;
    setupMarked_ = true;
  }
}

// Rotation mixes take the shortest way on the first frame and keep that direction after,
// even when the angle between the two poses crosses 180 degrees.
void AnimationState::applyRotateTimeline(const Timeline& t, Skeleton& skeleton, float time, float alpha,
                                         MixBlend blend, float* rot, bool firstFrame, CurveSpan* spans) {
  if (firstFrame) rot[0] = 0;
  // At full strength the bone lands on the keyed angle whichever way it turns, so no direction is
  // needed.
  if (alpha == 1) {
    t.apply(skeleton, -1, time, 1, blend, MixDirection::In, spans);
    return;
  }
  Bone& bone = skeleton.bones[t.target];
  if (!bone.active) return;
  float r1, r2;
  if (time < t.frames[0]) {
    switch (blend) {
      case MixBlend::Setup:
        bone.rotation = bone.data->rotation;
        return;
      case MixBlend::First:
        // Before the first key the bone eases from its current angle towards the setup angle.
        r1 = bone.rotation;
        r2 = bone.data->rotation;
        break;
      default:
        return;
    }
  } else {
    r1 = blend == MixBlend::Setup ? bone.data->rotation : bone.rotation;
    r2 = bone.data->rotation + t.value(time, 0, spans[0]);
  }
  float total, diff = r2 - r1;
  // Brings the difference above -180 and up to 180: 270 becomes -90, and both 180 and -180 become
  // 180.
  diff -= std::ceil(diff / 360 - 0.5f) * 360;
  if (diff == 0) {
    total = rot[0];
  } else {
    float lastTotal, lastDiff;
    if (firstFrame) {
      lastTotal = 0;
      lastDiff = diff;
    } else {
      lastTotal = rot[0];
      lastDiff = rot[1];
    }
    // The whole turns in the last total: 400 gives 360, -30 gives 0.
    float loops = lastTotal - std::fmod(lastTotal, 360.f);
    total = diff + loops;
    bool current = diff >= 0, dir = lastTotal >= 0;
    // A sign change near zero is a real crossing, not the wrap at 180. After a total of 5, a
    // difference of -5 gives -5; after a total of 355 with a last difference of -5, a difference
    // of 5 gives 365.
    if (std::fabs(lastDiff) <= 90 && signum(lastDiff) != signum(diff)) {
      if (std::fabs(lastTotal - loops) > 180) {
        total += 360 * signum(lastTotal);
        dir = current;
      } else if (loops != 0) {
        total -= 360 * signum(lastTotal);
      } else {
        dir = current;
      }
    }
    // Keeps the turn going the same way across 180: after a total of 175, a difference of -175
    // becomes 185 and the bone does not swing back.
    if (dir != current) total += 360 * signum(lastTotal);
    rot[0] = total;
  }
  rot[1] = diff;
  bone.rotation = r1 + total * alpha;
}

// ---- timeline modes ------------------------------------------------------------------------

bool AnimationState::addProperties(const Timeline& t) {
  // Marks the timeline's properties as keyed in this pass and returns whether any was new. The
  // loop does not stop at the first new one, because every id has to be stamped.
  bool added = false;
  for (int k = 0; k < t.propertyCount; ++k) {
    int id = t.propertyIds[k];
    if (id < 0) continue;
    if (propertyStamp_[id] != generation_) {
      propertyStamp_[id] = generation_;
      added = true;
    }
  }
  return added;
}

void AnimationState::animationsChanged() {
  animationsChanged_ = false;
  // A stamp counts only if it equals the current generation, so raising the number empties the set
  // without clearing the array.
  ++generation_;
  if (generation_ == 0) {  // wrapped: clear the stamps once
    std::fill(propertyStamp_.begin(), propertyStamp_.end(), 0u);
    generation_ = 1;
  }
  // Visits entries in the order apply poses them, lower tracks first and each chain from its
  // oldest entry, so the first to claim a property here is also the first to write it.
  for (TrackEntry* entry : tracks_) {
    if (!entry) continue;
    while (entry->mixingFrom) entry = entry->mixingFrom;
    do {
      // An additive entry that is mixing out claims no properties, so the entries after it can
      // still be first to key them.
      if (!entry->mixingTo || entry->mixBlend != MixBlend::Add) computeHold(entry);
      entry = entry->mixingTo;
    } while (entry);
  }
}

// Chooses a mode per timeline from what earlier entries have claimed and what later ones in the
// chain key. It depends on the stamps left by the entries visited before it, so it works only
// within the walk in animationsChanged.
void AnimationState::computeHold(TrackEntry* entry) {
  TrackEntry* to = entry->mixingTo;
  const auto& timelines = entry->animation->timelines;
  const size_t count = timelines.size();
  entry->timelineMode.assign(count, kSubsequent);
  entry->timelineHoldMix.assign(count, nullptr);
  if (to && to->holdPrevious) {
    // The next entry holds this one at full strength while it mixes in.
    for (size_t i = 0; i < count; ++i) entry->timelineMode[i] = addProperties(timelines[i]) ? kHoldFirst : kHoldSubsequent;
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const Timeline& t = timelines[i];
    if (!addProperties(t)) {
      entry->timelineMode[i] = kSubsequent;
    } else if (!to || t.type == TimelineType::Attachment || t.type == TimelineType::DrawOrder ||
               !to->animation->hasProperty(t)) {
      // Nothing follows that would take the value over smoothly, or the value cannot be blended,
      // so the timeline fades back to the setup pose.
      entry->timelineMode[i] = kFirst;
    } else {
      entry->timelineMode[i] = kHoldFirst;
      // Finds the first later entry that does not key the property. In a chain A, B, C where A and
      // B key a rotation and C does not, A holds it and fades as C mixes in. If all later entries
      // key it, or this entry's mixDuration is 0, it stays kHoldFirst.
      for (TrackEntry* next = to->mixingTo; next; next = next->mixingTo) {
        if (next->animation->hasProperty(t)) continue;
        if (entry->mixDuration > 0) {
          entry->timelineMode[i] = kHoldMix;
          entry->timelineHoldMix[i] = next;
        }
        break;
      }
    }
  }
}

}  // namespace skel
