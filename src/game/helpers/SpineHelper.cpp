/*
 * Builds and drives one animated skeleton figure: construct reads the sheets and skeleton data,
 * installs hooks that turn attachments into sprites or meshes, and starts an animation. From then
 * on a per-frame subscription calls step, which advances the animation, poses the skeleton, copies
 * the actor's public fields onto the figure and recomputes the world transform. Skin, item and
 * animation changes alter that shared runtime state between steps. The skeleton is null after a
 * failed read and group_ is null after deleteAnimation, so operations that need them test for them
 * first.
 */
#include "game/helpers/SpineHelper.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/EventLog.h"
#include "engine/Pool.h"
#include "engine/Files.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/System.h"
#include "game/helpers/FigureExtras.h"
#include "skeleton/SkeletonJson.h"

namespace {

// Skeleton data is immutable once read, so actors naming the same file and scale share it.
std::shared_ptr<const skel::SkeletonData> readSkeleton(const std::string& file, double scale) {
  static std::map<std::pair<std::string, double>, std::shared_ptr<const skel::SkeletonData>> cache;
  // The scale belongs to the key because it is applied while reading: one file at 0.25 and at 1
  // makes two entries.
  auto key = std::make_pair(resourceFilePath(file).value_or(file), scale);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::shared_ptr<const skel::SkeletonData> data;
  auto log = [](const std::string& line) { eng::console(line); };
  if (auto path = resourceFilePath(file)) {
    auto r = skel::readSkeletonFile(*path, static_cast<float>(scale), log, file);
    if (r) data = r.data;
    else eng::console(r.error);
  } else {
    eng::console(file + ": cannot be read");
  }
  if (data) cache[key] = data;  // a failed read is tried again by the next actor
  return data;
}

// Cuts the folder first, then the extension, so a dot in a folder name is not taken for the
// extension: "a/b/front.json" gives "front".
std::string stem(const std::string& file) {
  auto slash = file.find_last_of('/');
  std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  auto dot = base.find_last_of('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

}  // namespace

void spineHelperAlert(const std::string& message) { eng::showAlert("SpineHelper", message, {"OK"}); }

// ---- pictures ------------------------------------------------------------------------------

// A picture of the figure: an engine sprite over one of the actor's sheets.
class SpineHelper::ActorImage : public skel::Image {
 public:
  // Made and dropped as skins change during play: from a pool.
  static void* operator new(size_t n) {
    // The pool hands out blocks of exactly one ActorImage, so a request of another size goes to
    // the global heap.
    return n == sizeof(ActorImage) ? eng::PooledAllocator<ActorImage>().allocate(1) : ::operator new(n);
  }
  // Makes the same size test as operator new, so a block returns to the allocator it came from.
  // The virtual destructor makes n the size of the object really destroyed.
  static void operator delete(void* p, size_t n) {
    if (n == sizeof(ActorImage)) eng::PooledAllocator<ActorImage>().deallocate(static_cast<ActorImage*>(p), 1);
    else ::operator delete(p);
  }
  ActorImage(eng::Ref<eng::Sprite> s, int sheet, FigureGroup* figure) : sprite(std::move(s)), i(sheet), figure_(figure) {}
  // The sprite may still be held by its parent group, so dropping this reference alone could leave
  // the picture on display.
  ~ActorImage() override { sprite->removeSelf(); }

  void show(const skel::ImagePose& p) override {
    if (figure_) figure_->shown(sprite);  // the group follows the draw order
    sprite->x = p.x;
    sprite->y = p.y;
    sprite->rotation = p.rotation;
    sprite->xScale = p.scaleX;
    sprite->yScale = p.scaleY;
    sprite->width = p.width;
    sprite->height = p.height;
    // The tint's opacity goes to the sprite's alpha alone; the fill keeps alpha 1 so it is not
    // applied twice.
    sprite->fill = eng::Color{p.tint.r, p.tint.g, p.tint.b, 1};
    sprite->alpha = p.tint.a;
    sprite->blendMode = p.additive ? eng::Blend::Additive : eng::Blend::Normal;
  }

  eng::Ref<eng::Sprite> sprite;
  int i;  // the number of the sheet it was cut from (1-based)

 private:
  // Not owned. Pictures must be dropped before the group, which is why deleteAnimation clears them
  // first.
  FigureGroup* figure_;
};

std::unique_ptr<skel::Image> SpineHelper::createImage(const skel::RegionAttachment& a) {
  // Sheets are tried in order and the first that names the frame wins, so a name present on two
  // sheets comes from the lower-numbered one.
  for (size_t k = 0; k < sheets_.size(); ++k) {
    const SheetSlot& s = sheets_[k];
    if (!s.descriptor || !s.imageSheet) continue;
    auto frame = s.descriptor->getFrameIndex(a.path);
    if (!frame) continue;
    auto sprite = eng::Sprite::create(s.imageSheet, s.sequences);
    sprite->setFrame(*frame);
    sprite->width = a.width;
    sprite->height = a.height;
    sprite->name = a.path;
    // The stored number is 1-based: a frame found in sheets_[1] stores 2, and modifyImage goes
    // back to sheets_[2 - 1].
    return std::make_unique<ActorImage>(std::move(sprite), static_cast<int>(k) + 1, group_.get());
  }
  return nullptr;
}

// Reuses an existing sprite for another attachment. This works only within the sheet the sprite
// was cut from, so a frame that is not there gives false and leaves the sprite untouched.
bool SpineHelper::modifyImage(skel::Image& image, const skel::RegionAttachment& a) {
  // The cast holds because createImage, the hook that supplies these pictures, makes nothing but
  // ActorImage.
  auto& img = static_cast<ActorImage&>(image);
  if (img.i < 1 || img.i > static_cast<int>(sheets_.size())) return false;
  const SheetSlot& s = sheets_[img.i - 1];
  if (!s.descriptor) return false;
  auto frame = s.descriptor->getFrameIndex(a.path);
  if (!frame) return false;
  img.sprite->setFrame(*frame);
  img.sprite->width = a.width;
  img.sprite->height = a.height;
  img.sprite->name = a.path;
  return true;
}

// ---- construction --------------------------------------------------------------------------

// Construction, in order: fields; sheets (descriptor, image sheet, one sequence of all its
// frames); skeleton data read with the scale; the skeleton with a new figure group and its
// root; the image hooks; the group at (-100, -100) with the actor's opacity, mirroring and
// debug options; into the display group; setup pose and one world update, then the root at
// the origin unturned and unscaled; the skin; the mix table; the start animation on track 0;
// playAnimation.
void SpineHelper::construct(const Options& o) {
  name = stem(o.spineJson);
  runtime.displayGroup = nullptr;

  // The requested count wins over the list's length, and a negative one becomes 0. With 3
  // requested and 2 given, slot 3 stays empty and is reported; createImage skips it.
  const int n = o.numImageSheets ? std::max(0, *o.numImageSheets) : static_cast<int>(o.sheets.size());
  sheets_.resize(n);
  for (int i = 0; i < n; ++i) {
    if (i >= static_cast<int>(o.sheets.size())) {
      eng::console("SpineHelper: sheet " + std::to_string(i + 1) + " of " + o.spineJson + " is not given");
      continue;
    }
    SheetSlot& s = sheets_[i];
    s.descriptor = SheetDescriptor::load(o.sheets[i].sheetDataFile);
    // A sheet that fails to load keeps its empty slot, so the numbers of the later sheets do not
    // shift.
    if (!s.descriptor) continue;
    s.imageSheet = eng::ImageSheet::create(o.sheets[i].imageSheetName, s.descriptor->getSheet());
    s.sequence.name = s.descriptor->name().empty() ? "sheet" + std::to_string(i + 1) : s.descriptor->name();
    s.sequence.start = 1;
    s.sequence.count = static_cast<int>(s.descriptor->getSheet().frames.size());
    s.sequences = eng::Sprite::prepare(s.imageSheet, {s.sequence});
  }

  group_ = std::make_shared<FigureGroup>();
  group_->name = name;
  group_->actor_ = this;
  // The figure stays here until a frame step copies x and y, so an actor stopped before its first
  // step remains at this spot.
  group_->x = -100;
  group_->y = -100;
  group_->alpha = alpha;

  runtime.skeletonData = readSkeleton(o.spineJson, o.scale);
  if (!runtime.skeletonData) {
    // Nothing to draw: the actor stays an empty figure, and its operations do nothing.
    if (o.displayGroup) (runtime.displayGroup = o.displayGroup)->insert(group_);
    else eng::stage().insert(group_);
    runtime.animationIsPlaying = false;
    return;
  }
  runtime.skeleton = std::make_unique<skel::Skeleton>(runtime.skeletonData);
  runtime.root = runtime.skeleton->rootBone();
  // The hooks capture this without owning it. That holds because the actor owns the skeleton and
  // cannot be copied.
  runtime.skeleton->createImage = [this](const skel::RegionAttachment& a) { return createImage(a); };
  runtime.skeleton->modifyImage = [this](skel::Image& i, const skel::RegionAttachment& a) { return modifyImage(i, a); };
  runtime.skeleton->createMesh = [this](const std::string& path, const skel::Attachment&) { return createMesh(path); };
  runtime.skeleton->drawn = [this] { group_->arrange(); };
  runtime.skeleton->flipX = flipX;
  runtime.skeleton->flipY = flipY;
  runtime.skeleton->debugBones = o.debug;
  runtime.skeleton->debugBounds = o.debugAabb;
  if (o.debug || o.debugAabb) runtime.skeleton->debugDraw = [this](const skel::Skeleton& s) { drawDebug(s); };

  if (o.displayGroup) {
    runtime.displayGroup = o.displayGroup;
    runtime.displayGroup->insert(group_);
  } else {
    eng::stage().insert(group_);
  }

  runtime.skeleton->setToSetupPose();
  runtime.skeleton->updateWorldTransform();
  // Done after the setup pose, which would otherwise put the file's own root values back.
  runtime.root->x = 0;
  runtime.root->y = 0;
  runtime.root->rotation = 0;
  runtime.root->scaleX = 1;
  runtime.root->scaleY = 1;

  chooseSkin(o.skin, true);

  runtime.stateData = std::make_shared<skel::AnimationStateData>(runtime.skeletonData);
  const skel::Animation* start = o.animationName ? runtime.skeletonData->findAnimation(*o.animationName) : nullptr;
  // An absent or unknown name falls back silently to the file's first animation; a file without
  // animations leaves track 0 empty.
  if (!start && !runtime.skeletonData->animations.empty()) start = runtime.skeletonData->animations.front().get();
  const bool loop = o.animLoop.value_or(true);
  runtime.state = std::make_unique<skel::AnimationState>(runtime.stateData);
  runtime.state->endNonLooping = true;  // a finished non-looping animation empties its track
  if (start) runtime.state->setAnimation(0, start, loop, 0);

  playAnimation();
}

// Defined here, like the destructor, because the header only declares FigureExtras and the
// unique_ptr member needs the complete type.
SpineHelper::SpineHelper() = default;

// The display group can outlive the actor in its parent, so its back pointer is cleared and the
// pictures are removed from it. The frame step goes first because its callback uses this.
SpineHelper::~SpineHelper() {
  runtime.frameStep.cancel();
  extras_.reset();
  if (group_) group_->actor_ = nullptr;
  if (runtime.skeleton) runtime.skeleton->clearImages();
}

// ---- skins ---------------------------------------------------------------------------------

void SpineHelper::chooseSkin(const std::optional<std::string>& skin, bool atConstruction) {
  if (!runtime.skeleton || runtime.skeletonData->skins.empty()) return;
  const skel::Skin* chosen = nullptr;
  // The loop does not stop at a match, so of two skins with the same name the later one is taken.
  if (skin) {
    for (const auto& s : runtime.skeletonData->skins)
      if (s->name == *skin) chosen = s.get();
    if (!chosen && atConstruction)
      eng::console("skin doesn't exist, using the first one available: \t" + *skin);
  }
  if (!chosen) chosen = runtime.skeletonData->skins.front().get();
  runtime.skeleton->setSkin(chosen);
  // Follows setSkin so that the slots take their setup attachments from the new skin.
  runtime.skeleton->setSlotsToSetupPose();
}

void SpineHelper::changeSkin(const std::optional<std::string>& skin) {
  chooseSkin(skin, false);
  // The event names the skin really worn, which is the first one when the requested name is
  // unknown.
  if (runtime.skeleton && runtime.skeleton->skin())
    eng::events().emit("actorSkin", {{"actor", myName.empty() ? name : myName}, {"skin", runtime.skeleton->skin()->name}});
}

// ---- playing -------------------------------------------------------------------------------

void SpineHelper::playAnimation() {
  runtime.animationIsPlaying = true;
  if (extras_) extras_->stopPhysics();
  runtime.frameStep.cancel();  // never two frame steps at once
  runtime.frameStep = {};
  if (!runtime.skeleton || !group_) return;
  // Without a previous time the next step counts 0 seconds, so a pause of 5 seconds does not make
  // the animation jump ahead by 5.
  previousTime_.reset();
  runtime.frameStep = eng::frames.subscribe([this](const eng::FrameEvent& e) { step(e.time); }, &scope_);
}

void SpineHelper::stopAnimation() {
  // Physics resumes only if a frame step was running, so a second stop in a row does not start it
  // again.
  if (runtime.frameStep) {
    runtime.frameStep.cancel();
    runtime.frameStep = {};
    if (extras_ && extras_->physicsEnabled) extras_->playPhysics();
  }
  runtime.animationIsPlaying = false;
}

void SpineHelper::step(double timeMs) {
  const double t = timeMs / 1000;
  // Stamps of 1000 and 1016 ms give 0.016 s. The first step after playAnimation gives 0, and a
  // clock that runs backwards is held at 0.
  const double dt = previousTime_ ? std::max(0.0, t - *previousTime_) : 0;
  previousTime_ = t;

  // Read before update, so a track that empties during this step is reported at the next one.
  runtime.animationCompleted = runtime.state->current(0) == nullptr;
  runtime.state->update(dt);
  runtime.state->apply(*runtime.skeleton);
  runtime.skeleton->update(dt);  // the skeleton's clock, which its physics constraints follow

  group_->x = x;
  group_->y = y;
  group_->alpha = alpha;
  runtime.skeleton->flipX = flipX;
  runtime.skeleton->flipY = flipY;
  // The field counts degrees clockwise and the bone the other way, hence the sign: 30 becomes -30.
  // Root values are written after apply so that the actor's fields override whatever the animation
  // set there.
  runtime.root->rotation = static_cast<float>(-rotation);
  runtime.root->scaleX = static_cast<float>(scaleX);
  runtime.root->scaleY = static_cast<float>(scaleY);

  if (extras_ && extras_->isPolygonPresent) extras_->placeBoundingBoxes();
  // Comes last so that the new pose, mirroring and root values all enter this frame's transform.
  runtime.skeleton->updateWorldTransform();
}

// ---- animations and items ------------------------------------------------------------------

void SpineHelper::changeAnimation(const AnimationChange& c) {
  if (!c.newAnimation) {
    spineHelperAlert("Pleaes provide a valid animation name");
    return;
  }
  const skel::Animation* next = runtime.skeletonData ? runtime.skeletonData->findAnimation(*c.newAnimation) : nullptr;
  if (!next) {
    spineHelperAlert("Animation named: " + *c.newAnimation + " is not valid. Pleaese provide a valid animation name");
    return;
  }
  // The transition time is stored for this pair of animations, from the current one to the next,
  // and must be in place before the switch. It is taken from track 0 even when c.track is another,
  // and ignored when the last frame step found track 0 empty.
  if (!runtime.animationCompleted)
    if (skel::TrackEntry* current = runtime.state->current(0))
      runtime.stateData->setMix(current->animation, next, static_cast<float>(c.transitionTime));
  runtime.state->setAnimation(c.track, next, c.loop, static_cast<float>(c.delay));
  eng::events().emit("actorAnimation", {{"actor", myName.empty() ? name : myName},
                                        {"animation", *c.newAnimation},
                                        {"track", c.track},
                                        {"loop", c.loop}});
}

void SpineHelper::changeItem(const ItemChange& c) {
  if (!c.slot) {
    spineHelperAlert("Plese provide a slot name");
    return;
  }
  skel::Slot* slot = runtime.skeleton ? runtime.skeleton->findSlot(*c.slot) : nullptr;
  if (!slot) {
    spineHelperAlert("Slot named: " + *c.slot + " doesn't exist. Please verity");
    return;
  }
  if (!c.item) {
    skel::Skeleton::setSlotAttachment(*slot, nullptr);
    return;
  }
  // The lookup needs the slot's index as well as the name, since attachments are filed per slot.
  const skel::Attachment* a = runtime.skeleton->getAttachment(slot->data->index, *c.item);
  if (!a) {
    spineHelperAlert("Attachment named: " + *c.item + " doesn't exist. Please verify");
    return;
  }
  // Found under that key: shown only when it bears the key's name itself.
  if (a->name == *c.item) skel::Skeleton::setSlotAttachment(*slot, a);
}

void SpineHelper::deleteAnimation() {
  // Leaves no frame step behind that could draw into the removed group.
  runtime.frameStep.cancel();
  runtime.frameStep = {};
  if (extras_) {
    extras_->physicsEF.cancel();
    extras_->physicsEF = {};
  }
  runtime.animationIsPlaying = false;
  // Must precede group_.reset(), because each picture keeps a plain pointer to the group.
  if (runtime.skeleton) runtime.skeleton->clearImages();
  if (group_) {
    group_->actor_ = nullptr;
    group_->removeSelf();
    // With group_ empty, a later playAnimation returns before it subscribes a frame step.
    group_.reset();
  }
  // The figure's outlines go with it.
  if (extras_ && extras_->imgBoxes) extras_->imgBoxes->removeSelf();
}

// Made on first use, so other code tests extras_ for null instead of calling this, which would
// create it.
FigureExtras& SpineHelper::extras() {
  if (!extras_) extras_ = std::make_unique<FigureExtras>(*this);
  return *extras_;
}

