#pragma once
// The end of a run: the defeat, the continue offer with its time bar, the resume countdown,
// the interstitial cadence, and the score screen with replay and share.
#include <memory>
#include <vector>

#include "engine/Physics.h"
#include "engine/Time.h"
#include "game/scenes/Hits.h"
#include "game/scenes/KeptMemory.h"
#include "game/scenes/PunchInput.h"
#include "game/scenes/RunState.h"
#include "game/scenes/SceneKit.h"
#include "game/scenes/TitleMenu.h"
#include "game/scenes/Waves.h"

namespace level1 {

class EndOfRun {
 public:
  EndOfRun(RunState& run, Layers& layers, const Sheets& sheets, TitleMenu& menu, PunchInput& hero, Waves& waves,
           Hits& hits);

  // An enemy body reached the hero body.
  void onHeroCollision(eng::CollisionEvent& e);
  // The continue offer's answer ("yes" once the rewarded video closed, "no").
  void didWatchVideo(const std::string& answer);
  // The interstitial cadence, the field cleared, the score screen.
  void endRun();
  // A new best score saved and submitted, the run's hits saved. True for a new best.
  bool saveRun();
  // For keys and pads: whether the continue offer or the score screen is up, their buttons
  // (the answer Yes or No; the score screen's replay 0 and share 1), and the focus on one.
  bool offering() const { return ui.watchVideoYes && ui.watchVideoYes->isInTree(); }
  bool scoring() const { return static_cast<bool>(ui.replayBtn); }
  eng::Ref<eng::DisplayObject> answer(bool yes) const;
  eng::Ref<eng::DisplayObject> scoreButton(int i) const;
  void showScoreFocus(int i) const;
  // A daily's rank on the day's board, once the board ranked the run (the score screen's
  // line "Today" says it).
  void showDailyRank(long rank, long best);
  // A watched run reached its score screen.
  std::function<void(long score)> watchedEnd;
  // A demo run's defeat: nothing saved, no offer; the demo ends.
  std::function<void()> demoDefeated;

  // The continue offer (while it is built) and the score screen's buttons.
  struct Ui {
    eng::Ref<eng::Rect> watchVideoYes, watchVideoNo, timeBarBg, timeBar;
    eng::Ref<eng::Image> replayBtn, replayImage;
    eng::Ref<eng::Image> shareBtn, shareImage;  // dump names "ui.facebookBtn", "ui.facebookImage"
  } ui;
  struct Labels {
    eng::Ref<eng::Text> watchVideoText, watchVideoYesText, watchVideoNoText, countDownTimer;
  } labels;
  eng::Ref<eng::Rect> watchVideoBG;
  eng::Ref<eng::Image> watchVideoOverlay, scoreBackground;
  eng::Ref<eng::Text> scoreLabel;
  eng::Ref<eng::Text> dailyRank;  // a daily's "Today" line on the score screen

 private:
  void offerContinue();
  void decreaseTimeBar();
  bool onAnswer(eng::TouchEvent& e);
  void countdownTick();
  void showScoreScreen();
  void scoreButton(const char* field, const char* faceField, const char* frame, double x, double faceDy,
                   bool (EndOfRun::*handler)(eng::TouchEvent&), eng::Ref<eng::Image>& btn, eng::Ref<eng::Image>& img);
  bool onReplayTouch(eng::TouchEvent& e);
  bool onShareTouch(eng::TouchEvent& e);
  void shareScore();

  RunState& run_;
  Layers& layers_;
  const Sheets& sheets_;
  TitleMenu& menu_;
  PunchInput& hero_;
  Waves& waves_;
  Hits& hits_;
  void showStanding(bool newBest, long best);
  void clearDialogFaces();

  eng::Subscription timeBarListener_;
  // The decorations of the continue dialog (the list's room kept for the next instance).
  KeptRoom<std::vector<eng::Ref<eng::DisplayObject>>, EndOfRun> dialogFaces_;
  std::unique_ptr<TextRim> countdownRim_;
  bool offerOpen_ = false;  // the continue dialog is on screen
};

}  // namespace level1
