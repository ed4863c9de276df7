#pragma once
// The title menu: the black ground, the arena behind the field, the title, the best score and
// six round buttons (play, controls, arenas, leaderboard, heroes, rating) with their press
// highlight. It slides in at show and out to the left when play is pressed.
#include <functional>

#include "game/scenes/RunState.h"
#include "game/scenes/SceneKit.h"

namespace level1 {

class TitleMenu {
 public:
  // What the buttons lead to outside the menu.
  struct Actions {
    std::function<void()> play, heroes, arenas, daily;
  };
  TitleMenu(RunState& run, Layers& layers, const Sheets& sheets, Actions actions);

  // The backdrop into the input layer, the arena picture, the menu into its layer.
  void build();
  // The entrance: title down, buttons up, the best score fading in.
  void enter();
  // Out to the left, in 100 ms.
  void leave();
  // Shows that arena (1 to 11) behind the field.
  void showArena(int arena);
  // The score screen takes the black ground's place.
  void removeBackdrop();

  // The press highlight (the continue offer's answers and the score screen use it too).
  const eng::Ref<eng::Image>& highlight() const { return ui.pressHighlight; }
  Press& press() { return press_; }
  // For keys and pads: the six buttons in reading order (play, controls, arenas; leaderboard,
  // heroes, rating), then the daily above them (7th), and the highlight put over one of them
  // (or over any button) as a focus.
  static constexpr int kButtons = 7;
  static constexpr int kDailyButton = 6;
  eng::Ref<eng::DisplayObject> button(int i) const;
  void showFocus(const eng::DisplayObject& over) const;

  // The menu's named objects (dump names "ui.<field>").
  struct Ui {
    eng::Ref<eng::Image> playBtn, controls, arenaBtn, gameCenterBtn, howToBtn, rateBtn, dailyBtn;
    eng::Ref<eng::Image> playImage, arenaImage, gameCenterImage, howToImage, rateImage;
    eng::Ref<eng::Text> controlsText, dailyText;
    eng::Ref<eng::Image> pressHighlight;  // dump name "ui.buttonoverlay"
  } ui;
  eng::Ref<eng::Rect> backdrop;
  eng::Ref<eng::Image> titleSprite, ring;
  eng::Ref<eng::Image> ringFill;  // the arena enlarged behind `ring` on screens it does not cover
  eng::Ref<eng::Text> bestLabel, bestText;

 private:
  bool onButton(eng::TouchEvent& e);
  void toggleControls();

  RunState& run_;
  Layers& layers_;
  const Sheets& sheets_;
  Actions actions_;
  Press press_;
};

// The picture of an arena (1 to 11; clamped), in a buffer the next call writes over.
const std::string& arenaImage(int arena);
// The names the shops and the score screen show: "Lava Arena", "Scrap".
// Each in a buffer the next call writes over.
const std::string& arenaName(int arena);
const std::string& heroName(int hero);
// What the player's hits go towards next: the first hero, else the first arena, not yet
// owned ("" when everything is), with its price.
struct NextUnlock {
  std::string_view name;  // in heroName's or arenaName's buffer
  long price = 0;
};
NextUnlock nextUnlock();

}  // namespace level1
