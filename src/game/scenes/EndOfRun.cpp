#include "game/scenes/EndOfRun.h"

#include "game/scenes/DailyPlay.h"

#include <algorithm>

#include "engine/Audio.h"
#include "engine/EventLog.h"
#include "engine/Scene.h"
#include "engine/System.h"
#include "engine/Text.h"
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

EndOfRun::EndOfRun(RunState& run, Layers& layers, const Sheets& sheets, TitleMenu& menu, PunchInput& hero,
                   Waves& waves, Hits& hits)
    : run_(run), layers_(layers), sheets_(sheets), menu_(menu), hero_(hero), waves_(waves), hits_(hits) {
  dialogFaces_.reserve(3);  // the continue dialog's, made with the scene (kept from instance to instance)
}

void EndOfRun::onHeroCollision(CollisionEvent& e) {
  if (!run_.gameActive || e.phase != CollisionPhase::Began) return;
  // The hero body goes first, so a second enemy in the same step finds the run over.
  hero_.removeHeroBody();
  if (run_.demo) {  // the bot lost: no offer, nothing saved, the title comes back
    run_.gameActive = false;
    if (demoDefeated) demoDefeated();
    return;
  }
  // The enemy's body sensor; its figure walks on to the centre.
  if (auto other = e.other) {
    tweens.cancel(other.get());
    if (auto* body = dynamic_cast<EnemyBody*>(other.get()))
      if (auto en = waves_.enemy(body->dir, body->place); en && en->body == other) en->body = nullptr;
    other->removeSelf();
  }
  // A tapped fist still in flight.
  hero_.dropTapFist();
  // Every defeat counts towards the next interstitial.
  profile::setAdCounter(profile::adCounter() + 1);
  // The hit's sound.
  sfx::play(sfx::kHit);
  vibrate(140, 0.9);
  hits_.endStreak();
  // The run is over (for now).
  run_.gameActive = false;
  // A continue is offered while one is left and a video is ready.
  const bool offer = run_.continuesLeft > 0 && ads::service().isLoaded("rewardedVideo");
  events().emit("defeat",
                {{"continuesLeft", run_.continuesLeft}, {"adCounter", profile::adCounter()}, {"offer", offer}});
  if (offer)
    offerContinue();
  else
    endRun();
  // Back in the everyday skin; the stage reached is kept.
  hero_.setHeroSkin(std::string(heroSettings::skin(run_.selectedHero, 1)));
}

void EndOfRun::offerContinue() {
  const double W = layers_.W, H = layers_.H;
  // The dialog, back to front.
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
  auto answer = [this, H](const char* field, double x) {
    auto r = newRect(90, 35);
    r->x = x;
    r->y = H / 2 + 60;
    r->fill = kHalfBlack;
    r->myName.assign(field);
    r->name.assign("ui.").append(field);
    r->onTouch([this](TouchEvent& t) { return onAnswer(t); });
    return r;
  };
  ui.watchVideoYes = answer("watchVideoYes", W / 2 - 60);
  labels.watchVideoYesText = makeText("labels.watchVideoYesText", "Yes", W / 2 - 60, H / 2 + 60, 20, kWhite);
  ui.watchVideoNo = answer("watchVideoNo", W / 2 + 60);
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
  // The answers wear the menus' round faces, each over its own rectangle.
  clearDialogFaces();
  auto yesFace = pill("watchVideoYesFace", W / 2 - 60, H / 2 + 60, 110, 42, kOrange);
  auto noFace = pill("watchVideoNoFace", W / 2 + 60, H / 2 + 60, 110, 42, Color::rgb255(92, 80, 140));
  // The frame drawn a little wider than the dialog's picture, so its words keep a margin.
  auto panel = Image::create("images/continue.png", 295, 198);
  panel->x = W / 2;
  panel->y = H / 2;
  panel->xScale = std::min(1.08, (W - 2) / 295);
  panel->decoration = true;
  panel->name = "watchVideoPanel";
  dialogFaces_.assign({yesFace, noFace, panel});
  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{
           watchVideoBG, watchVideoOverlay, labels.watchVideoText, ui.watchVideoYes, labels.watchVideoYesText,
           ui.watchVideoNo, labels.watchVideoNoText, ui.timeBarBg, ui.timeBar}) {
    layers_.overlay->insert(o);
    if (o == watchVideoOverlay) layers_.overlay->insert(panel);
    if (o == ui.watchVideoYes) layers_.overlay->insert(yesFace);
    if (o == ui.watchVideoNo) layers_.overlay->insert(noFace);
  }
  offerOpen_ = true;
  // The time bar runs down, one step a frame.
  timeBarListener_.cancel();
  timeBarListener_ = frames.subscribe([this](const FrameEvent&) { decreaseTimeBar(); });
  // Spent whether or not it is taken.
  run_.continuesLeft = 0;
  // Everything falls silent while the player decides.
  audio().pauseAll();
  events().emit("offerContinue");
}

// Yes and No follow the press pattern with the title menu's highlight.
bool EndOfRun::onAnswer(TouchEvent& e) {
  return menu_.press()(e, menu_.highlight(), [this](DisplayObject& button) {
    if (button.myName == "watchVideoYes") {
      run_.offerTimerRunning = false;
      ads::service().show("rewardedVideo");
    } else {
      didWatchVideo("no");
      endRun();
    }
    return true;
  });
}

void EndOfRun::decreaseTimeBar() {
  if (!run_.offerTimerRunning || !ui.timeBar) return;
  if (ui.timeBar->width > 0) {
    ui.timeBar->width -= 1;
    return;
  }
  timeBarListener_.cancel();
  if (ui.timeBarBg) ui.timeBarBg->removeSelf();
  ui.timeBar->removeSelf();
  didWatchVideo("no");
  endRun();
}

void EndOfRun::didWatchVideo(const std::string& answer) {
  events().emit("didWatchVideo", {{"answer", answer}, {"open", offerOpen_}});
  // A video closed with no offer on screen (a second close, or one after the player said
  // No) must not resume a run that is over.
  if (!offerOpen_) return;
  offerOpen_ = false;
  // The countdown, and the sound back on.
  if (answer == "yes") {
    countdownTick();
    timers.every(1000, [this] { countdownTick(); }, 2);
    audio().resumeAll();
  }
  // The dialog goes (what the time-out removed already is skipped).
  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{
           watchVideoBG, watchVideoOverlay, labels.watchVideoText, ui.watchVideoYes, labels.watchVideoYesText,
           ui.watchVideoNo, labels.watchVideoNoText, ui.timeBarBg, ui.timeBar})
    if (o) o->removeSelf();
  clearDialogFaces();
  // The time bar stops.
  timeBarListener_.cancel();
  // The field is cleared of enemies.
  waves_.resetEnemies();
  // A new hero body for the rest of the run.
  hero_.makeHeroBody();
}

void EndOfRun::countdownTick() {
  auto& text = labels.countDownTimer;
  if (run_.countdownValue == 0) {
    run_.countdownValue = 3;
    if (!text) {
      text = makeText("labels.countDownTimer", "3", layers_.W / 2, layers_.H / 2 - 100, 50, Color{0, 0, 0, 1});
      layers_.overlay->insert(text);
      // Black digits at half strength vanish on the light arenas: a white rim carries them.
      countdownRim_ = std::make_unique<TextRim>(text, Color{1, 1, 1, 1}, 2.5, 1.8);
    }
    text->setText("3");
    text->alpha = 0.5;
    text->toFront();
    tweens.to(text, {.alpha = 0}, {.time = 1000});
  } else {
    --run_.countdownValue;
    text->setText(std::to_string(run_.countdownValue));
    text->alpha = 0.5;
    TweenOptions fade{.time = 1000};
    if (run_.countdownValue == 1)
      fade.onComplete = [this] {
        run_.countdownValue = 0;
        run_.gameActive = true;
        events().emit("resume", {{"spawnInterval", run_.spawnInterval}});
        timers.after(run_.spawnInterval, [this] { waves_.spawnEnemy(); });
      };
    tweens.to(text, {.alpha = 0}, fade);
  }
  events().emit("countdown", {{"value", run_.countdownValue}});
}

void EndOfRun::endRun() {
  // Every second run end asks for an interstitial, ready or not.
  const bool interstitial = profile::adCounter() > 3;
  if (interstitial) {
    ads::service().show("interstitial");
    profile::setAdCounter(0);
  }
  // One more run end on the interstitial counter.
  profile::setAdCounter(profile::adCounter() + 1);
  events().emit("endRun", {{"interstitial", interstitial}, {"adCounter", profile::adCounter()}});
  // The field cleared, then the score screen.
  waves_.resetEnemies();
  showScoreScreen();
}

void EndOfRun::scoreButton(const char* field, const char* faceField, const char* frame, double x, double faceDy,
                           bool (EndOfRun::*handler)(TouchEvent&), Ref<Image>& btn, Ref<Image>& img) {
  const double y = layers_.H - 110;
  btn = sheets_.button(field, field, x, y);
  btn->alpha = 0;
  img = sheets_.face(faceField, frame, x + 2, y + faceDy);
  img->xScale = img->yScale = 0.9;
  img->fill = kOrange;
  layers_.score->insert(btn);
  layers_.score->insert(img);
  // It listens once it is fully shown.
  auto b = btn;
  tweens.to(btn, {.alpha = 1}, {.time = 1500, .onComplete = [this, b, handler] {
              b->onTouch([this, handler](TouchEvent& t) { return (this->*handler)(t); });
            }});
}

void EndOfRun::showScoreScreen() {
  const double W = layers_.W, H = layers_.H;
  // The field goes; the score screen's own background takes the black's place.
  run_.gameActive = false;
  menu_.removeBackdrop();
  scoreBackground = Image::create("images/background.png", W, H);
  scoreBackground->x = W / 2;
  scoreBackground->y = H / 2;
  scoreBackground->name = "scoreBackground";
  layers_.score->insert(scoreBackground);
  layers_.game->alpha = 0;
  // No pulse: the run is over.
  hits_.setScore(run_.score);
  // The label above the score.
  scoreLabel = makeText("scoreLabel", "Score", W / 2, H / 2 - 120, 35, kWhite);
  scoreLabel->alpha = 0;
  layers_.score->insert(scoreLabel);
  tweens.to(scoreLabel, {.alpha = 1}, {.time = 1500});
  // The run's score text, restyled.
  auto& text = hits_.scoreText;
  text->setText(std::to_string(run_.score));
  text->x = W / 2;
  text->y = H / 2 - 70;
  text->alpha = 0;
  text->setSize(30);
  text->fill = kWhite;
  layers_.score->insert(text);
  tweens.to(text, {.alpha = 1}, {.time = 1500});
  // Replay and share, side by side.
  scoreButton("replayBtn", "replayImage", "replay@4x", W / 2 - 35, 0, &EndOfRun::onReplayTouch, ui.replayBtn,
              ui.replayImage);
  scoreButton("facebookBtn", "facebookImage", "share@4x", W / 2 + 35, -2, &EndOfRun::onShareTouch, ui.shareBtn,
              ui.shareImage);
  // The press highlight, on top.
  if (const auto& highlight = menu_.highlight()) {
    highlight->alpha = 0;
    layers_.score->insert(highlight);
  }
  // The best score and the hits, saved.
  const long bestBefore = run_.bestScore;
  const bool newBest = saveRun();
  showStanding(newBest, newBest ? run_.bestScore : bestBefore);
  events().emit("scoreScreen", {{"score", run_.score}, {"best", run_.bestScore}, {"newBest", newBest}});
  if (watchedEnd) watchedEnd(run_.score);
}

Ref<DisplayObject> EndOfRun::answer(bool yes) const { return yes ? ui.watchVideoYes : ui.watchVideoNo; }

Ref<DisplayObject> EndOfRun::scoreButton(int i) const { return i == 0 ? ui.replayBtn : ui.shareBtn; }

void EndOfRun::showScoreFocus(int i) const {
  if (auto b = scoreButton(i)) menu_.showFocus(*b);
}

void EndOfRun::clearDialogFaces() {
  for (auto& f : dialogFaces_) f->removeSelf();
  dialogFaces_.clear();
}

// Where the player stands after the run: the best score (and a new best's moment), the hits
// the run earned and what they go towards next. Decorations: the score screen's model stays
// the score and its two buttons.
void EndOfRun::showStanding(bool newBest, long best) {
  if (run_.watching) return;  // another's run: the watcher's best and hits are not its
  const double W = layers_.W, H = layers_.H;
  auto add = [&](const char* name, std::string_view words, double y, double size, Color colour) {
    auto t = makeText(name, words, W / 2, y, size, colour);
    t->decoration = true;
    t->alpha = 0;
    layers_.score->insert(t);
    tweens.to(t, {.alpha = 1}, {.time = 1500});
    return t;
  };
  // Each line written into the room kept from score screen to score screen.
  static std::string line;
  const Color kGold = Color::rgb255(255, 214, 90), kSoft = Color::rgb255(220, 214, 240);
  if (const DailyPlay* d = dailyInPlay(); run_.daily && d) {
    // The daily's own contest: the day and, once the board has it, the rank of the day.
    add("standing.daily", line.assign("Daily  ").append(d->day), H / 2 - 170, 26, kGold);
    dailyRank = add("standing.today", "Today  ranking", H / 2 - 30, 22, kSoft);
  } else {
    add("standing.best", line.assign("Best  ").append(std::to_string(best)), H / 2 - 30, 22, kSoft);
  }
  const long earned = hits_.earned();
  add("standing.earned", line.assign("Hits  earned  +").append(std::to_string(earned)), H / 2 + 10, 20, kGold);
  add("standing.balance", line.assign("Hits  ").append(std::to_string(run_.hits)), H / 2 + 36, 18, kSoft);
  const NextUnlock next = nextUnlock();
  if (!next.name.empty()) {
    const long missing = next.price - run_.hits;
    if (missing > 0)
      line.assign("Next  ").append(next.name).append("  in  ").append(std::to_string(missing)).append("  hits");
    else
      line.assign(next.name).append("  can  be  bought  now");
    add("standing.next", line, H / 2 + 66, 16, missing > 0 ? kSoft : kOrange);
  }
  if (newBest && run_.score > 0) {
    auto banner = add("standing.newBest", "New best", H / 2 - 170, 34, kGold);
    banner->rotation = -6;
    banner->xScale = banner->yScale = 0.3;
    tweens.to(banner, {.xScale = 1.25, .yScale = 1.25}, {.time = 350, .delay = 400, .onComplete = [banner] {
                tweens.to(banner, {.xScale = 1, .yScale = 1}, {.time = 250});
              }});
  }
}

void EndOfRun::showDailyRank(long rank, long best) {
  if (!dailyRank) return;
  dailyRank->setText("Today  #" + std::to_string(rank) + "   best  " + std::to_string(best));
  events().emit("dailyRank", {{"rank", rank}, {"best", best}});
}

bool EndOfRun::saveRun() {
  if (run_.demo || run_.watching) return false;  // a demo or a watched run saves nothing
  if (run_.daily) {
    // A daily goes to the day's board (which keeps the player's best of the day); the
    // all-time best is the ordinary runs'. Its hits count like any run's.
    if (const DailyPlay* d = dailyInPlay()) gameservices::service().submitScore(d->board, run_.score);
    profile::saveHits(run_.hits);
    return false;
  }
  // A new best is saved and submitted; an equal score is not a new best.
  const bool newBest = run_.score > run_.bestScore;
  if (newBest) {
    run_.bestScore = run_.score;
    profile::saveBestScore(run_.bestScore);
    gameservices::service().submitScore(config::settings().leaderboardId, run_.bestScore);
  }
  // The hits of the run are saved here.
  profile::saveHits(run_.hits);
  return newBest;
}

bool EndOfRun::onReplayTouch(TouchEvent& e) {
  return menu_.press()(e, menu_.highlight(), [this](DisplayObject&) {
    if (const auto& highlight = menu_.highlight()) highlight->alpha = 0;
    sfx::play(sfx::kSelect);
    reloadGameScene();
    return true;
  });
}

bool EndOfRun::onShareTouch(TouchEvent& e) {
  return menu_.press()(e, menu_.highlight(), [this](DisplayObject&) {
    shareScore();
    sfx::play(sfx::kSelect);
    if (const auto& highlight = menu_.highlight()) highlight->alpha = 0;
    return true;
  });
}

void EndOfRun::shareScore() {
  share({.service = "facebook",
         .message = "I scored " + std::to_string(run_.score) + " in Brawlorix",
         .images = {"Icon-xxxhdpi.png"},
         .links = {std::string("https://play.google.com/store/apps/details?id=") + config::kPackageId}});
}

}  // namespace level1
