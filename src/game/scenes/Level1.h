#pragma once
// The game scene: the one scene in which everything is shown and played, from the title
// menu through the run to the score screen. Every screen is built at create, each in its own
// layer, and shown by sliding or fading layers; replay goes through the reload scene, so an
// instance lives once: loaded -> created -> shown -> hidden -> destroyed.
//
// The class is split by concern over several files, all on this one class:
//   level1.cpp     scene load, the lifecycle, startGame, the shared helpers
//   menu.cpp       the title menu, the press pattern of buttons, the controls toggle
//   selection.cpp  the hero and arena selection screens
//   punches.cpp    the hero in the arena, the swipe pad and the tap zones
//   waves.cpp      the enemy pool in the scene, spawning
//   hits.cpp       the score text
//   power.cpp      the power-bar HUD and the particle emitters
//   endOfRun.cpp   the continue offer and the end of a run
//
// The hero's figures and the enemy pool are made once per launch and do not belong to the
// scene: an instance inserts their groups into its layers and leaves them alive when it goes.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Scene.h"
#include "engine/Shapes.h"
#include "engine/Text.h"
#include "engine/Time.h"
#include "game/Profile.h"
#include "game/helpers/SheetDescriptor.h"
#include "game/helpers/SpineHelper.h"
#include "game/helpers/enemyPool.h"
#include "particles/ParticleEmitter.h"

namespace level1 {

// Arena keys by index (1 to 11); arena i is drawn from "images/backgrounds/<key>.png".
using profile::kArenaCount;
inline constexpr std::array<std::string_view, kArenaCount> arenaNames = {
    "field",  "gladiatorArena", "planetNova", "planetNovaRuins", "tournamentArena", "waterArena",
    "lavaArena", "iceArena",    "desert",     "water",           "snow"};
inline constexpr int kHeroPrice = 500;
inline constexpr int kArenaPrice = 1000;

// The picture of an arena (1 to 11; clamped).
std::string arenaImage(int arena);

// The body sensor of a spawned enemy: it names its actor as enemies[dir][i].
struct EnemyBody : eng::Rect {
  std::string dir;
  int i = 0;
};

class Level1 : public eng::Scene {
 public:
  // Scene load: the physics world (paused, no gravity), the seed, the sound bank, the
  // thirteen layers, the shared state at its initial values and the two button sheets.
  Level1();
  ~Level1() override;

  void create(eng::Group& view, const nlohmann::json& params) override;
  void show(eng::ScenePhase phase, const nlohmann::json& params) override;
  void hide(eng::ScenePhase phase) override;
  void destroy() override;
  void publishState(nlohmann::json& out) const override;

  // The instance that is live now (created and not yet destroyed), or nullptr. Outside
  // services reach the scene through it.
  static Level1* live();

  // ---- the shell (level1.cpp) ---------------------------------------------------------
  // Starts a run; the title menu calls it when play is pressed.
  void startGame();
  // A plain rectangle of that size centred at (0, 0).
  static eng::Ref<eng::Rect> newRect(double width, double height);

  // ---- the title menu (menu.cpp) ------------------------------------------------------
  void buildMenuAndHud();
  bool onMenuButtonTouch(eng::TouchEvent& e);
  static bool swallowTouch(eng::TouchEvent&) { return true; }
  void toggleControls();

  // ---- hero and arena selection (selection.cpp) ---------------------------------------
  void buildArenaSelect();
  void buildHeroSelect();
  bool onSelectButtonTouch(eng::TouchEvent& e);
  void showArenaPreview(int arena);
  void setArenaBackground(int arena);
  void showOwnership();

  // ---- the hero and the controls (punches.cpp) ----------------------------------------
  void buildInputs();
  void buildHero();
  bool onSwipe(eng::TouchEvent& e);
  bool onTapZone(eng::TouchEvent& e);
  // The hero's 20 x 20 body sensor at the centre, with the defeat as its collision handler.
  void makeHeroBody();
  // A fist sensor at the centre.
  eng::Ref<eng::Rect> spawnPunch();
  // Throws a punch ("up", "right", "down", "left"); a swiped fist that hits nothing reports
  // a miss. Returns the fist.
  eng::Ref<eng::Rect> throwPunch(const std::string& dir, bool swiped);

  // ---- enemy waves (waves.cpp) --------------------------------------------------------
  void insertEnemyPool();
  void spawnEnemy();
  // The enemy of a side ("up", "right", "down", "left") at place i (1 to 5), or null.
  eng::Ref<enemyPool::Enemy> enemy(const std::string& dir, int i) const;
  // An idle enemy of a side (1 up, 2 right, 3 down, else left) that does not wear the
  // selected hero, or null when the side has none.
  eng::Ref<enemyPool::Enemy> pickEnemy(int side);
  void approachStep(enemyPool::Enemy& e);
  void resetEnemies();

  // ---- score (hits.cpp) ---------------------------------------------------------------
  void createScoreText();
  void setScore(long value);
  void onFistCollision(eng::DisplayObject& sensor, eng::CollisionEvent& e);

  // ---- the power meter (power.cpp) ----------------------------------------------------
  void buildPowerBar();
  void createEffects();
  void drainPowerBar();
  void resolvePunch(bool landed);
  void updatePowerBar(bool landed);
  void powerUp();
  void powerUpShockwave();
  void setHeroSkin(const std::string& skinName);
  static double shakeEasing(double t, double duration, double start, double change);

  // ---- the end of a run (endOfRun.cpp) ------------------------------------------------
  void onHeroCollision(eng::CollisionEvent& e);
  void offerContinue();
  void decreaseTimeBar();
  void didWatchVideo(const std::string& answer);
  void countdownTick();
  void endRun();
  void showScoreScreen();
  bool onReplayTouch(eng::TouchEvent& e);
  bool onShareTouch(eng::TouchEvent& e);
  void shareScore();

  // ---- the layers ---------------------------------------------------------------------
  eng::Ref<eng::Group> inputLayer, menuLayer, gameLayer, worldLayer, arenaLayer, playLayer, heroLayer,
      enemyBackLayer, enemyFrontLayer, scoreLayer, heroSelectLayer, arenaSelectLayer, overlayLayer;

  // ---- shared state -------------------------------------------------------------------
  int selectedHero = 1;
  std::optional<int> selectedArena;
  std::optional<long> bestScore;
  long hits = 0;
  long score = 0;
  int powerStage = 1;
  bool gameActive = false;
  bool runStarted = false;
  bool poweringUp = false;
  double spawnInterval = 2000;  // ms
  double approachSpeed = 2;     // content units per frame
  int powerStep = 15;
  int countdownValue = 0;
  int continuesLeft = 1;
  bool offerTimerRunning = true;

  std::map<std::string, std::vector<eng::Ref<enemyPool::Enemy>>> enemies;

  // The scene's named objects (their dump names are "ui.<field>").
  struct Ui {
    // Input (punches.cpp).
    eng::Ref<eng::Rect> swipe, up, down, right, left;
    // Title menu.
    eng::Ref<eng::Image> playBtn, controls, arenaBtn, gameCenterBtn, howToBtn, rateBtn;
    eng::Ref<eng::Image> playImage, arenaImage, gameCenterImage, howToImage, rateImage;
    eng::Ref<eng::Text> controlsText;
    eng::Ref<eng::Image> buttonoverlay, buttonoverlay2;
    // Selection screens.
    eng::Ref<eng::Image> nextBtn1, backBtn1, next1Image, back1Image, readyBtn;
    eng::Ref<eng::Image> nextBtn2, backBtn2, next2Image, back2Image, readyBtn2;
    // Power bar.
    eng::Ref<eng::Rect> powerupBarBg, powerupBar, powerupBar1;
    eng::Ref<eng::Image> powerupBarFrame, charge;
    // The continue offer.
    eng::Ref<eng::Rect> watchVideoYes, watchVideoNo, timeBarBg, timeBar;
    // The score screen.
    eng::Ref<eng::Image> replayBtn, replayImage, facebookBtn, facebookImage;
  } ui;
  // Texts of the score screen and the continue offer, filled when they are built.
  struct Labels {
    eng::Ref<eng::Text> watchVideoText, watchVideoYesText, watchVideoNoText, countDownTimer;
  } labels;
  eng::Ref<eng::Rect> watchVideoBG;
  eng::Ref<eng::Image> watchVideoOverlay, scoreBackground;
  eng::Ref<eng::Text> scoreLabel;
  eng::Subscription timeBarListener;
  bool offerOpen = false;  // the continue dialog is on screen

  eng::Ref<SpineHelper> heroFront, heroSide, heroBack;
  eng::Ref<eng::Rect> heroBody;
  eng::Ref<eng::Sprite> punchSprite;
  eng::Ref<eng::Text> scoreText;
  std::shared_ptr<particles::ParticleEmitter> burstEmitter, auraEmitter, dustEmitter;
  eng::Ref<eng::Rect> backdrop;
  eng::Ref<eng::Image> titleSprite, ring;
  eng::Ref<eng::Text> bestLabel, bestText;
  eng::Ref<eng::Rect> fist;

  // Selection screens.
  eng::Ref<eng::Image> heroSelectBg, arenaSelectBg, arenaPreview;
  eng::Ref<eng::Rect> arenaBg;
  eng::Ref<eng::Text> heroHitsText, heroOkText, heroBuyText, heroPriceText;
  eng::Ref<eng::Text> arenaHitsText, arenaOkText, arenaBuyText, arenaPriceText;

  static constexpr std::array<double, 4> approachStops = {120, 80, 40, 0};
  // Where worldLayer rests: the jolts of knock-outs and the power-up's shake come back to it.
  eng::Point worldRest{0, 0};
  std::array<eng::Point, 4> shockwaveTargets{};

  eng::Ref<eng::ImageSheet> punchSheet, buttonSheet;
  std::shared_ptr<const SheetDescriptor> punchFrames, buttonFrames;

  double W = 320, H = 480;
  double x0 = 0, y0 = 0;  // where the latest swipe began
  eng::Subscription drain;

 private:
  // A frame of the buttons sheet by name, as an image (an empty image when it is missing).
  eng::Ref<eng::Image> buttonImage(std::string_view frame) const;
  // The press pattern of every button: focus on "began", a slide off the bounds voids the
  // press, "ended" or "cancelled" runs the action. Returns true (the touch is consumed).
  // `action` returns whether it ran; the highlight goes back to 0 after it.
  bool press(eng::TouchEvent& e, const eng::Ref<eng::Image>& highlight,
             const std::function<bool(eng::DisplayObject& button)>& action);
  void confirmHero();
  void buyHero();
  void confirmArena();
  void buyArena();
  eng::Ref<eng::Image> makeButton(std::string_view field, std::string_view myName, double x, double y);
  eng::Ref<eng::Image> makeFace(std::string_view field, std::string_view frame, double x, double y);
  eng::Ref<eng::Text> makeText(std::string_view field, const std::string& text, double x, double y, double size,
                               eng::Color colour);

  // Runs `fn` once, in the next frame after the figures' own frame steps: an actor that is
  // stopped then still shows the fields it was given just before.
  static void afterFigureStep(std::function<void()> fn);

  std::set<const eng::DisplayObject*> focused_;  // buttons whose press is live (isFocus)
};

// Define the game scene "level1" and the reload scene "levelLoad" with the scene manager.
void defineScenes();

}  // namespace level1
