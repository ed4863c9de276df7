// The title menu: the title, the best score and six round buttons over the arena, the press
// pattern every button of the scene follows, and the controls toggle.
#include "game/scenes/Level1.h"

#include "engine/EventLog.h"
#include "engine/Stage.h"
#include "game/Profile.h"
#include "game/helpers/rateit.h"
#include "game/helpers/sfx.h"
#include "game/services/AdService.h"
#include "game/services/GameServices.h"

namespace level1 {

using namespace eng;

namespace {

const Color kRed = Color::rgb255(210, 77, 87);
const Color kOrange = Color::rgb255(242, 120, 75);

}  // namespace

// myName is the key that onMenuButtonTouch compares, so the string given here and the one tested
// there must change together. The display name is built from field instead.
Ref<Image> Level1::makeButton(std::string_view field, std::string_view myName, double x, double y) {
  auto b = buttonImage("bigCircle@4x");
  b->x = x;
  b->y = y;
  b->xScale = b->yScale = 1.2;
  b->myName = std::string(myName);
  b->name = "ui." + std::string(field);
  return b;
}

Ref<Image> Level1::makeFace(std::string_view field, std::string_view frame, double x, double y) {
  auto f = buttonImage(frame);
  f->x = x;
  f->y = y;
  f->name = "ui." + std::string(field);
  return f;
}

// Runs first of the builders in create, so what it inserts lies beneath what later builders add to
// the same layers. The layers join the view only at the end of create.
void Level1::buildMenuAndHud() {
  // The black ground, then the controls of a run above it.
  backdrop = newRect(W, H);
  backdrop->x = W / 2;
  backdrop->y = H / 2;
  backdrop->fill = Color{0, 0, 0, 1};
  backdrop->name = "backdrop";
  inputLayer->insert(backdrop);
  buildInputs();

  // The arena behind the play field.
  ring = Image::create(arenaImage(selectedArena.value_or(1)), 380, 570);
  ring->x = W / 2;
  ring->y = H / 2;
  ring->name = "ring";
  arenaLayer->insert(ring);

  // The title and the best score.
  titleSprite = buttonImage("title");
  titleSprite->x = W / 2;
  // Starts above the top edge; show slides it down to 70 and fades in the two best-score texts,
  // which start at alpha 0.
  titleSprite->y = -70;
  titleSprite->name = "titleSprite";
  bestLabel = makeText("bestLabel", "Best", W / 2, H / 2 - 100, 30, kRed);
  bestLabel->alpha = 0;
  bestText = makeText("bestText", std::to_string(bestScore.value_or(0)), W / 2, H / 2 - 70, 30, kRed);
  bestText->alpha = 0;

  // The six buttons and their faces, all below the screen until the entrance.
  const double below = H + 100, left = W / 2 - 70, mid = W / 2, right = W / 2 + 70;
  // Each face repeats its button's position with a small x offset of its own. The entrance in show
  // tweens only y, so those x offsets last.
  ui.playBtn = makeButton("playBtn", "play", left, below);
  ui.playImage = makeFace("playImage", "triangle@4x", left + 3, below);
  ui.controls = makeButton("controls", "controls", mid, below);
  // The label starts from the stored scheme, and toggleControls keeps the two in step afterwards.
  // makeText adds no "ui." prefix, unlike makeFace, so it is written out here.
  ui.controlsText = makeText("ui.controlsText", profile::swipeControls() ? "Swipe" : "Tap", mid + 1, below, 16, kOrange);
  ui.arenaBtn = makeButton("arenaBtn", "arena", right, below);
  ui.arenaImage = makeFace("arenaImage", "arena@4x", right + 1, below);
  ui.gameCenterBtn = makeButton("gameCenterBtn", "gameCenter", left, below);
  ui.gameCenterImage = makeFace("gameCenterImage", "gameCenter@4x", left + 1, below - 1);
  ui.howToBtn = makeButton("howToBtn", "howTo", mid, below);
  ui.howToImage = makeFace("howToImage", "head@4x", mid + 1, below);
  ui.howToImage->xScale = ui.howToImage->yScale = 0.8;
  ui.rateBtn = makeButton("rateBtn", "rate", right, below);
  ui.rateImage = makeFace("rateImage", "rate@4x", right + 1, below - 1);

  // The press highlight, over everything in the menu.
  ui.buttonoverlay = makeButton("buttonoverlay", "", W / 2, H / 2 + 20);
  ui.buttonoverlay->fill = Color{0, 0, 0, 1};
  ui.buttonoverlay->alpha = 0;

  // The list order is the stacking order: each button comes before its face, and the highlight
  // comes last.
  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{
           titleSprite, bestLabel, bestText, ui.playBtn, ui.playImage, ui.arenaBtn, ui.arenaImage, ui.gameCenterBtn,
           ui.gameCenterImage, ui.rateBtn, ui.rateImage, ui.howToBtn, ui.howToImage, ui.controls, ui.controlsText,
           ui.buttonoverlay})
    menuLayer->insert(o);

  for (auto& b : {ui.playBtn, ui.controls, ui.arenaBtn, ui.gameCenterBtn, ui.howToBtn, ui.rateBtn})
    b->onTouch([this](TouchEvent& e) { return onMenuButtonTouch(e); });

  buildPowerBar();
}

// A press counts only if it began on the button and never left it. Began puts the button in
// focused_, leaving its bounds takes it out, and the action runs at the end only while it is still
// there. The action's result goes into the "action" event and nowhere else; the touch is reported
// as handled either way.
bool Level1::press(TouchEvent& e, const Ref<Image>& highlight, const std::function<bool(DisplayObject&)>& action) {
  DisplayObject* button = e.target;
  if (!button) return true;
  const bool isFocus = focused_.count(button) > 0;
  switch (e.phase) {
    case TouchPhase::Began:
      stage().setFocus(button, e.id);
      focused_.insert(button);
      if (highlight) {
        highlight->x = button->x;
        highlight->y = button->y;
        highlight->alpha = 0.2;
      }
      break;
    case TouchPhase::Moved:
      if (isFocus) {
        Bounds b = button->contentBounds();
        // The edges count as inside: with xMax at 160, a touch at 160 keeps the press and one at
        // 161 drops it. Sliding back does not revive it, since only Began inserts into focused_.
        if (e.x < b.xMin || e.x > b.xMax || e.y < b.yMin || e.y > b.yMax) {
          stage().setFocus(nullptr, e.id);
          focused_.erase(button);
          if (highlight) highlight->alpha = 0;
        }
      }
      break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      if (isFocus) {
        // Focus and the set entry are released before the action runs, so an action that changes
        // screens leaves no touch captured by this button.
        stage().setFocus(nullptr, e.id);
        focused_.erase(button);
        // Copied before the action, so the event carries the name the button had when it was
        // pressed.
        std::string name = button->myName;
        bool ran = action(*button);
        events().emit("action", {{"name", name}, {"ran", ran}});
        if (highlight) highlight->alpha = 0;
      }
      break;
  }
  return true;
}

bool Level1::onMenuButtonTouch(TouchEvent& e) {
  return press(e, ui.buttonoverlay, [this](DisplayObject& button) {
    const std::string& name = button.myName;
    // The two video answers are tested ahead of the runStarted guard because they must still work
    // once a run has started.
    if (name == "watchVideoYes") {
      offerTimerRunning = false;
      ads::service().show("rewardedVideo");
      return true;
    }
    if (name == "watchVideoNo") {
      didWatchVideo("no");
      endRun();
      return true;
    }
    // The menu takes 100 ms to slide out after startGame, and a second tap on play in that time
    // would queue another first enemy and subscribe the drain again. runStarted is set inside
    // startGame, so the guard holds from the first tap on.
    if (runStarted) return false;
    if (name == "play") {
      startGame();
      sfx::play(sfx::kSelect);
    } else if (name == "gameCenter") {
      sfx::play(sfx::kSelect);
      gameservices::service().showLeaderboards();
    } else if (name == "rate") {
      sfx::play(sfx::kSelect);
      rateit::openURL();
    } else if (name == "howTo") {
      sfx::play(sfx::kSelect);
      tweens.to(heroSelectLayer, {.y = 0}, {.time = 200});
    } else if (name == "controls") {
      toggleControls();
      sfx::play(sfx::kSelect);
    } else if (name == "arena") {
      sfx::play(sfx::kSelect);
      tweens.to(arenaSelectLayer, {.y = 0}, {.time = 200});
    } else {
      // An unknown name is not an error; it is logged with ran set to false.
      return false;
    }
    return true;
  });
}

void Level1::toggleControls() {
  // With swipe stored, this gives false, the label becomes "Tap" and false is saved. The input
  // zones do not change here: startGame reads the profile and enables one scheme for the run.
  const bool swipe = !profile::swipeControls();
  ui.controlsText->setText(swipe ? "Swipe" : "Tap");
  profile::setSwipeControls(swipe);
}

}  // namespace level1
