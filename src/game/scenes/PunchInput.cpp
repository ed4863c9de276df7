#include "game/scenes/PunchInput.h"

#include <cmath>
#include <numbers>

#include "engine/EventLog.h"
#include "game/helpers/playerSelect.h"
#include "game/helpers/sfx.h"

namespace level1 {

using namespace eng;

namespace {

// Per direction: the fist's reach from the centre, the flash from the hero body.
struct PunchRow {
  double flashX, flashY;
  double flashRotation, flashXScale;
};
// punchRow() uses the number of the Dir as the index, so the rows must stay in the order of that
// enum.
constexpr PunchRow kPunches[] = {{0, -40, 70, 1},     // up
                                 {40, 5, 0, -1},      // right (mirrored)
                                 {0, 40, -120, 1},    // down
                                 {-40, 5, 0, 1}};     // left
constexpr double kReach = 50;

const PunchRow& punchRow(Dir d) { return kPunches[static_cast<size_t>(d)]; }

}  // namespace

const char* viaName(Via via) {
  switch (via) {
    case Via::Swipe: return "swipe";
    case Via::Tap: return "tap";
    case Via::Key: return "key";
    case Via::Pad: return "pad";
    case Via::Demo: return "demo";
  }
  // Reached only by a value outside the enum, as the switch covers every Via.
  return "swipe";
}

std::optional<Dir> swipeDirection(double dx, double dy) {
  // With dx as the first argument the angle starts at down and turns through right (90), up (180)
  // and left (270), y growing downwards. A swipe of (30, 0) gives 90 and so right.
  double a = std::atan2(dx, dy) * 180 / std::numbers::pi;
  // Brings the angle into the range above 0 up to 360. A swipe straight down gives 0, becomes 360
  // and passes the a > 315 test.
  if (a <= 0) a += 360;
  if (a > 135 && a < 245) return Dir::Up;
  if (a > 45 && a < 135) return Dir::Right;
  if (a > 245 && a < 315) return Dir::Left;
  if (a < 45 || a > 315) return Dir::Down;
  // Only the exact angles 45, 135, 245 and 315 get here, such as 45 for a swipe of (30, 30); no
  // punch follows.
  return std::nullopt;
}

PunchInput::PunchInput(RunState& run, Layers& layers, const Sheets& sheets, const playerSelect::Hero& hero,
                       Signals signals)
    : run_(run), hero_(hero), layers_(layers), sheets_(sheets), signals_(std::move(signals)) {}

void PunchInput::buildControls() {
  const double W = layers_.W, H = layers_.H;
  // All invisible and deaf until the run enables one scheme.
  auto control = [this](const char* field, std::string_view myName, double w, double h, double x, double y) {
    auto r = newRect(w, h);
    r->x = x;
    r->y = y;
    r->alpha = 0;
    r->isHitTestable = false;
    r->myName.assign(myName);
    r->name.assign("ui.").append(field);
    layers_.input->insert(r);
    return r;
  };
  ui.swipe = control("swipe", "", W, H, W / 2, H / 2);
  ui.swipe->onTouch([this](TouchEvent& e) { return onSwipe(e); });
  // The four zones form a cross around the hero, each named for its direction.
  auto zone = [&](Dir d, double w, double h, double reach) {
    const std::string name(dir::name(d));
    return control(name.c_str(), name, w, h, W / 2 + dir::row(d).dx * reach, H / 2 + dir::row(d).dy * reach);
  };
  ui.up = zone(Dir::Up, 100, 270, 150);
  ui.down = zone(Dir::Down, 100, 270, 150);
  ui.right = zone(Dir::Right, 200, 150, 150);
  ui.left = zone(Dir::Left, 200, 150, 150);
  for (auto& zone : {ui.up, ui.down, ui.right, ui.left})
    zone->onTouch([this](TouchEvent& e) { return onTapZone(e); });
}

void PunchInput::takeHeroViews() {
  heroFront = hero_.front;
  heroBack = hero_.back;
  heroSide = hero_.side;
}

void PunchInput::buildHero() {
  takeHeroViews();
  if (hero_.playerGroup) layers_.hero->insert(hero_.playerGroup);

  makeHeroBody();

  if (const auto& sheet = sheets_.punches()) {
    // The sequences made ready once for the sheet, which every instance of the scene shares.
    static Ref<ImageSheet> preparedFor;
    static Sprite::Sequences sequences;
    if (preparedFor != sheet) {
      sequences = Sprite::prepare(sheet, {{.name = "punches", .frames = {1, 2, 3, 4, 5, 6}, .loopCount = 1},
                                          {.name = "hit", .frames = {3, 4, 5, 6}, .loopCount = 1}});
      preparedFor = sheet;
    }
    punchSprite = Sprite::create(sheet, sequences);
    punchSprite->x = heroBody_->x;
    punchSprite->y = heroBody_->y;
    punchSprite->alpha = 0;
    punchSprite->name = "punchSprite";
    layers_.play->insert(punchSprite);
  }
}

void PunchInput::enable(bool swipe) {
  ui.swipe->isHitTestable = swipe;
  for (auto& zone : {ui.up, ui.down, ui.right, ui.left}) zone->isHitTestable = !swipe;
}

Ref<Rect> PunchInput::centreSensor(double size, const char* myName, const char* name) {
  auto r = newRect(size, size);
  r->x = layers_.W / 2;
  r->y = layers_.H / 2;
  r->alpha = 0;
  r->myName = myName;
  r->name = name;
  layers_.play->insert(r);
  physics().addBody(r, {.type = BodyType::Static, .density = 0, .friction = 0, .bounce = 0});
  return r;
}

void PunchInput::makeHeroBody() {
  heroBody_ = centreSensor(20, "body", "heroBody");
  heroBody_->onCollision([this](CollisionEvent& e) { signals_.heroContact(e); });
}

void PunchInput::removeHeroBody() {
  // The reference stays set, so punch() can still read the position of the removed body.
  if (heroBody_) heroBody_->removeSelf();
}

void PunchInput::setHeroActive(bool active) {
  if (heroBody_)
    if (Body* b = Body::of(*heroBody_)) b->setActive(active);
}

void PunchInput::dropTapFist() {
  if (!tapFist_) return;
  // The tween goes first, so that it does not go on moving a fist that has been removed.
  tweens.cancel(tapFist_.get());
  tapFist_->removeSelf();
  tapFist_ = nullptr;
}

void PunchInput::setHeroSkin(const std::string& skin) {
  for (auto& view : {heroFront, heroBack, heroSide})
    if (view) view->changeSkin(skin);
}

void PunchInput::heroAnimation(const std::string& name, bool loop) {
  // Only the front view is animated; punch() brings that view back after a punch to another side.
  if (heroFront) heroFront->changeAnimation({.newAnimation = name, .transitionTime = 0, .loop = loop});
}

Ref<Rect> PunchInput::spawnFist() {
  auto f = centreSensor(10, "fist", "fist");
  f->onCollision([this](CollisionEvent& e) {
    if (e.target) signals_.fistContact(*e.target, e);
  });
  return f;
}

void PunchInput::showView(Dir d) {
  Ref<SpineHelper> view = d == Dir::Up ? heroBack : (d == Dir::Down ? heroFront : heroSide);
  // Exactly one view is visible at a time, and a missing one is skipped. Left and right share the
  // side view, which is mirrored for right.
  for (auto& v : {heroFront, heroBack, heroSide})
    if (v) v->alpha = v == view ? 1 : 0;
  if (heroSide && dir::row(d).horizontal) heroSide->flipX = d == Dir::Right;
}

// Does not check whether punching is allowed. A fist that flies its whole way is removed one frame
// after the 200 ms tween, and only a swiped one then reports a miss, so a tap that hits nothing
// costs no bar.
Ref<Rect> PunchInput::punch(Dir d, Via via) {
  const PunchRow& row = punchRow(d);
  const bool swiped = via != Via::Tap;  // keys, pads and the bot follow the swipe's rules
  // The view of that side.
  showView(d);
  // The fist sensor, at the centre.
  auto f = spawnFist();
  // Back to the front view after the punch, or the front view's own punch.
  if (d != Dir::Down) {
    Ref<SpineHelper> view = d == Dir::Up ? heroBack : heroSide;
    auto front = heroFront;
    timers.after(200, [view, front] {
      if (view) view->alpha = 0;
      if (front) front->alpha = 1;
    });
  } else if (heroFront) {
    heroFront->changeAnimation({.newAnimation = "punch", .transitionTime = 0, .loop = false});
    heroFront->changeAnimation({.newAnimation = "idle", .transitionTime = 0.5, .loop = true});
  }
  // The fist's flight; one that ends it has knocked nobody out. The fist arrives at its
  // target in the frame the tween ends; that frame's physics step still tests it there (the
  // end of its reach), so it leaves at the start of the next frame, unless it has knocked an
  // enemy out (and been removed) by then.
  const double W = layers_.W, H = layers_.H;
  tweens.to(f, {.x = W / 2 + dir::row(d).dx * kReach, .y = H / 2 + dir::row(d).dy * kReach},
            {.time = 200, .onComplete = [this, f, swiped] {
               timers.after(0, [this, f, swiped] {
                 // A fist that has left the tree was already dealt with by a contact or by
                 // dropTapFist(), so it must not count as a miss.
                 if (!f->isInTree()) return;
                 f->removeSelf();
                 if (swiped) signals_.missed();
               });
             }});
  // The flash.
  if (punchSprite) {
    // The offset is from the body: with the hero at (160, 240) an upward flash sits at (160, 200).
    punchSprite->x = heroBody_->x + row.flashX;
    punchSprite->y = heroBody_->y + row.flashY;
    punchSprite->rotation = row.flashRotation;
    punchSprite->xScale = row.flashXScale;
    punchSprite->toFront();
    punchSprite->alpha = 1;
    punchSprite->play();
  }
  // The punch's sound.
  sfx::play(sfx::kWoosh);
  // The flash fades soon after.
  if (auto flash = punchSprite) timers.after(150, [flash] { flash->alpha = 0; });
  events().emit("punch", {{"dir", dir::name(d)}, {"via", viaName(via)}});
  // This signal may be left unset. The others are called unchecked and must be set.
  if (signals_.punched) signals_.punched();
  // Only the newest tapped fist is remembered, and the reference stays after the fist has landed.
  if (!swiped) tapFist_ = f;
  return f;
}

bool PunchInput::onSwipe(TouchEvent& e) {
  if (!run_.gameActive) return true;
  if (e.phase == TouchPhase::Began) {
    swipeStart_ = {e.x, e.y};
    if (punchSprite) punchSprite->setSequence("punches");
  } else if (e.phase == TouchPhase::Ended) {
    const double dx = e.x - swipeStart_.x, dy = e.y - swipeStart_.y;
    // More than 10 px on one axis is enough: (12, 0) counts, (8, 9) does not. The power-up is
    // checked at the end of the touch, so a swipe begun during one can still punch if it ends
    // afterwards.
    if ((std::abs(dx) > 10 || std::abs(dy) > 10) && !run_.poweringUp)
      if (auto d = swipeDirection(dx, dy)) punch(*d, Via::Swipe);
  }
  return true;
}

bool PunchInput::keyPunch(Dir d, Via via) {
  if (!run_.gameActive || run_.poweringUp) return false;
  if (punchSprite) punchSprite->setSequence("punches");  // as a swipe's touch begins
  punch(d, via);
  return true;
}

bool PunchInput::onTapZone(TouchEvent& e) {
  if (e.phase == TouchPhase::Began) {
    // The punch is thrown on the press, not the release. The focus keeps the rest of the touch
    // with this zone even when no punch is allowed.
    stage().setFocus(e.target, e.id);
    if (canPunch() && e.target)
      if (auto d = dir::fromName(e.target->myName)) punch(*d, Via::Tap);
  } else if ((e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) && stage().focus(e.id) == e.target) {
    stage().setFocus(nullptr, e.id);
  }
  return true;
}

}  // namespace level1
