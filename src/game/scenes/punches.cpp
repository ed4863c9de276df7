// The hero's side of the fight: the three hero views in the arena, the hero's body sensor,
// the punch flash, and the two control schemes (a full-screen swipe pad, four tap zones).
#include "game/scenes/Level1.h"

#include <cmath>
#include <numbers>

#include "engine/EventLog.h"
#include "engine/Physics.h"
#include "engine/Stage.h"
#include "game/helpers/playerSelect.h"
#include "game/helpers/sfx.h"

namespace level1 {

using namespace eng;

void Level1::buildInputs() {
  // All invisible and deaf until startGame enables one scheme.
  auto control = [this](const char* field, const char* myName, double w, double h, double x, double y) {
    auto r = newRect(w, h);
    r->x = x;
    r->y = y;
    r->alpha = 0;
    r->isHitTestable = false;
    r->myName = myName;
    r->name = std::string("ui.") + field;
    inputLayer->insert(r);
    return r;
  };
  ui.swipe = control("swipe", "", W, H, W / 2, H / 2);
  ui.swipe->onTouch([this](TouchEvent& e) { return onSwipe(e); });
  ui.up = control("up", "up", 100, 270, W / 2, H / 2 - 150);
  ui.down = control("down", "down", 100, 270, W / 2, H / 2 + 150);
  ui.right = control("right", "right", 200, 150, W / 2 + 150, H / 2);
  ui.left = control("left", "left", 200, 150, W / 2 - 150, H / 2);
  for (auto& zone : {ui.up, ui.down, ui.right, ui.left})
    zone->onTouch([this](TouchEvent& e) { return onTapZone(e); });
}

void Level1::buildHero() {
  heroFront = playerSelect::front;
  heroBack = playerSelect::back;
  heroSide = playerSelect::side;
  if (playerSelect::playerGroup) heroLayer->insert(playerSelect::playerGroup);

  makeHeroBody();

  if (punchSheet) {
    punchSprite = Sprite::create(punchSheet, {{.name = "punches", .frames = {1, 2, 3, 4, 5, 6}, .loopCount = 1},
                                              {.name = "hit", .frames = {3, 4, 5, 6}, .loopCount = 1}});
    punchSprite->x = heroBody->x;
    punchSprite->y = heroBody->y;
    punchSprite->alpha = 0;
    punchSprite->name = "punchSprite";
    playLayer->insert(punchSprite);
  }
}

void Level1::makeHeroBody() {
  heroBody = newRect(20, 20);
  heroBody->x = W / 2;
  heroBody->y = H / 2;
  heroBody->alpha = 0;
  heroBody->myName = "body";
  heroBody->name = "heroBody";
  playLayer->insert(heroBody);
  physics().addBody(heroBody, {.type = BodyType::Static, .density = 0, .friction = 0, .bounce = 0});
  heroBody->onCollision([this](CollisionEvent& e) { onHeroCollision(e); });
}

Ref<Rect> Level1::spawnPunch() {
  auto f = newRect(10, 10);
  f->x = W / 2;
  f->y = H / 2;
  f->alpha = 0;
  f->myName = "fist";
  f->name = "fist";
  playLayer->insert(f);
  physics().addBody(f, {.type = BodyType::Static, .density = 0, .friction = 0, .bounce = 0});
  f->onCollision([this](CollisionEvent& e) {
    if (e.target) onFistCollision(*e.target, e);
  });
  return f;
}

namespace {

struct PunchRow {
  const char* dir;
  double dx, dy;             // the fist's target, from the centre
  double flashX, flashY;     // the flash, from the hero body
  double flashRotation, flashXScale;
};
constexpr PunchRow kPunches[] = {{"up", 0, -50, 0, -40, 70, 1},
                                 {"right", 50, 0, 40, 5, 0, -1},
                                 {"left", -50, 0, -40, 5, 0, 1},
                                 {"down", 0, 50, 0, 40, -120, 1}};

const PunchRow* punchRow(const std::string& dir) {
  for (const PunchRow& r : kPunches)
    if (dir == r.dir) return &r;
  return nullptr;
}

// The direction of a swipe by its angle, or empty on a sector boundary.
std::string swipeDirection(double dx, double dy) {
  double a = std::atan2(dx, dy) * 180 / std::numbers::pi;
  if (a <= 0) a += 360;
  if (a > 135 && a < 245) return "up";
  if (a > 45 && a < 135) return "right";
  if (a > 245 && a < 315) return "left";
  if (a < 45 || a > 315) return "down";
  return {};
}

}  // namespace

Ref<Rect> Level1::throwPunch(const std::string& dir, bool swiped) {
  const PunchRow* row = punchRow(dir);
  if (!row) return nullptr;
  // 1. The view of that side.
  Ref<SpineHelper> view = dir == "up" ? heroBack : (dir == "down" ? heroFront : heroSide);
  for (auto& v : {heroFront, heroBack, heroSide})
    if (v) v->alpha = v == view ? 1 : 0;
  if (heroSide && dir == "right") heroSide->flipX = true;
  if (heroSide && dir == "left") heroSide->flipX = false;
  // 2.
  auto f = spawnPunch();
  // 3. Back to the front view after the punch, or the front view's own punch.
  if (dir != "down") {
    auto front = heroFront;
    timers.after(200, [view, front] {
      if (view) view->alpha = 0;
      if (front) front->alpha = 1;
    });
  } else if (heroFront) {
    heroFront->changeAnimation({.newAnimation = "punch", .transitionTime = 0, .loop = false});
    heroFront->changeAnimation({.newAnimation = "idle", .transitionTime = 0.5, .loop = true});
  }
  // 4. The fist's flight; one that ends it has knocked nobody out.
  // The fist arrives at its target in the frame the tween ends; that frame's physics step
  // still tests it there (the end of its reach), so it leaves at the start of the next frame,
  // unless it has knocked an enemy out (and been removed) by then.
  tweens.to(f, {.x = W / 2 + row->dx, .y = H / 2 + row->dy}, {.time = 200, .onComplete = [this, f, swiped] {
              timers.after(0, [this, f, swiped] {
                if (!f->isInTree()) return;
                f->removeSelf();
                if (swiped) resolvePunch(false);
              });
            }});
  // 5. The flash.
  if (punchSprite) {
    punchSprite->x = heroBody->x + row->flashX;
    punchSprite->y = heroBody->y + row->flashY;
    punchSprite->rotation = row->flashRotation;
    punchSprite->xScale = row->flashXScale;
    punchSprite->toFront();
    punchSprite->alpha = 1;
    punchSprite->play();
  }
  // 6.
  sfx::play(sfx::kWoosh);
  // 7.
  if (auto flash = punchSprite) timers.after(150, [flash] { flash->alpha = 0; });
  events().emit("punch", {{"dir", dir}, {"via", swiped ? "swipe" : "tap"}});
  return f;
}

bool Level1::onSwipe(TouchEvent& e) {
  if (!gameActive) return true;
  if (e.phase == TouchPhase::Began) {
    x0 = e.x;
    y0 = e.y;
    if (punchSprite) punchSprite->setSequence("punches");
  } else if (e.phase == TouchPhase::Ended) {
    const double dx = e.x - x0, dy = e.y - y0;
    if ((std::abs(dx) > 10 || std::abs(dy) > 10) && !poweringUp) {
      std::string dir = swipeDirection(dx, dy);
      if (!dir.empty()) throwPunch(dir, true);
    }
  }
  return true;
}

bool Level1::onTapZone(TouchEvent& e) {
  if (e.phase == TouchPhase::Began) {
    stage().setFocus(e.target, e.id);
    if (gameActive && !poweringUp && e.target) fist = throwPunch(e.target->myName, false);
  } else if ((e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) && stage().focus(e.id) == e.target) {
    stage().setFocus(nullptr, e.id);
  }
  return true;
}

}  // namespace level1
