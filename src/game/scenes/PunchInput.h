#pragma once
// The hero's side of the fight: the hero's three views in the arena, its body sensor, the
// punch flash, the fist sensors, and the two control schemes (a full-screen swipe pad, four
// tap zones). Every punch, swiped or tapped, goes through punch().
#include <functional>

#include "engine/Physics.h"
#include "game/helpers/Dir.h"
#include "game/helpers/SpineHelper.h"
#include "game/helpers/playerSelect.h"
#include "game/scenes/RunState.h"
#include "game/scenes/SceneKit.h"

namespace level1 {

// How a punch was thrown: the keys, the pad and the demo's bot follow the swipe's rules.
enum class Via { Swipe, Tap, Key, Pad, Demo };
const char* viaName(Via via);

class PunchInput {
 public:
  struct Signals {
    // A fist's contact (the sensor, the event); a swiped fist that ended its flight unanswered.
    std::function<void(eng::DisplayObject&, eng::CollisionEvent&)> fistContact;
    std::function<void()> missed;
    // The hero body's contact.
    std::function<void(eng::CollisionEvent&)> heroContact;
    // A punch was thrown (the first-run hint goes).
    std::function<void()> punched;
  };
  PunchInput(RunState& run, Layers& layers, const Sheets& sheets, const playerSelect::Hero& hero, Signals signals);

  // The swipe pad and the tap zones, deaf until enable().
  void buildControls();
  // The hero's views, its body sensor and the punch flash.
  void buildHero();
  // The hero's views as start-up has them (again when it made the back and side views later).
  void takeHeroViews();
  // One scheme for the rest of the instance: the swipe pad, or the four tap zones.
  void enable(bool swipe);

  // Whether a punch may be thrown now: the run is live and no power-up holds the hero.
  bool canPunch() const { return run_.gameActive && !run_.poweringUp; }
  // Throws a punch (whether or not canPunch; the controls ask it first): the view of that side, a fist flying 50 px out, the flash, the woosh. A
  // swiped fist that hits nothing reports a miss. Returns the fist.
  eng::Ref<eng::Rect> punch(Dir d, Via via);
  // A punch by a key, a pad button or the bot: the path of a swipe that ends in direction d
  // (the run live, no power-up; the flash rewound; a miss shrinks the bar). True when thrown.
  bool keyPunch(Dir d, Via via);

  // The hero body: a 20 x 20 sensor at the centre.
  void makeHeroBody();
  void removeHeroBody();
  const eng::Ref<eng::Rect>& heroBody() const { return heroBody_; }
  void setHeroActive(bool active);
  // The last tapped fist (null once a defeat removed it); if it still flies, it goes.
  const eng::Ref<eng::Rect>& tapFist() const { return tapFist_; }
  void dropTapFist();
  // One skin on all three views.
  void setHeroSkin(const std::string& skin);
  void heroAnimation(const std::string& name, bool loop);

  eng::Ref<SpineHelper> heroFront, heroSide, heroBack;
  eng::Ref<eng::Sprite> punchSprite;
  struct Ui {
    eng::Ref<eng::Rect> swipe, up, down, right, left;
  } ui;

 private:
  bool onSwipe(eng::TouchEvent& e);
  bool onTapZone(eng::TouchEvent& e);
  eng::Ref<eng::Rect> spawnFist();
  // An invisible square static sensor at the centre, in the play layer.
  eng::Ref<eng::Rect> centreSensor(double size, const char* myName, const char* name);
  void showView(Dir d);

  RunState& run_;
  const playerSelect::Hero& hero_;
  Layers& layers_;
  const Sheets& sheets_;
  Signals signals_;
  eng::Ref<eng::Rect> heroBody_, tapFist_;
  eng::Point swipeStart_;
};

// The direction of a swipe by its angle, or nothing on a sector boundary.
std::optional<Dir> swipeDirection(double dx, double dy);

}  // namespace level1
