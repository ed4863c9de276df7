#pragma once
// SpineHelper: the skeleton actor. One skinned, animated figure drawn from packed image
// sheets, moved, faded, turned and mirrored through its own fields.
//
// The game never touches the skeleton: it sets the actor's fields (x, y, rotation, scaleX,
// scaleY, flipX, flipY, alpha), which the frame step copies onto the figure while the
// animation plays, and switches skins and animations through the operations below. While
// stopped, the figure stays exactly as last drawn and field changes wait for playAnimation.
//
//   auto front = SpineHelper::create({.spineJson = playerSelect::skeletonFile("front"), .scale = 0.25,
//                                     .sheets = frontSheets, .skin = skin, .animationName = "idle",
//                                     .displayGroup = playerGroup});
//   front->changeAnimation({.newAnimation = "punch", .transitionTime = 0, .loop = false});
//
// Ownership: the actor owns its skeleton, its sprites and its frame step (cancelled when the
// actor goes). Its figure group is a display group held by whichever group it is inserted
// into; in the display dump that group shows as one "actor" object (the actor's fields)
// whose child is the figure group itself. Derive from it to add fields of your own
// (the enemy pool does), and make derived actors with SpineHelper::create<Derived>(options).
//
// Events: "actorAnimation" {actor, animation, track, loop} for every animation set by
// changeAnimation and "actorSkin" {actor, skin} for every changeSkin; "actor" is myName,
// else name.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/Physics.h"
#include "engine/Shapes.h"
#include "engine/Time.h"
#include "game/helpers/SheetDescriptor.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"

class SpineHelper;

class FigureExtras;

// The figure's display group. It reports its actor's fields in the display dump.
class FigureGroup : public eng::Group {
 public:
  std::string_view type() const override { return actor_ ? "actor" : "group"; }
  void dump(nlohmann::json& out) const override;
  SpineHelper* actor() const { return actor_; }

  // The skeleton's drawing names its pictures in drawing order; when it ends, they go on top
  // of the group in that order (without moving anything when they already lie so).
  void shown(const eng::Ref<eng::DisplayObject>& picture) { shown_.push_back(picture); }
  void arrange() {
    raise(shown_);
    shown_.clear();
  }

 private:
  friend class SpineHelper;
  SpineHelper* actor_ = nullptr;  // cleared when the actor goes
  std::vector<eng::Ref<eng::DisplayObject>> shown_;
};

class SpineHelper : public eng::Tweenable {
 public:
  // One image sheet: the base image file and the descriptor naming its frames.
  struct Sheet {
    std::string imageSheetName;  // e.g. "images/front/front1.png"
    std::string sheetDataFile;   // e.g. "front/front1" (folder and descriptor name)
  };

  struct Options {
    std::string spineJson;                     // skeleton file in the resources (required)
    double scale = 1;                          // every length of the file is multiplied by it
    std::vector<Sheet> sheets;                 // sheet 1 .. N
    std::optional<int> numImageSheets;         // N; absent: every sheet given
    std::optional<std::string> skin;           // absent: the first named skin
    std::optional<std::string> animationName;  // absent or unknown: the first animation
    std::optional<bool> animLoop;              // absent: true
    eng::Ref<eng::Group> displayGroup;         // where the figure goes; none: the stage
    bool debug = false;                        // bones drawn as lines with a dot at the origin
    bool debugAabb = false;                    // an outline around the figure's bounds
  };

  struct AnimationChange {
    std::optional<std::string> newAnimation;
    double transitionTime = 0.5;  // seconds
    double delay = 0;             // seconds
    int track = 0;
    bool loop = true;
  };

  struct ItemChange {
    std::optional<std::string> slot;
    std::optional<std::string> item;  // absent: the slot shows nothing
  };

  // Constructs a playing actor (the construction steps of the header comment in the .cpp).
  template <class T = SpineHelper>
  static std::shared_ptr<T> create(const Options& options) {
    auto actor = std::make_shared<T>();
    actor->construct(options);
    return actor;
  }
  SpineHelper();
  ~SpineHelper() override;
  SpineHelper(const SpineHelper&) = delete;
  SpineHelper& operator=(const SpineHelper&) = delete;

  // What the actor runs on: its skeleton and animation state, the frame step that drives
  // them and whether it plays. The actor's own code keeps it; the game and tests read it
  // (and the figure's extras freeze and restart the frame step).
  struct Runtime {
    eng::Ref<eng::Group> displayGroup;  // the group the figure went into (none: the stage)
    std::shared_ptr<const skel::SkeletonData> skeletonData;
    std::unique_ptr<skel::Skeleton> skeleton;
    skel::Bone* root = nullptr;
    std::shared_ptr<skel::AnimationStateData> stateData;
    std::unique_ptr<skel::AnimationState> state;
    eng::Subscription frameStep;     // the frame step while subscribed
    bool animationIsPlaying = true;
    bool animationCompleted = true;  // refreshed at each frame step: track 0 holds nothing
  };

  // ---- fields ------------------------------------------------------------------------
  double x = 0, y = 0;          // the figure's origin in the group that holds it
  double rotation = 0;          // degrees, clockwise, about the origin
  double scaleX = 1, scaleY = 1;
  bool flipX = false, flipY = false;
  double alpha = 1;
  std::string name;             // shown in the dump; the skeleton file's name by default
  std::string myName;
  Runtime runtime;

  // ---- operations --------------------------------------------------------------------
  void playAnimation();
  void stopAnimation();
  eng::Ref<eng::Group> returnSkeleton() const { return group_; }
  // The game time (seconds) of the last frame step, nothing before the first since playing.
  std::optional<double> lastStepTime() const { return previousTime_; }
  void changeSkin(const std::optional<std::string>& skin);
  void changeAnimation(const AnimationChange& change);
  void changeItem(const ItemChange& change);
  void deleteAnimation();

  // The outlines, drag and limp physics (FigureExtras.h), made when first asked for.
  FigureExtras& extras();

  // The name of the skin worn and of the animation on track 0 (empty: none).
  std::string skinName() const;
  std::string currentAnimation() const;

 protected:
  friend class FigureGroup;
  // The actor's part of the display dump (without its figure group).
  virtual void dumpFields(nlohmann::json& out) const;
  // The fields' addresses for tweens (x, y, alpha, rotation, ...).
  double* property(std::string_view name) override;

  // The frame step, at each per-frame event while playing (time stamp in ms).
  void step(double timeMs);

 private:
  struct SheetSlot {
    std::shared_ptr<const SheetDescriptor> descriptor;
    eng::Ref<eng::ImageSheet> imageSheet;
    eng::Sequence sequence;
    eng::Sprite::Sequences sequences;  // the sequence, ready for every sprite cut from the sheet
  };
  class ActorImage;

  void construct(const Options& options);
  void chooseSkin(const std::optional<std::string>& skin, bool atConstruction);
  std::unique_ptr<skel::Image> createImage(const skel::RegionAttachment& attachment);
  bool modifyImage(skel::Image& image, const skel::RegionAttachment& attachment);
  std::unique_ptr<skel::MeshImage> createMesh(const std::string& path);  // SpineHelperMesh.cpp
  void drawDebug(const skel::Skeleton& skeleton);

  eng::Ref<FigureGroup> group_;
  std::vector<SheetSlot> sheets_;
  eng::Scope scope_;  // owns the frame steps
  std::optional<double> previousTime_;
  eng::Ref<eng::Group> debugGroup_;
  std::unique_ptr<FigureExtras> extras_;
};

// A modal alert titled "SpineHelper" with one button "OK".
void spineHelperAlert(const std::string& message);
