#pragma once
// A developer's view of a skeleton export: the figure played with its physics, each
// animation framed by the area it sweeps while it plays (worked out beforehand on a copy of
// the figure), every attachment drawn as a tinted, outlined shape in a colour of its own, so
// the figure reads without its images.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DisplayObject.h"
#include "engine/Time.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"

class SkeletonView {
 public:
  struct Options {
    std::string file;
    float scale = 1;
    std::optional<std::string> skin;       // absent: the first named skin, if any
    std::optional<std::string> animation;  // absent: every animation in turn
  };
  // Loads the file and starts playing; false with `error` set when it cannot be read.
  // Every skipped item is one line in `skipped`.
  bool open(const Options& options, eng::Group& parent);
  std::string error;
  std::vector<std::string> skipped;

  void step(double dt);  // seconds
  // Frames in which some part of the figure showed outside the content area.
  int framesOutOfView = 0;
  const skel::Skeleton* skeleton() const { return skeleton_.get(); }
  int meshesShown() const;

  struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // y down
    bool any = false;
  };
  // The area an animation sweeps over its duration (at least a second), looping, with physics.
  Box animatedBounds(const skel::Animation& a) const;

 private:
  void fit(const Box& box);
  void next();
  std::shared_ptr<const skel::SkeletonData> data_;
  std::unique_ptr<skel::Skeleton> skeleton_;
  std::unique_ptr<skel::AnimationState> state_;
  eng::Ref<eng::Group> figure_;
  std::vector<Box> boxes_;  // per animation
  std::vector<float> world_;  // scratch
  std::optional<std::string> only_;
  size_t playing_ = 0;
  double left_ = 0;  // seconds until the next animation
  double lineWidth_ = 0.75;  // outlines, in the figure's units
};
