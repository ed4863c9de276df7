// Dragging outlines, physics bodies and joints, and the limp figure.
#include "BoxFixture.h"

namespace extrastest {
namespace {

using eng::TouchPhase;
using spinetest::json;

// Counts the alerts since the log was last cleared, so a caller clears the events just before the
// call it checks. A failed ASSERT leaves this helper alone; the calling test goes on.
void expectOneAlert(const std::string& title, const std::string& message) {
  auto shown = eng::events().ofType("alert");
  ASSERT_EQ(shown.size(), 1u) << message;
  EXPECT_EQ(shown[0]["title"], title);
  EXPECT_EQ(shown[0]["message"], message);
  EXPECT_EQ(shown[0]["buttons"], json::array({"OK"}));
}

// Compared with whole console lines, so it must match the printed text exactly. Its count tells
// whether a stop handed the figure over to physics.
const char* kLimp = "Because Physics is Enabled, now playPhysics() is running";

// The outline here has no body, so physicsEnabled stays false and the stop ends the animation
// without starting the physics step.
TEST_F(BoxTest, WithoutBodiesStoppingDoesNotGoLimp) {
  auto a = actor();
  ASSERT_NE(a->extras().drawBoundingBox(boxOf("arm", "arm", "armBox")), nullptr);
  frames(2);
  eng::events().clear();
  a->stopAnimation();
  EXPECT_FALSE(a->extras().physicsEnabled);
  EXPECT_FALSE(a->extras().physicsIsPlaying);
  EXPECT_FALSE(a->extras().physicsEF.active());
  EXPECT_FALSE(a->runtime.animationIsPlaying);
  EXPECT_EQ(count(consoleLines(), kLimp), 0);
}

// Drawing the outline picks its touch handler from the drag flag, the body's type and whether the
// figure already has a body. Each case checks the choice twice: by the listener and console line,
// then by what a touch does.
TEST_F(BoxTest, TheDragHandlerDependsOnTheBody) {
  enum Kind { None, Plain, Physics };
  struct Case {
    const char* what;
    bool drag, body;
    std::string type;
    bool earlierBody;
    Kind expect;
  };
  // The last case differs from "no body" just by a body drawn earlier on another bone. That is
  // enough to deny the arm the plain drag, so the order in which outlines are drawn matters.
  const Case cases[] = {
      {"drag off", false, true, "dynamic", false, None},
      {"no body", true, false, "dynamic", false, Plain},
      {"dynamic body", true, true, "dynamic", false, Physics},
      {"static body", true, true, "static", false, Plain},
      {"kinematic body", true, true, "kinematic", false, None},
      {"no body after a body", true, false, "dynamic", true, None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = actor();
    if (c.earlierBody) {
      auto o = boxOf("body", "body", "bodyBox");
      o.hasBody = true;
      a->extras().drawBoundingBox(o);
    }
    a->extras().dragEnabled = c.drag;
    // Cleared after the earlier body is drawn, so that the drag line counted below can come from
    // the arm's outline alone.
    eng::events().clear();
    auto o = boxOf("arm", "arm", "armBox");
    o.hasBody = c.body;
    o.bodyType = c.type;
    o.isSensor = true;
    auto arm = a->extras().drawBoundingBox(o);
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(bool(arm->touchListener()), c.expect != None);
    EXPECT_EQ(count(consoleLines(), "Non-Physics drag enabled"), c.expect == Plain ? 1 : 0);
    if (c.expect == None) {
      // The outlines stay on the stage when their figure goes, and each case puts its figure at
      // the same spot. They are removed by hand, here too because continue skips the clean-up
      // below, or the next case's touch could land on an old one.
      a->deleteAnimation();
      a->extras().imgBoxes->removeSelf();
      continue;
    }
    // A touch on the outline tells the two handlers apart: only the physics drag makes a
    // touch joint (and stops the animation, which makes the figure limp).
    frames(2);
    eng::stage().touch(TouchPhase::Began, arm->x, arm->y);
    EXPECT_TRUE(arm->hasFocus);
    EXPECT_EQ(eng::stage().focus(0), arm.get());
    EXPECT_EQ(arm->tempJoint != nullptr, c.expect == Physics);
    EXPECT_EQ(a->extras().physicsIsPlaying, c.expect == Physics);
    eng::stage().touch(TouchPhase::Ended, arm->x, arm->y);
    EXPECT_FALSE(arm->hasFocus);
    EXPECT_EQ(eng::stage().focus(0), nullptr);
    EXPECT_EQ(arm->tempJoint, nullptr);
    a->deleteAnimation();
    a->extras().imgBoxes->removeSelf();
  }
}

// The hand has no body, so this is the plain drag: the touch freezes the animation, each move
// shifts outline and bone, and the release either plays on or stops.
TEST_F(BoxTest, APlainDragMovesTheBoneThenReplaysOrStops) {
  for (bool replay : {true, false}) {
    SCOPED_TRACE(replay ? "replays" : "stops");
    // Mid-punch the arm is turned about 90 degrees, so the hand's parent is turned.
    auto a = actor("punch");
    a->extras().dragEnabled = true;
    a->extras().playAnimationAfterDrag = replay;
    auto hand = a->extras().drawBoundingBox(boxOf("hand", "hand", "handBox"));
    ASSERT_NE(hand, nullptr);
    frames(7);
    skel::Bone& bone = *hand->bbBone;
    // Screen rotation runs clockwise and skeleton angles run counter-clockwise, hence the minus
    // sign.
    const double angle = -hand->rotation;  // the angle the outline shows
    // A precondition of the angle checks below: with a nearly upright arm, a bone that wrongly
    // added its parent's turn would still pass.
    ASSERT_GT(std::fabs(angle), 45);
    const double x0 = hand->x, y0 = hand->y;
    // The punch moves the body's picture, so its x shows whether the animation is running:
    // unchanged under the finger, changed after a replay.
    auto* picture = sprite(*a, "redBody");
    const double bodyX = picture->x;

    eng::stage().touch(TouchPhase::Began, x0, y0);
    EXPECT_TRUE(hand->hasFocus);
    EXPECT_EQ(hand->oldX, x0);
    EXPECT_EQ(hand->oldY, y0);
    EXPECT_FALSE(a->runtime.frameStep.active());  // frozen under the finger
    EXPECT_TRUE(a->runtime.animationIsPlaying);
    frames(5);
    EXPECT_EQ(picture->x, bodyX);  // the punch does not go on

    eng::stage().touch(TouchPhase::Moved, x0 + 10, y0 + 6);
    EXPECT_DOUBLE_EQ(hand->x, x0 + 10);
    EXPECT_DOUBLE_EQ(hand->y, y0 + 6);
    eng::stage().touch(TouchPhase::Moved, x0 + 20, y0 + 12);
    EXPECT_DOUBLE_EQ(hand->x, x0 + 20);
    // The bone goes where the outline was before this move.
    auto [wx, wy] = skeletonPoint(*a, *hand);
    // Two moves are needed to see the delay. After the second the outline is at x0 + 20, y0 + 12,
    // but the bone is where the first left it, at x0 + 10, y0 + 6. In skeleton space, where y
    // points up, that is 10 less in x and 6 more in y.
    EXPECT_NEAR(bone.worldX, wx - 10, 1e-3);
    EXPECT_NEAR(bone.worldY, wy + 6, 1e-3);
    // And takes the angle its outline shows, not that angle added to its parent's turn.
    EXPECT_NEAR(angleDiff(figureAngle(*a, bone), angle), 0, 1e-2);
    EXPECT_NEAR(angleDiff(-hand->rotation, angle), 0, 1e-2);
    // bone.rotation is relative to the parent. It has to differ from the shown angle by about the
    // arm's turn, which proves that the angle was converted into the parent's frame and not just
    // copied.
    EXPECT_GT(std::fabs(angleDiff(bone.rotation, angle)), 45);

    eng::events().clear();
    eng::stage().touch(TouchPhase::Ended, x0 + 20, y0 + 12);
    EXPECT_FALSE(hand->hasFocus);
    EXPECT_EQ(eng::stage().focus(0), nullptr);
    EXPECT_EQ(a->runtime.frameStep.active(), replay);
    EXPECT_EQ(a->runtime.animationIsPlaying, replay);
    // Even the stopping case must not go limp, because no outline of this figure has a body.
    EXPECT_EQ(count(consoleLines(), kLimp), 0);
    frames(3);
    if (replay) EXPECT_NE(picture->x, bodyX);  // the punch goes on
    else EXPECT_EQ(picture->x, bodyX);
  }
}

TEST_F(BoxTest, DraggingARootOutlineMovesTheWholeFigure) {
  // The root bone's parent is the figure's own frame: dragging its outline carries the
  // figure along on screen, mirrored or not.
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "unmirrored");
    auto a = actor("wave");
    a->flipX = mirrored;
    a->extras().dragEnabled = true;
    // With no replay the figure keeps its dragged pose, so the positions can be read after the
    // finger lifts.
    a->extras().playAnimationAfterDrag = false;
    auto ground = a->extras().drawBoundingBox(boxOf("root", "shadow", "groundBox"));
    ASSERT_NE(ground, nullptr);
    frames(3);
    auto* head = sprite(*a, "redHead");
    const double headX = head->x, headY = head->y;
    const double x0 = ground->x, y0 = ground->y;
    eng::stage().touch(TouchPhase::Began, x0, y0);
    eng::stage().touch(TouchPhase::Moved, x0 + 12, y0 - 8);
    eng::stage().touch(TouchPhase::Moved, x0 + 12, y0 - 8);  // the bone catches up
    eng::stage().touch(TouchPhase::Ended, x0 + 12, y0 - 8);
    // The root's position is held in the figure's own frame. A drag of 12 to the right is +12
    // there, or -12 when the frame is mirrored, and 8 up the screen is +8 in both. The head's
    // picture below moves by the same screen distance either way.
    EXPECT_NEAR(a->runtime.root->x, mirrored ? -12 : 12, 1e-4);
    EXPECT_NEAR(a->runtime.root->y, 8, 1e-4);
    EXPECT_NEAR(head->x - headX, 12, 1e-3);
    EXPECT_NEAR(head->y - headY, -8, 1e-3);
    a->deleteAnimation();
    a->extras().imgBoxes->removeSelf();
  }
}

// The figure's body, head, arm and hand outlines with dynamic sensor bodies, jointed.
std::vector<eng::Ref<Outline>> limbs(SpineHelper& a) {
  std::vector<eng::Ref<Outline>> out;
  // The order fixes the indices the tests use: 0 body, 1 head, 2 arm, 3 hand.
  const char* boxes[][3] = {
      {"body", "body", "bodyBox"}, {"head", "head", "headBox"}, {"arm", "arm", "armBox"}, {"hand", "hand", "handBox"}};
  for (auto& b : boxes) {
    FigureExtras::BoundingBoxOptions o;
    o.bone = b[0];
    o.slot = b[1];
    o.boundingBox = b[2];
    // The anchor puts the outline's position on its bone. The arm and hand boxes hang down from
    // the bone, so theirs is the top edge (0); the body and head boxes rise from it, so theirs is
    // the bottom edge (1).
    o.anchorY = std::string(b[0]) == "arm" || std::string(b[0]) == "hand" ? 0 : 1;
    o.hasBody = true;
    // Sensors do not push each other away, so overlapping limbs are moved by gravity, the finger
    // and their joints, not by collisions.
    o.isSensor = true;
    out.push_back(a.extras().drawBoundingBox(o));
  }
  // Joints look up outlines by bone name, so the four are drawn first. The hand hangs from the arm
  // and not from the body, which makes a chain of two links.
  a.extras().createJoint("body", "head");
  a.extras().createJoint("body", "arm");
  a.extras().createJoint("arm", "hand");
  return out;
}

TEST_F(BoxTest, AStoppedFigureWithBodiesGoesLimpUnderGravity) {
  // The wave holds the arm up, turned 150 degrees, so the hand hangs from a turned parent.
  auto a = actor("wave");
  auto parts = limbs(*a);
  ASSERT_EQ(a->extras().boneJoints.size(), 3u);
  EXPECT_TRUE(a->extras().physicsEnabled);
  frames(120);  // two seconds of the animation carrying the bodies
  // parts keeps the outlines, and through them the bones, within reach for the whole test; the
  // body's bone serves as the measure of the fall.
  skel::Bone& body = *parts[0]->bbBone;
  const double bodyY = body.worldY;

  eng::events().clear();
  a->stopAnimation();
  EXPECT_EQ(count(consoleLines(), kLimp), 1);
  EXPECT_TRUE(a->extras().physicsIsPlaying);
  EXPECT_FALSE(a->runtime.animationIsPlaying);
  EXPECT_TRUE(a->extras().physicsEF.active());
  a->stopAnimation();  // already stopped: no second physics step
  EXPECT_EQ(count(consoleLines(), kLimp), 1);

  frames(60);
  // A second of falling: free fall would take it 147 units down; the animation must not
  // have thrown it either way.
  EXPECT_LT(body.worldY, bodyY - 100);
  // worldY grows upwards, so falling makes it smaller. The two bounds accept a drop of more than
  // 100 and less than 200 units.
  EXPECT_GT(body.worldY, bodyY - 200);

  // Hold the world for one frame so that the bones catch up with their outlines exactly.
  eng::physics().pause();
  frames(1);
  for (const auto& o : parts) {
    SCOPED_TRACE(o->name);
    auto [wx, wy] = skeletonPoint(*a, *o);
    EXPECT_NEAR(o->bbBone->worldX, wx, 1e-3);
    EXPECT_NEAR(o->bbBone->worldY, wy, 1e-3);
    EXPECT_NEAR(angleDiff(figureAngle(*a, *o->bbBone), -o->rotation), 0, 1e-2);
  }
  // The joints hold the figure together.
  auto dist = [](const skel::Bone& p, const skel::Bone& q) { return std::hypot(p.worldX - q.worldX, p.worldY - q.worldY); };
  // These are the bones' distances in the skeleton: the hand, for one, is set 24 below the arm at
  // read size. The one unit of tolerance allows for some give in the joints.
  EXPECT_NEAR(dist(body, *parts[1]->bbBone), 40, 1);
  EXPECT_NEAR(dist(*parts[2]->bbBone, *parts[3]->bbBone), 24, 1);
  // The pictures go with the bones.
  auto* head = sprite(*a, "redHead");
  // The picture sits 13 units above its bone, half the height of the 26 unit head box, and its y
  // points down. The tolerance of 3 leaves room for a tilted head.
  EXPECT_NEAR(head->y, -parts[1]->bbBone->worldY - 13, 3);
  eng::physics().resume();

  // Playing again reverses the roles: the physics step ends and the outlines follow the bones, as
  // the arm's position shows two frames later.
  a->playAnimation();
  EXPECT_FALSE(a->extras().physicsIsPlaying);
  EXPECT_FALSE(a->extras().physicsEF.active());
  frames(2);
  EXPECT_NEAR(parts[2]->x, a->x + parts[2]->bbBone->worldX, 1e-4);
}

TEST_F(BoxTest, APhysicsDragPullsTheLimpFigureAlong) {
  eng::physics().setGravity(0, 0);  // only the finger moves it
  auto a = actor();
  a->extras().dragEnabled = true;
  auto parts = limbs(*a);
  ASSERT_TRUE(parts[0]->touchListener());
  frames(3);
  Outline& body = *parts[0];
  ASSERT_DOUBLE_EQ(body.x, 160);
  ASSERT_DOUBLE_EQ(body.y, 300);

  eng::events().clear();
  // The touch is 4.5 units above the body's origin at 300, so the console line below proves that
  // the joint starts at the finger and not at the outline's position.
  eng::stage().touch(TouchPhase::Began, 160, 295.5);
  auto lines = consoleLines();
  // The order matters: the animation stops and the figure goes limp first, then the touch joint is
  // made.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], kLimp);
  EXPECT_EQ(lines[1], "joint created at\t160\t295.5");
  ASSERT_NE(body.tempJoint, nullptr);
  EXPECT_TRUE(a->extras().physicsIsPlaying);

  eng::stage().touch(TouchPhase::Moved, 200, 295.5);
  EXPECT_NEAR(body.tempJoint->target().x, 200, 1e-3);
  EXPECT_NEAR(body.tempJoint->target().y, 295.5, 1e-3);
  EXPECT_EQ(body.tempJoint->maxForce(), 10000);
  EXPECT_EQ(body.tempJoint->frequency(), 50);
  EXPECT_EQ(body.tempJoint->dampingRatio(), 0);
  frames(30);
  // Half a second after the finger moved 40 units, the body must have covered more than 25 of
  // them. The looser bound on the head leaves room for it to trail on its joint.
  EXPECT_GT(body.x, 185);
  EXPECT_GT(parts[1]->x, 180);                             // the head came along
  EXPECT_GT(parts[0]->bbBone->worldX, 20);                // and so did the bones
  // The world is still moving here, so a bone may lag behind its outline. That is why 8 units are
  // allowed, against 1e-3 in the fall test, which pauses physics before it compares.
  EXPECT_NEAR(parts[1]->bbBone->worldX, parts[1]->x - a->returnSkeleton()->x, 8);

  eng::stage().touch(TouchPhase::Ended, 200, 295.5);
  EXPECT_EQ(body.tempJoint, nullptr);
  EXPECT_FALSE(body.hasFocus);
  EXPECT_TRUE(a->runtime.animationIsPlaying);  // playAnimationAfterDrag is true by default
  EXPECT_FALSE(a->extras().physicsEF.active());
}

// A static body gets the plain drag handler, yet it still counts as a body. When the release stops
// the animation, the figure therefore goes limp although no touch joint was ever made.
TEST_F(BoxTest, APlainDragThatStopsAFigureWithBodiesLeavesItLimp) {
  auto a = actor();
  a->extras().dragEnabled = true;
  a->extras().playAnimationAfterDrag = false;
  auto o = boxOf("arm", "arm", "armBox");
  o.hasBody = true;
  o.bodyType = "static";
  auto arm = a->extras().drawBoundingBox(o);
  frames(2);
  eng::events().clear();
  eng::stage().touch(TouchPhase::Began, arm->x, arm->y);
  eng::stage().touch(TouchPhase::Ended, arm->x, arm->y);
  EXPECT_EQ(count(consoleLines(), kLimp), 1);
  EXPECT_TRUE(a->extras().physicsIsPlaying);
  EXPECT_FALSE(a->runtime.animationIsPlaying);
}

TEST_F(BoxTest, JointsNeedTwoOutlinesByBoneName) {
  auto a = actor();
  auto withBody = [&](const char* bone, const char* slot, const char* box) {
    auto o = boxOf(bone, slot, box);
    o.hasBody = true;
    o.isSensor = true;
    return a->extras().drawBoundingBox(o);
  };
  withBody("body", "body", "bodyBox");
  withBody("head", "head", "headBox");
  a->extras().drawBoundingBox(boxOf("arm", "arm", "armBox"));  // no body
  const std::string invalid = "Child or Parent Bone Name: is not valid. Please provide a valid bone name";

  struct Case {
    std::optional<std::string> parent, child;
    std::vector<std::string> lines;
  };
  // A name that is given but unknown does not keep the other from being looked up and reported:
  // "nose" with "head" still logs the child. A name left out refuses the call before any lookup,
  // so "body" without a child logs nothing.
  const Case bad[] = {
      {"body", "nose", {"Parent boneName exists"}},
      {"nose", "head", {"Child boneName exists"}},
      {"hip", "knee", {}},
      {std::nullopt, "head", {}},
      {"body", std::nullopt, {}},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.parent.value_or("-") + " " + c.child.value_or("-"));
    eng::events().clear();
    a->extras().createJoint(c.parent, c.child);
    expectOneAlert("SpineHelper", invalid);
    EXPECT_EQ(consoleLines(), c.lines);
    // No case has succeeded yet, so the list must still be empty after each refusal.
    EXPECT_TRUE(a->extras().boneJoints.empty());
  }

  eng::events().clear();
  a->extras().createJoint("body", "head");
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(consoleLines(), (std::vector<std::string>{"Parent boneName exists", "Child boneName exists"}));
  ASSERT_EQ(a->extras().boneJoints.size(), 1u);
  EXPECT_TRUE(a->extras().boneJoints[0]->isLimitEnabled());
  EXPECT_NEAR(a->extras().boneJoints[0]->lowerLimit(), -270, 1e-3);
  EXPECT_NEAR(a->extras().boneJoints[0]->upperLimit(), 270, 1e-3);
  // A second joint between the same two bones is added beside the first, not merged with it or
  // refused. Its own limits replace the default of 270 degrees either way.
  a->extras().createJoint("body", "head", -30, 45);
  ASSERT_EQ(a->extras().boneJoints.size(), 2u);
  EXPECT_NEAR(a->extras().boneJoints[1]->lowerLimit(), -30, 1e-3);
  EXPECT_NEAR(a->extras().boneJoints[1]->upperLimit(), 45, 1e-3);

  // An outline without a body can hold no joint: no alert, the names were right.
  eng::events().clear();
  a->extras().createJoint("body", "arm");
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(a->extras().boneJoints.size(), 2u);
}

TEST_F(BoxTest, HidingABoneClearsItsSlotAndDropsItsBody) {
  auto a = actor();
  auto o = boxOf("arm", "arm", "armBox");
  o.hasBody = true;
  o.isSensor = true;
  auto arm = a->extras().drawBoundingBox(o);
  a->extras().drawBoundingBox(boxOf("head", "head", "headBox"));
  frames(2);
  ASSERT_NE(sprite(*a, "redArm"), nullptr);
  ASSERT_NE(eng::Body::of(*arm), nullptr);

  eng::events().clear();
  // Hiding takes effect on the slot and the body at once, without a frame in between; the picture
  // is looked for after the next frames have drawn the pose.
  a->extras().hideBone("arm", "armBox");
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(consoleLines(), std::vector<std::string>{"boundingBox Slot exists"});
  EXPECT_EQ(a->runtime.skeleton->findSlot("arm")->attachment, nullptr);
  EXPECT_EQ(eng::Body::of(*arm), nullptr);
  EXPECT_EQ(a->extras().outlines().size(), 2u);  // the outline stays
  frames(2);
  EXPECT_EQ(sprite(*a, "redArm"), nullptr);
  EXPECT_NEAR(arm->x, a->x + arm->bbBone->worldX, 1e-4);  // and still follows its bone

  struct Case {
    std::optional<std::string> slot, box;
    std::string message;
  };
  // The first two cases fail on the slot, missing or unknown. The third has a valid slot and an
  // unknown box, so it fails later, after part of the work is done.
  const Case bad[] = {
      {std::nullopt, std::nullopt, "Slot Name: is not valid. Please provide a valid slot name"},
      {"tail", std::nullopt, "Slot Name: is not valid. Please provide a valid slot name"},
      {"head", "tailBox", "BoundingBox Name: is not valid. Please provide a BoundingBox name"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.message);
    eng::events().clear();
    a->extras().hideBone(c.slot, c.box);
    expectOneAlert("SpineHelper", c.message);
  }
  // The slot is cleared before the box is looked for.
  EXPECT_EQ(a->runtime.skeleton->findSlot("head")->attachment, nullptr);
  // No call named the body's slot, so its attachment shows that hiding touches nothing but the
  // slot it is given.
  EXPECT_NE(a->runtime.skeleton->findSlot("body")->attachment, nullptr);
}

TEST_F(BoxTest, OutlinesOutlivingTheirActorIgnoreTouches) {
  auto a = actor();
  a->extras().dragEnabled = true;
  auto arm = a->extras().drawBoundingBox(boxOf("arm", "arm", "armBox"));
  frames(2);
  const double x = arm->x, y = arm->y;
  // The test gives up its reference to the figure but keeps the outline, which still has its touch
  // listener. From here on the listener has to notice that the figure is gone and report the touch
  // as not handled.
  a.reset();  // the outlines stay on the stage
  EXPECT_FALSE(eng::stage().touch(TouchPhase::Began, x, y));
  eng::stage().touch(TouchPhase::Moved, x + 5, y);
  EXPECT_DOUBLE_EQ(arm->x, x);
  // Nothing is checked after these frames: they run the stage with the orphaned outline on it, and
  // a step that still reached for the figure could crash here.
  frames(2);
}

}  // namespace
}  // namespace extrastest
