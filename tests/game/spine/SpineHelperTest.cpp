// The skeleton actor, driven frame by frame by the headless app.
#include <cmath>

#include "ActorFixture.h"
#include "engine/Stage.h"
#include "../../Scratch.h"

using namespace spinetest;

// Construction runs one update with the figure parked at (-100, -100), before the chosen skin is
// drawn. Position and skin reach the screen with the first frame step, so code that creates an
// actor can still place it without a flash at the wrong spot.
TEST_F(ActorTest, ConstructionWaitsOffScreenAndTheSkinAppearsAtTheFirstFrameStep) {
  auto group = eng::Group::create("layer");
  auto o = options();
  o.displayGroup = group;
  auto a = SpineHelper::create(o);
  ASSERT_NE(a->runtime.skeleton, nullptr);
  EXPECT_TRUE(a->runtime.animationIsPlaying);
  EXPECT_TRUE(a->runtime.animationCompleted);
  EXPECT_EQ(a->runtime.displayGroup, group);
  EXPECT_EQ(a->returnSkeleton()->parent(), group.get());
  EXPECT_EQ(a->returnSkeleton()->x, -100);
  EXPECT_EQ(a->returnSkeleton()->y, -100);
  EXPECT_EQ(a->skinName(), "red");
  EXPECT_EQ(a->currentAnimation(), "idle");
  // Only the default skin's picture was drawn by the one update of construction.
  EXPECT_EQ(spriteNames(*a), (std::vector<std::string>{"shadow"}));

  a->x = 160;
  a->y = 300;
  frames(1);
  EXPECT_EQ(a->returnSkeleton()->x, 160);
  EXPECT_EQ(a->returnSkeleton()->y, 300);
  // The flag starts true and is cleared by the first step. The cross-fade test below depends on
  // this.
  EXPECT_FALSE(a->runtime.animationCompleted);
  // Draw order; heads come from the second sheet, which the sprite remembers.
  EXPECT_EQ(spriteNames(*a), (std::vector<std::string>{"shadow", "redBody", "redHead", "redArm"}));
  eng::Sprite* head = sprite(*a, "redHead");
  ASSERT_NE(head, nullptr);
  // figure2 holds blueHead as 1 and redHead as 2.
  EXPECT_EQ(head->sheetFrame(), 2);
  EXPECT_EQ(head->width, 26);
  EXPECT_NEAR(head->y, -53, 1e-4);  // 40 + 13 above the origin, y turned downward
  // The slot colour ends in hex 80, which is 128 of 255.
  EXPECT_NEAR(sprite(*a, "shadow")->alpha, 128 / 255.0, 1e-6);
}

// The first step after creation or after playAnimation() only sets the time reference. Without
// that, the time since some earlier moment would be added to the track as one jump.
TEST_F(ActorTest, TheFirstFrameStepAdvancesByZero) {
  auto a = SpineHelper::create(options());
  frames(1);
  EXPECT_EQ(a->runtime.state->current(0)->trackTime, 0);
  frames(1);
  EXPECT_NEAR(a->runtime.state->current(0)->trackTime, 1 / 60.0, 1e-6);
  // After stop and play, the first step is 0 again: stopped time does not count.
  a->stopAnimation();
  // Half a second passes while stopped. If it counted, the track would stand near 0.5 s instead of
  // still at 1/60.
  frames(30);
  a->playAnimation();
  frames(1);
  EXPECT_NEAR(a->runtime.state->current(0)->trackTime, 1 / 60.0, 1e-6);
  frames(1);
  EXPECT_NEAR(a->runtime.state->current(0)->trackTime, 2 / 60.0, 1e-6);
}

// The public fields are only wishes until a frame step copies them to the group and the skeleton.
// Stopping removes that step, so changes wait and all take effect together at the first step after
// playing.
TEST_F(ActorTest, AStoppedActorIgnoresFieldChangesUntilPlayed) {
  auto a = SpineHelper::create(options());
  frames(2);
  a->stopAnimation();
  EXPECT_FALSE(a->runtime.animationIsPlaying);
  a->x = 50;
  a->alpha = 0.25;
  a->flipX = true;
  frames(5);
  EXPECT_EQ(a->returnSkeleton()->x, 0);
  EXPECT_EQ(a->returnSkeleton()->alpha, 1);
  EXPECT_FALSE(a->runtime.skeleton->flipX);
  a->playAnimation();
  frames(1);
  EXPECT_EQ(a->returnSkeleton()->x, 50);
  EXPECT_EQ(a->returnSkeleton()->alpha, 0.25);
  EXPECT_TRUE(a->runtime.skeleton->flipX);
}

// Whether a transition time is recorded depends on the completed flag: changes made before any
// frame step register no mix, while the same two calls after a few steps do.
TEST_F(ActorTest, PunchToIdleRegistersItsCrossFadeOnlyAfterAFrameStep) {
  auto a = SpineHelper::create(options());
  const skel::Animation* punch = a->runtime.skeletonData->findAnimation("punch");
  const skel::Animation* idle = a->runtime.skeletonData->findAnimation("idle");
  // Right after construction track 0 counts as completed: nothing is registered.
  a->changeAnimation({.newAnimation = "punch", .transitionTime = 0, .loop = false});
  a->changeAnimation({.newAnimation = "idle", .transitionTime = 0.5, .loop = true});
  EXPECT_EQ(a->runtime.stateData->getMix(punch, idle), 0);

  // These steps clear the completed flag, which lets the next changes register their mix.
  frames(3);
  a->changeAnimation({.newAnimation = "punch", .transitionTime = 0, .loop = false});
  a->changeAnimation({.newAnimation = "idle", .transitionTime = 0.5, .loop = true});
  EXPECT_EQ(a->runtime.stateData->getMix(punch, idle), 0.5);
  auto changes = eng::events().ofType("actorAnimation");
  // The first pair of changes was logged as well, so only the last two events are examined.
  ASSERT_GE(changes.size(), 2u);
  EXPECT_EQ(changes.back()["animation"], "idle");
  EXPECT_EQ(changes.back()["actor"], "figure");
  EXPECT_EQ(changes[changes.size() - 2]["loop"], false);
  skel::TrackEntry* e = a->runtime.state->current(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->animation, idle);
  EXPECT_EQ(e->mixDuration, 0.5f);
  ASSERT_NE(e->mixingFrom, nullptr);
  EXPECT_EQ(e->mixingFrom->animation, punch);

  // The punch plays on under the fade: the body moves out and comes back to idle.
  float bodyX0 = a->runtime.skeleton->findBone("body")->worldX;
  // The punch moves the body 32 authored units, 8 after scaling, by 0.1 s. Under a sixth of the
  // 0.5 s fade has passed by now, so most of that movement must still show.
  frames(6);  // 0.083 s into the punch
  float bodyX = a->runtime.skeleton->findBone("body")->worldX;
  EXPECT_GT(bodyX, bodyX0 + 2);
  // Together with the six before, these 46 frames take about 0.77 s, beyond the 0.5 s fade, so the
  // punch entry must be gone.
  frames(40);
  EXPECT_NEAR(a->runtime.skeleton->findBone("body")->worldX, bodyX0, 1e-4);
  EXPECT_EQ(a->runtime.state->current(0)->mixingFrom, nullptr);
}

// The same fallback applies at creation and later, but only creation writes to the console. The
// skin chosen is "red", the first after "default".
TEST_F(ActorTest, AWrongSkinAtConstructionLogsAndWearsTheFirstSkin) {
  auto o = options();
  o.skin = "green";
  auto a = SpineHelper::create(o);
  EXPECT_EQ(a->skinName(), "red");
  auto lines = consoleLines();
  // The name follows a tab, and the line must appear exactly once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "skin doesn't exist, using the first one available: \tgreen"), 1);

  eng::events().clear();
  a->changeSkin("purple");  // silently the first skin
  EXPECT_EQ(a->skinName(), "red");
  EXPECT_TRUE(consoleLines().empty());
  a->changeSkin("blue");
  EXPECT_EQ(a->skinName(), "blue");
  a->changeSkin(std::nullopt);
  EXPECT_EQ(a->skinName(), "red");
}

// Both body pictures are in figure1 and both heads in figure2, so a skin change need only pick
// another frame. Comparing sprite addresses proves that nothing was rebuilt.
TEST_F(ActorTest, ChangingSkinSwitchesFramesInPlaceWithinASheet) {
  auto a = SpineHelper::create(options());
  frames(1);
  eng::Sprite* body = sprite(*a, "redBody");
  eng::Sprite* head = sprite(*a, "redHead");
  ASSERT_TRUE(body && head);
  a->changeSkin("blue");
  frames(1);
  EXPECT_EQ(sprite(*a, "blueBody"), body);  // the same sprite, another frame
  EXPECT_EQ(sprite(*a, "blueHead"), head);
  EXPECT_EQ(body->sheetFrame(), 2);  // "blueArm", "blueBody", ...
  EXPECT_EQ(a->returnSkeleton()->numChildren(), 4u);
}

// A bad or absent name raises an alert and leaves the track alone, so the old animation keeps its
// time as well as its name.
TEST_F(ActorTest, AWrongAnimationNameAlertsAndTheAnimationPlaysOn) {
  auto a = SpineHelper::create(options());
  frames(2);
  a->changeAnimation({.newAnimation = "dance"});
  a->changeAnimation({});
  auto al = alerts();
  ASSERT_EQ(al.size(), 2u);
  EXPECT_EQ(al[0]["title"], "SpineHelper");
  // Alert texts are compared in full, spelling included, so any change of wording must be made
  // here too.
  EXPECT_EQ(al[0]["message"], "Animation named: dance is not valid. Pleaese provide a valid animation name");
  EXPECT_EQ(al[0]["buttons"], json::array({"OK"}));
  EXPECT_EQ(al[1]["message"], "Pleaes provide a valid animation name");
  float t = a->runtime.state->current(0)->trackTime;
  frames(2);
  EXPECT_EQ(a->currentAnimation(), "idle");
  EXPECT_GT(a->runtime.state->current(0)->trackTime, t);
}

// Unlike changeAnimation(), creation accepts a missing or unknown name without an alert and loops
// the skeleton's first animation.
TEST_F(ActorTest, AnAbsentOrUnknownStartAnimationPlaysTheFirstLooping) {
  for (std::optional<std::string> name : {std::optional<std::string>{}, std::optional<std::string>{"nope"}}) {
    auto o = options();
    o.animationName = name;
    auto a = SpineHelper::create(o);
    EXPECT_EQ(a->currentAnimation(), "idle");
    EXPECT_TRUE(a->runtime.state->current(0)->loop);
  }
  EXPECT_TRUE(alerts().empty());
}

// "wave" has a single key that holds the arm at 150 degrees, so the pose does not drift between
// frames and the placements can be compared directly.
TEST_F(ActorTest, MirroringAndRotationHalfATurnAboutTheOrigin) {
  auto a = SpineHelper::create(options());
  a->changeAnimation({.newAnimation = "wave"});
  frames(1);
  struct Place {
    double x, y, rotation;
  };
  auto place = [&](const char* n) {
    eng::Sprite* s = sprite(*a, n);
    return Place{s->x, s->y, s->rotation};
  };
  Place arm = place("redArm"), head = place("redHead");
  // The arm bone sits at x 20 and the picture's centre swings out by 12 * sin(150), or 6, giving
  // about 26. Near zero, a mirrored position would look the same as the original.
  ASSERT_GT(arm.x, 5);

  // Mirroring negates x, the angle and the horizontal scale, and leaves y as it was.
  a->flipX = true;
  frames(1);
  EXPECT_NEAR(place("redArm").x, -arm.x, 1e-4);
  EXPECT_NEAR(place("redArm").y, arm.y, 1e-4);
  EXPECT_NEAR(place("redArm").rotation, -arm.rotation, 1e-3);
  EXPECT_LT(sprite(*a, "redArm")->xScale, 0);

  a->flipX = false;
  a->rotation = 180;
  frames(1);
  EXPECT_NEAR(place("redArm").x, -arm.x, 1e-4);
  EXPECT_NEAR(place("redArm").y, -arm.y, 1e-4);
  EXPECT_NEAR(place("redHead").y, -head.y, 1e-4);
  // The remainder folds the difference into -180 to 180, so angles a full turn apart count as
  // equal.
  EXPECT_NEAR(std::remainder(place("redHead").rotation - 180, 360), 0, 1e-3);
  EXPECT_EQ(a->returnSkeleton()->rotation, 0);  // the figure turns, not its group
}

TEST_F(ActorTest, ChangeItemShowsHidesAndAlerts) {
  auto a = SpineHelper::create(options());
  frames(1);
  // A slot without an item empties the slot, which removes its sprite at the next step.
  a->changeItem({.slot = "arm"});
  frames(1);
  EXPECT_EQ(sprite(*a, "redArm"), nullptr);
  a->changeItem({});
  // The slot is looked up before the item, so an unknown slot is what gets reported here, even
  // though "arm" exists as an item.
  a->changeItem({.slot = "tail", .item = "arm"});
  a->changeItem({.slot = "arm", .item = "claw"});
  a->changeItem({.slot = "arm", .item = "arm"});  // found under "arm" but named "redArm": no change
  auto al = alerts();
  // Three alerts for four calls: the last one finds its attachment and so stays silent, even
  // though nothing changes.
  ASSERT_EQ(al.size(), 3u);
  EXPECT_EQ(al[0]["message"], "Plese provide a slot name");
  EXPECT_EQ(al[1]["message"], "Slot named: tail doesn't exist. Please verity");
  EXPECT_EQ(al[2]["message"], "Attachment named: claw doesn't exist. Please verify");
  frames(1);
  EXPECT_EQ(sprite(*a, "redArm"), nullptr);
  // This attachment has no separate name, so key and name are both "shadow" and the change is
  // accepted.
  a->changeItem({.slot = "shadow", .item = "shadow"});
  frames(1);
  EXPECT_NE(sprite(*a, "shadow"), nullptr);
}

TEST_F(ActorTest, PlayingTwiceOrDeletingWhilePlayingLeavesNoFrameStepBehind) {
  // The engine may have frame listeners of its own, so the checks use the difference from this
  // count.
  const size_t base = eng::frames.count();
  auto a = SpineHelper::create(options());
  EXPECT_EQ(eng::frames.count(), base + 1);
  // Creation already started playback; two more calls must not add further listeners, or the
  // figure would step several times a frame.
  a->playAnimation();
  a->playAnimation();
  frames(1);
  EXPECT_EQ(eng::frames.count(), base + 1);
  // Held here so the group can still be examined after the actor has let go of it.
  auto figure = a->returnSkeleton();
  ASSERT_NE(figure->parent(), nullptr);
  a->deleteAnimation();
  frames(2);
  EXPECT_EQ(eng::frames.count(), base);
  EXPECT_EQ(figure->parent(), nullptr);
  EXPECT_EQ(figure->numChildren(), 0u);
  EXPECT_EQ(a->returnSkeleton(), nullptr);
  a->playAnimation();  // deleted is final
  frames(1);
  EXPECT_EQ(eng::frames.count(), base);

  // An actor that goes away takes its frame step with it.
  {
    auto b = SpineHelper::create(options());
    frames(1);
  }
  frames(1);
  EXPECT_EQ(eng::frames.count(), base);
}

// Tweens write the actor's own fields, with xScale going to scaleX, and the next frame step
// carries them to the figure.
TEST_F(ActorTest, TweensDriveTheFieldsAndTheDumpShowsOneActor) {
  auto layer = eng::Group::create("layer");
  eng::stage().insert(layer);
  auto o = options();
  o.displayGroup = layer;
  auto a = SpineHelper::create(o);
  a->myName = "hero";
  eng::tweens.to(a, {.x = 100, .alpha = 0.5, .xScale = 2}, {.time = 100});
  // Ten frames are about 167 ms, so the 100 ms tween has ended and exact end values can be
  // expected.
  frames(10);
  EXPECT_EQ(a->x, 100);
  EXPECT_EQ(a->scaleX, 2);
  EXPECT_EQ(a->returnSkeleton()->x, 100);

  json tree = eng::app().dumpTree();
  // Searches depth first and returns a pointer into the dumped tree, which must therefore outlive
  // the result. It is a std::function because the lambda has to call itself.
  std::function<const json*(const json&)> findActor = [&](const json& n) -> const json* {
    if (n.value("type", "") == "actor") return &n;
    if (n.contains("children"))
      for (const auto& c : n["children"])
        if (const json* f = findActor(c)) return f;
    return nullptr;
  };
  const json* actor = nullptr;
  for (const auto& o : tree["objects"])
    if (!actor) actor = findActor(o);
  ASSERT_NE(actor, nullptr) << tree.dump().substr(0, 400);
  EXPECT_EQ((*actor)["name"], "figure");
  EXPECT_EQ((*actor)["skin"], "red");
  EXPECT_EQ((*actor)["animation"], "idle");
  EXPECT_EQ((*actor)["animationIsPlaying"], true);
  EXPECT_EQ((*actor)["x"], 100);
  EXPECT_EQ((*actor)["scaleX"], 2);
  EXPECT_EQ((*actor)["flipX"], false);
  EXPECT_EQ((*actor)["alpha"], 0.5);
  for (const char* f : {"y", "rotation", "scaleY", "flipY"}) EXPECT_TRUE(actor->contains(f)) << f;
  // The actor has one child, the figure's group, and the four sprites lie below that.
  ASSERT_EQ((*actor)["children"].size(), 1u);
  EXPECT_EQ((*actor)["children"][0]["type"], "group");
  EXPECT_EQ((*actor)["children"][0]["children"].size(), 4u);
}

// A missing skeleton still yields an actor, one with a null skeleton, on which the usual calls do
// nothing. A missing sheet costs only the pictures on it.
TEST_F(ActorTest, MissingFilesAndPicturesAreReportedNotFatal) {
  auto o = options();
  o.spineJson = "nobody.json";
  auto a = SpineHelper::create(o);
  EXPECT_EQ(a->runtime.skeleton, nullptr);
  a->playAnimation();
  a->changeSkin("red");
  a->changeAnimation({.newAnimation = "idle"});
  frames(2);
  auto lines = consoleLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l == "nobody.json: cannot be read"; }));

  // Without the second sheet the heads find no picture; the rest is drawn.
  auto o2 = options();
  // Both sheets are still listed, but this count limits how many are used.
  o2.numImageSheets = 1;
  auto b = SpineHelper::create(o2);
  frames(1);
  EXPECT_EQ(spriteNames(*b), (std::vector<std::string>{"shadow", "redBody", "redArm"}));
}

// Covers the skins, a mirrored figure, one turned upside down and a scale of 1.5 in a single
// picture.
TEST_F(ActorTest, ScreenshotOfSeveralActors) {
  auto layer = eng::Group::create("layer");
  eng::stage().insert(layer);
  std::vector<std::shared_ptr<SpineHelper>> actors;
  struct Pose {
    const char* skin;
    const char* animation;
    double x, y;
    bool flipX;
    double rotation;
  };
  const Pose poses[] = {{"red", "idle", 80, 200, false, 0},
                        {"blue", "wave", 240, 200, false, 0},
                        {"blue", "punch", 80, 400, true, 0},
                        {"red", "wave", 240, 330, false, 180}};
  for (const Pose& p : poses) {
    auto o = options();
    o.displayGroup = layer;
    o.skin = p.skin;
    o.animationName = p.animation;
    auto a = SpineHelper::create(o);
    a->x = p.x;
    a->y = p.y;
    a->flipX = p.flipX;
    a->rotation = p.rotation;
    a->scaleX = a->scaleY = 1.5;
    actors.push_back(a);
  }
  // The first step applies the placement, and the rest move the animations off their starting
  // pose.
  frames(6);
  auto file = root / "actors.png";
  ASSERT_TRUE(eng::app().screenshot(file.string()));
  EXPECT_GT(std::filesystem::file_size(file), 0u);
  // The test's own folder is wiped by the next SetUp(), so the picture is copied out, replacing
  // that of an earlier run.
  std::filesystem::copy_file(file, testscratch::outputs() / "brawlorix-actors.png",
                             std::filesystem::copy_options::overwrite_existing);
}

#include "../../CountingNew.h"

namespace {
// Makes step() callable from the test, so it can be driven without running a whole app frame.
struct SteppedActor : SpineHelper {
  using SpineHelper::step;
};
}  // namespace

// Checks that stepping a finished figure never touches the heap, even while fields change and a
// cross-fade runs.
TEST_F(ActorTest, TheFrameStepAllocatesNothingOnceTheFigureIsBuilt) {
  auto a = SpineHelper::create<SteppedActor>(options());
  // Takes the actor off the engine's frame list, leaving the calls below as its only steps.
  a->stopAnimation();
  double t = 0;
  // Warm-up steps build the sprites and let buffers grow before counting. Time is in milliseconds,
  // about 16.7 per step.
  for (int i = 0; i < 30; ++i) a->step(t += 1000 / 60.0);
  // The changes themselves may allocate, so they come before counting starts, while the fade they
  // begin falls inside the counted part.
  a->changeAnimation({.newAnimation = "punch", .transitionTime = 0, .loop = false});
  a->changeAnimation({.newAnimation = "idle", .transitionTime = 0.5, .loop = true});
  g_allocations = 0;
  g_counting = true;
  // 120 steps make 2 s, enough to cover the 0.5 s fade, its end and a loop of the 1 s idle.
  for (int i = 0; i < 120; ++i) {
    a->x = i;
    a->rotation = i * 3;
    a->flipX = i % 2;
    a->step(t += 1000 / 60.0);
  }
  // Counting stops before the checks, whose own allocations would otherwise be included.
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(a->returnSkeleton()->numChildren(), 4u);
}

// Both debug options draw into one group named "debug", which sits among the figure's sprites as
// an extra child.
TEST_F(ActorTest, DebugDrawingShowsBonesAndBounds) {
  auto o = options();
  o.debug = true;
  o.debugAabb = true;
  auto a = SpineHelper::create(o);
  frames(2);
  const eng::Group* debug = nullptr;
  for (const auto& c : a->returnSkeleton()->children())
    if (c->name == "debug") debug = dynamic_cast<const eng::Group*>(c.get());
  ASSERT_NE(debug, nullptr);
  // A dot per bone (four) and the outline; the bones have no length, so no bars.
  EXPECT_EQ(debug->numChildren(), 5u);
  EXPECT_EQ(a->returnSkeleton()->children().back()->name, "debug");  // over the figure
}

// A figure with a physics constraint: a tail hanging off the body, pulled by gravity. The
// actor's frame step advances the skeleton's clock, so the tail swings down in a headless run.
TEST_F(ActorTest, TheFrameStepRunsPhysicsConstraints) {
  json sk = figureSkeleton();
  // Written at 4x like the rest: the tail hangs 15 left of and 20 above the body bone, and its
  // length reads as 20.
  sk["bones"].push_back({{"name", "tail"}, {"parent", "body"}, {"x", -15 * 4}, {"y", 20 * 4}, {"rotation", 180}, {"length", 80}});
  sk["physics"] = {{{"name", "tail"}, {"bone", "tail"}, {"rotate", 1}, {"gravity", 400}, {"strength", 20}, {"damping", 0.95}}};
  // Replaces the file from SetUp() and must come before create(), which reads it.
  std::ofstream(root / "figure.json") << sk.dump(1);
  auto a = SpineHelper::create(options());
  const skel::Bone* tail = a->runtime.skeleton->findBone("tail");
  ASSERT_NE(tail, nullptr);
  // The first step advances by zero, so the starting pose is taken after a second one.
  frames(2);
  const float startRotation = tail->worldRotationX();
  // Height of the tail's tip: the bone's origin plus its length along the y part of its direction.
  // Skeleton y points up, so falling makes this smaller.
  const float startTipY = tail->worldY + tail->c * tail->data->length;
  // Three quarters of a second, enough for the swing to show clearly.
  frames(45);
  // Pointing left at first, the tail swings down under gravity: its tip falls and it turns.
  EXPECT_LT(tail->worldY + tail->c * tail->data->length, startTipY - 1);
  EXPECT_GT(std::fabs(tail->worldRotationX() - startRotation), 5);
}
