// The end of a run: the defeat, the continue offer with its time bar and the resume
// countdown, the interstitial cadence, and the score screen with replay and share.
#include "game/scenes/Level1.h"

#include "engine/Audio.h"
#include "engine/EventLog.h"
#include "engine/Physics.h"
#include "engine/System.h"
#include "game/Profile.h"
#include "game/config.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/sfx.h"
#include "game/services/AdService.h"
#include "game/services/GameServices.h"

namespace level1 {

using namespace eng;

namespace {

const Color kWhite{1, 1, 1, 1};
const Color kHalfBlack{0, 0, 0, 0.5};
const Color kOrange = Color::rgb255(242, 120, 75);

}  // namespace

void Level1::onHeroCollision(CollisionEvent& e) {
  if (!gameActive || e.phase != CollisionPhase::Began) return;
  // 1. The hero body goes first, so a second enemy in the same step finds the run over.
  if (heroBody) heroBody->removeSelf();
  // 2. The enemy's body sensor; its figure walks on to the centre.
  if (auto other = e.other) {
    tweens.cancel(other.get());
    if (auto* body = dynamic_cast<EnemyBody*>(other.get()))
      if (auto en = enemy(body->dir, body->i); en && en->body == other) en->body = nullptr;
    other->removeSelf();
  }
  // 3. A tapped fist still in flight.
  if (fist) {
    tweens.cancel(fist.get());
    fist->removeSelf();
    fist = nullptr;
  }
  // 4.
  profile::setAdCounter(profile::adCounter() + 1);
  // 5.
  sfx::play(sfx::kHit);
  // 6.
  gameActive = false;
  // 7.
  const bool offer = continuesLeft > 0 && ads::service().isLoaded("rewardedVideo");
  events().emit("defeat", {{"continuesLeft", continuesLeft}, {"adCounter", profile::adCounter()}, {"offer", offer}});
  if (offer)
    offerContinue();
  else
    endRun();
  // 8. Back in the everyday skin; the stage reached is kept.
  setHeroSkin(std::string(heroSettings::skin(selectedHero, 1)));
}

void Level1::offerContinue() {
  // 1. The dialog, back to front.
  watchVideoBG = newRect(W, H);
  watchVideoBG->x = W / 2;
  watchVideoBG->y = H / 2;
  watchVideoBG->fill = kHalfBlack;
  watchVideoBG->name = "watchVideoBG";
  watchVideoOverlay = Image::create("images/continue.png", 295, 198);
  watchVideoOverlay->x = W / 2;
  watchVideoOverlay->y = H / 2;
  watchVideoOverlay->name = "watchVideoOverlay";
  labels.watchVideoText = makeText("labels.watchVideoText", "Watch  video  to  continue", W / 2, H / 2 - 23, 22, kWhite);
  auto answer = [this](const char* field, const char* myName, double x) {
    auto r = newRect(90, 35);
    r->x = x;
    r->y = H / 2 + 60;
    r->fill = kHalfBlack;
    r->myName = myName;
    r->name = std::string("ui.") + field;
    r->onTouch([this](TouchEvent& t) { return onMenuButtonTouch(t); });
    return r;
  };
  ui.watchVideoYes = answer("watchVideoYes", "watchVideoYes", W / 2 - 60);
  labels.watchVideoYesText = makeText("labels.watchVideoYesText", "Yes", W / 2 - 60, H / 2 + 60, 20, kWhite);
  ui.watchVideoNo = answer("watchVideoNo", "watchVideoNo", W / 2 + 60);
  labels.watchVideoNoText = makeText("labels.watchVideoNoText", "No", W / 2 + 60, H / 2 + 60, 20, kWhite);
  ui.timeBarBg = newRect(180, 15);
  ui.timeBarBg->x = W / 2;
  ui.timeBarBg->y = H / 2 + 10;
  ui.timeBarBg->fill = Color{0, 0, 0, 1};
  ui.timeBarBg->name = "ui.timeBarBg";
  ui.timeBar = newRect(175, 10);
  ui.timeBar->anchorX = 0;
  ui.timeBar->x = W / 2 - 87.5;
  ui.timeBar->y = H / 2 + 10;
  ui.timeBar->fill = Color::rgb255(214, 69, 65);
  ui.timeBar->name = "ui.timeBar";
  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{
           watchVideoBG, watchVideoOverlay, labels.watchVideoText, ui.watchVideoYes, labels.watchVideoYesText,
           ui.watchVideoNo, labels.watchVideoNoText, ui.timeBarBg, ui.timeBar})
    overlayLayer->insert(o);
  offerOpen = true;
  // 2.
  timeBarListener.cancel();
  timeBarListener = frames.subscribe([this](const FrameEvent&) { decreaseTimeBar(); });
  // 3. Spent whether or not it is taken.
  continuesLeft = 0;
  // 4. Everything falls silent while the player decides.
  audio().pauseAll();
  events().emit("offerContinue");
}

void Level1::decreaseTimeBar() {
  if (!offerTimerRunning || !ui.timeBar) return;
  if (ui.timeBar->width > 0) {
    ui.timeBar->width -= 1;
    return;
  }
  timeBarListener.cancel();
  if (ui.timeBarBg) ui.timeBarBg->removeSelf();
  ui.timeBar->removeSelf();
  didWatchVideo("no");
  endRun();
}

void Level1::didWatchVideo(const std::string& answer) {
  events().emit("didWatchVideo", {{"answer", answer}, {"open", offerOpen}});
  // A video closed with no offer on screen (a second close, or one after the player said
  // No) must not resume a run that is over.
  if (!offerOpen) return;
  offerOpen = false;
  // 1. The countdown, and the sound back on.
  if (answer == "yes") {
    countdownTick();
    timers.every(1000, [this] { countdownTick(); }, 2);
    audio().resumeAll();
  }
  // 2. The dialog goes (what the time-out removed already is skipped).
  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{
           watchVideoBG, watchVideoOverlay, labels.watchVideoText, ui.watchVideoYes, labels.watchVideoYesText,
           ui.watchVideoNo, labels.watchVideoNoText, ui.timeBarBg, ui.timeBar})
    if (o) o->removeSelf();
  // 3.
  timeBarListener.cancel();
  // 4.
  resetEnemies();
  // 5. A new hero body for the rest of the run.
  makeHeroBody();
}

void Level1::countdownTick() {
  if (countdownValue == 0) {
    countdownValue = 3;
    if (!labels.countDownTimer) {
      labels.countDownTimer = makeText("labels.countDownTimer", "3", W / 2, H / 2 - 100, 50, Color{0, 0, 0, 1});
      overlayLayer->insert(labels.countDownTimer);
    }
    labels.countDownTimer->setText("3");
    labels.countDownTimer->alpha = 0.5;
    labels.countDownTimer->toFront();
    tweens.to(labels.countDownTimer, {.alpha = 0}, {.time = 1000});
  } else {
    --countdownValue;
    labels.countDownTimer->setText(std::to_string(countdownValue));
    labels.countDownTimer->alpha = 0.5;
    TweenOptions fade{.time = 1000};
    if (countdownValue == 1)
      fade.onComplete = [this] {
        countdownValue = 0;
        gameActive = true;
        events().emit("resume", {{"spawnInterval", spawnInterval}});
        timers.after(spawnInterval, [this] { spawnEnemy(); });
      };
    tweens.to(labels.countDownTimer, {.alpha = 0}, fade);
  }
  events().emit("countdown", {{"value", countdownValue}});
}

void Level1::endRun() {
  // 1. Every second run end asks for an interstitial, ready or not.
  const bool interstitial = profile::adCounter() > 3;
  if (interstitial) {
    ads::service().show("interstitial");
    profile::setAdCounter(0);
  }
  // 2.
  profile::setAdCounter(profile::adCounter() + 1);
  events().emit("endRun", {{"interstitial", interstitial}, {"adCounter", profile::adCounter()}});
  // 3-4.
  resetEnemies();
  showScoreScreen();
}

void Level1::showScoreScreen() {
  // 1-3. The field goes; the score screen's own background takes the black's place.
  gameActive = false;
  if (backdrop) backdrop->removeSelf();
  scoreBackground = Image::create("images/background.png", W, H);
  scoreBackground->x = W / 2;
  scoreBackground->y = H / 2;
  scoreBackground->name = "scoreBackground";
  scoreLayer->insert(scoreBackground);
  gameLayer->alpha = 0;
  // 4. No pulse: the run is over.
  setScore(score);
  // 5.
  scoreLabel = makeText("scoreLabel", "Score", W / 2, H / 2 - 120, 35, kWhite);
  scoreLabel->alpha = 0;
  scoreLayer->insert(scoreLabel);
  tweens.to(scoreLabel, {.alpha = 1}, {.time = 1500});
  // 6. The run's score text, restyled.
  scoreText->setText(std::to_string(score));
  scoreText->x = W / 2;
  scoreText->y = H / 2 - 70;
  scoreText->alpha = 0;
  scoreText->setSize(30);
  scoreText->fill = kWhite;
  scoreLayer->insert(scoreText);
  tweens.to(scoreText, {.alpha = 1}, {.time = 1500});
  // 7-8. The buttons listen once they are fully shown.
  auto button = [this](const char* field, const char* face, double x, double faceDx, double faceDy,
                       bool (Level1::*handler)(TouchEvent&), Ref<Image>& btn, Ref<Image>& img) {
    btn = makeButton(field, field, x, H - 110);
    btn->alpha = 0;
    img = makeFace(std::string(field) == "replayBtn" ? "replayImage" : "facebookImage", face, x + faceDx,
                   H - 110 + faceDy);
    img->xScale = img->yScale = 0.9;
    img->fill = kOrange;
    scoreLayer->insert(btn);
    scoreLayer->insert(img);
    auto b = btn;
    tweens.to(btn, {.alpha = 1}, {.time = 1500, .onComplete = [this, b, handler] {
                b->onTouch([this, handler](TouchEvent& t) { return (this->*handler)(t); });
              }});
  };
  button("replayBtn", "replay@4x", W / 2 - 35, 2, 0, &Level1::onReplayTouch, ui.replayBtn, ui.replayImage);
  button("facebookBtn", "share@4x", W / 2 + 35, 2, -2, &Level1::onShareTouch, ui.facebookBtn, ui.facebookImage);
  // 9. The press highlight, on top.
  if (ui.buttonoverlay) {
    ui.buttonoverlay->alpha = 0;
    scoreLayer->insert(ui.buttonoverlay);
  }
  // 10. A new best is saved and submitted; an equal score is not a new best.
  const bool newBest = score > bestScore.value_or(0);
  if (newBest) {
    bestScore = score;
    profile::saveBestScore(*bestScore);
    gameservices::service().submitScore(config::settings().leaderboardId, *bestScore);
  }
  // 11. The hits of the run are saved here.
  profile::saveHits(hits);
  events().emit("scoreScreen", {{"score", score}, {"best", bestScore.value_or(0)}, {"newBest", newBest}});
}

bool Level1::onReplayTouch(TouchEvent& e) {
  return press(e, ui.buttonoverlay, [this](DisplayObject&) {
    if (ui.buttonoverlay) ui.buttonoverlay->alpha = 0;
    sfx::play(sfx::kSelect);
    scenes().gotoScene("levelLoad", {.effect = "fade", .time = 200, .params = {{"var", "level1"}}});
    return true;
  });
}

bool Level1::onShareTouch(TouchEvent& e) {
  return press(e, ui.buttonoverlay, [this](DisplayObject&) {
    shareScore();
    sfx::play(sfx::kSelect);
    if (ui.buttonoverlay) ui.buttonoverlay->alpha = 0;
    return true;
  });
}

void Level1::shareScore() {
  share({.service = "facebook",
         .message = "I scored " + std::to_string(score) + " in Brawlorix",
         .images = {"Icon-xxxhdpi.png"},
         .links = {std::string("https://play.google.com/store/apps/details?id=") + config::kPackageId}});
}

}  // namespace level1
