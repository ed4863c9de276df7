// The hero's side of the fight: the three hero views in the arena, the hero's body sensor,
// the punch flash, and the two control schemes (a full-screen swipe pad, four tap zones).
#include "game/scenes/Level1.h"

#include "engine/Physics.h"
#include "engine/Stage.h"
#include "game/helpers/playerSelect.h"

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

  heroBody = newRect(20, 20);
  heroBody->x = W / 2;
  heroBody->y = H / 2;
  heroBody->alpha = 0;
  heroBody->myName = "body";
  heroBody->name = "heroBody";
  playLayer->insert(heroBody);
  physics().addBody(heroBody, {.type = BodyType::Static, .density = 0, .friction = 0, .bounce = 0});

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

bool Level1::onSwipe(TouchEvent& e) {
  if (!gameActive) return true;
  if (e.phase == TouchPhase::Began) {
    x0 = e.x;
    y0 = e.y;
    if (punchSprite) punchSprite->setSequence("punches");
  }
  // Throwing the punch at the end of a swipe comes with the run's rules.
  return true;
}

bool Level1::onTapZone(TouchEvent& e) {
  if (e.phase == TouchPhase::Began) {
    stage().setFocus(e.target, e.id);
  } else if ((e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) && stage().focus(e.id) == e.target) {
    stage().setFocus(nullptr, e.id);
  }
  return true;
}

}  // namespace level1
