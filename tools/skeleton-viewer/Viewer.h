#pragma once
// A developer's view of a skeleton export: the figure fitted into the content area and
// played, every attachment drawn as a tinted, outlined shape in a colour of its own, so the
// figure reads without its images.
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
  const skel::Skeleton* skeleton() const { return skeleton_.get(); }
  int meshesShown() const;

 private:
  void fit(eng::Group& parent);
  void next();
  std::shared_ptr<const skel::SkeletonData> data_;
  std::unique_ptr<skel::Skeleton> skeleton_;
  std::unique_ptr<skel::AnimationState> state_;
  eng::Ref<eng::Group> figure_;
  std::optional<std::string> only_;
  size_t playing_ = 0;
  double left_ = 0;  // seconds until the next animation
  double lineWidth_ = 0.75;  // outlines, in the figure's units
};
