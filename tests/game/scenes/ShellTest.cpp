// The game scene's shell: the entrance, the layers, the start of a run, hide and the replay.
#include <cmath>

#include "Game.h"
#include "engine/Audio.h"
#include "engine/Physics.h"
#include "engine/Image.h"
#include "engine/Render.h"
#include "engine/Stage.h"
#include "game/helpers/enemyPool.h"
#include "game/helpers/playerSelect.h"
#include "game/startup.h"

namespace scenetest {
namespace {

using eng::TouchPhase;

// Frames until at least `ms` of game time have passed since the scene was shown at frame 0.
int framesFor(double ms) { return static_cast<int>(std::ceil(ms / eng::kFrameMs)) + 1; }

// Lists direct children in the order of the "children" array, so the comparisons below check order
// as well as membership. The group must have that key: operator[] on a const json object does not
// add a missing one.
std::vector<std::string> childNames(const nlohmann::json& group) {
  std::vector<std::string> out;
  for (auto& c : group["children"]) out.push_back(c["name"]);
  return out;
}

TEST_F(Game, EntranceBringsTheTitleButtonsAndBestScoreInOnTime) {
  launch();
  // The music starts at once, looping on channel 1 at half volume.
  auto sounds = ofType("sound");
  // Guards the back() calls below, which are undefined on an empty vector.
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds.back()["file"], "audio/track3.wav");
  EXPECT_EQ(sounds.back()["channel"], 1);
  EXPECT_EQ(sounds.back()["loops"], -1);
  EXPECT_DOUBLE_EQ(eng::audio().volume(1), 0.5);
  EXPECT_EQ(eng::audio().reservedChannels(), 1);

  // Before the test runs a frame, both stand outside their final places: the title travels from
  // -70 down to 70, the play button from H + 100 up to H - 160.
  EXPECT_DOUBLE_EQ(find("titleSprite")["y"], -70);
  EXPECT_DOUBLE_EQ(find("ui.playBtn")["y"], H + 100);

  struct Row {
    const char* button;
    const char* face;
    double finalY, ms;
  };
  // Sorted by time, because the loop below only moves the clock forward. Each row is checked with
  // its face image, which has to arrive together with the button.
  const Row rows[] = {
      {"ui.playBtn", "ui.playImage", H - 160, 200},   {"ui.controls", "ui.controlsText", H - 160, 300},
      {"ui.arenaBtn", "ui.arenaImage", H - 160, 400}, {"ui.gameCenterBtn", "ui.gameCenterImage", H - 90, 500},
      {"ui.howToBtn", "ui.howToImage", H - 90, 600},  {"ui.rateBtn", "ui.rateImage", H - 90, 700}};
  // Takes an absolute frame number and runs just the frames still missing, so rounding does not
  // add up from row to row.
  auto runTo = [this](long frame) { frames(static_cast<int>(frame - eng::clock().frame())); };
  for (const Row& r : rows) {
    // Shortly before its time the row is still on its way; at its time, it is in place.
    runTo(framesFor(r.ms) - 3);
    // The buttons come up from below, so one that is still moving has a larger y than its final
    // one.
    EXPECT_GT(find(r.button)["y"].get<double>(), r.finalY) << r.button;
    runTo(framesFor(r.ms));
    EXPECT_DOUBLE_EQ(find(r.button)["y"], r.finalY) << r.button;
    EXPECT_DOUBLE_EQ(find(r.face)["y"], r.finalY) << r.face;
    // The title has no row of its own; its arrival is checked at the 300 ms stop.
    if (r.ms == 300) {
      EXPECT_DOUBLE_EQ(find("titleSprite")["y"], 70);
    }
  }
  // The clock stands at the 700 ms stop here, so the best score must still be fading in; 100 ms
  // later it is fully visible.
  EXPECT_LT(find("bestLabel")["alpha"].get<double>(), 1);
  runTo(framesFor(800));
  EXPECT_DOUBLE_EQ(find("bestLabel")["alpha"], 1);
  EXPECT_DOUBLE_EQ(find("bestText")["alpha"], 1);
}

TEST_F(Game, FirstLaunchWritesTheWholeProfileInOrderAndALostHeroFileCostsNothingElse) {
  launch();
  frames(2);
  std::vector<std::string> order;
  for (auto& w : ofType("write")) order.push_back(w["file"]);
  // The whole sequence is compared, repeats included: the hero file is written three times, the
  // arena file and defSet.json twice each. An added or dropped write fails here just as a swapped
  // one does.
  EXPECT_EQ(order,
            (std::vector<std::string>{"boughtCharacters.json", "boughtCharacters.json", "boughtCharacters.json",
                                      "boughtArenas.json", "boughtArenas.json", "controls.json", "defSet.json",
                                      "defSet.json", "m.data", "highScore1.data", "hits.data", "selectedArena.data"}));
  // Zero in m.data and selectedArena.data still means a valid choice: the state checked below
  // reports hero 1 and arena 1.
  for (const char* f : {"highScore1.data", "hits.data", "m.data", "selectedArena.data"}) EXPECT_EQ(doc(f), "0") << f;
  EXPECT_EQ(docJson("boughtCharacters.json").size(), 56u);
  // Entry i belongs to arena i + 1, so a new profile owns arenas 1 to 4.
  EXPECT_EQ(docJson("boughtArenas.json"), nlohmann::json::parse("[1,1,1,1,0,0,0,0,0,0,0]"));
  auto s = state();
  EXPECT_EQ(s["selectedHero"], 1);
  EXPECT_EQ(s["selectedArena"], 1);
  EXPECT_EQ(s["controlsSwipe"], 1);
  EXPECT_EQ(find("ui.controlsText")["text"], "Swipe");

  // A later launch after hero 2 was bought and taken and m.data then went missing.
  nlohmann::json owned = nlohmann::json::array({1, 1});
  // Fills entries 3 to 56, which gives the list its full length of 56 with only the first two
  // heroes owned.
  for (int i = 3; i <= 56; ++i) owned.push_back(0);
  // Each stream is a temporary that closes at the end of its statement, so the text is in the file
  // before the next launch reads it.
  std::ofstream(docs / "boughtCharacters.json", std::ios::trunc) << owned.dump();
  std::ofstream(docs / "hits.data", std::ios::trunc) << "321";
  std::ofstream(docs / "highScore1.data", std::ios::trunc) << "45";
  std::ofstream(docs / "m.data", std::ios::trunc) << "2";
  startup::shutdown();
  eng::app().shutdown();
  // Removed only after both shutdowns, so nothing written on the way out can bring the file back.
  fs::remove(docs / "m.data");
  launch();
  frames(2);
  s = state();
  // Without m.data the choice falls back to hero 1, although hero 2 is owned, and the file is
  // written again as 0. Balance, best score and purchases must come through unchanged.
  EXPECT_EQ(s["selectedHero"], 1);
  EXPECT_EQ(s["hits"], 321);
  EXPECT_EQ(s["bestScore"], 45);
  EXPECT_EQ(docJson("boughtCharacters.json"), owned);
  EXPECT_EQ(doc("m.data"), "0");
}

TEST_F(Game, CreateStacksTheLayersAndStartsFromTheInitialState) {
  preset = {{"highScore1.data", "37"}, {"hits.data", "120"}, {"m.data", "0"}, {"selectedArena.data", "3"}};
  launch();
  auto view = find("level1");
  EXPECT_EQ(childNames(view),
            (std::vector<std::string>{"inputLayer", "gameLayer", "scoreLayer", "menuLayer", "heroSelectLayer",
                                      "arenaSelectLayer", "ui.buttonoverlay2", "overlayLayer"}));
  EXPECT_EQ(childNames(find("inputLayer")),
            (std::vector<std::string>{"backdrop", "ui.swipe", "ui.up", "ui.down", "ui.right", "ui.left"}));
  EXPECT_EQ(childNames(find("worldLayer")), (std::vector<std::string>{"scoreText", "arenaLayer", "playLayer"}));
  auto play = childNames(find("playLayer"));
  EXPECT_EQ(play, (std::vector<std::string>{"ui.powerupBarBg", "ui.powerupBar", "ui.powerupBar1", "ui.powerupBarFrame",
                                            "ui.charge", "burstEmitter", "auraEmitter", "dustEmitter", "heroBody",
                                            "punchSprite", "enemyBackLayer", "heroLayer", "enemyFrontLayer"}));
  EXPECT_EQ(
      childNames(find("menuLayer")),
      (std::vector<std::string>{"titleSprite", "bestLabel", "bestText", "ui.playBtn", "ui.playImage", "ui.arenaBtn",
                                "ui.arenaImage", "ui.gameCenterBtn", "ui.gameCenterImage", "ui.rateBtn", "ui.rateImage",
                                "ui.howToBtn", "ui.howToImage", "ui.controls", "ui.controlsText", "ui.buttonoverlay"}));

  EXPECT_EQ(childNames(find("heroSelectLayer")),
            (std::vector<std::string>{"heroSelectBg", "playerSelectGroup", "heroHitsLabel", "heroHitsText",
                                      "ui.nextBtn1", "ui.backBtn1", "ui.next1Image", "ui.back1Image", "playerLabel",
                                      "ui.readyBtn", "heroOkText", "heroBuyText", "heroPriceText"}));
  EXPECT_EQ(childNames(find("arenaSelectLayer")),
            (std::vector<std::string>{"arenaSelectBg", "arenaBg", "arenaPreview", "arenaHitsLabel", "arenaHitsText",
                                      "ui.nextBtn2", "ui.backBtn2", "ui.next2Image", "ui.back2Image", "ui.readyBtn2",
                                      "arenaOkText", "arenaBuyText", "arenaPriceText"}));

  auto s = state();
  EXPECT_EQ(s["selectedHero"], 1);
  EXPECT_EQ(s["selectedArena"], 3);
  EXPECT_EQ(s["bestScore"], 37);
  EXPECT_EQ(s["hits"], 120);
  const std::pair<const char*, nlohmann::json> initial[] = {
      {"score", 0},          {"powerStage", 1},       {"gameActive", false},       {"runStarted", false},
      {"poweringUp", false}, {"spawnInterval", 2000}, {"approachSpeed", 2},        {"powerStep", 15},
      {"countdownValue", 0}, {"continuesLeft", 1},    {"offerTimerRunning", true}, {"powerBarWidth", 10},
      {"adCounter", 3}};
  for (auto& [name, value] : initial) EXPECT_EQ(s[name], value) << name;
  EXPECT_EQ(find("bestText")["text"], "37");
  EXPECT_EQ(find("ring")["file"], "images/backgrounds/planetNova.png");
  EXPECT_DOUBLE_EQ(find("heroSelectLayer")["y"], -H);
  EXPECT_DOUBLE_EQ(find("arenaSelectLayer")["y"], -H);
  // The long-lived figures are in the scene's layers.
  EXPECT_EQ(startup::figures().hero.playerGroup->parent(), scene().layers().hero.get());
  EXPECT_EQ(startup::figures().enemies.enemyUpGroup->parent(), scene().layers().enemyBack.get());
  EXPECT_EQ(scene().waves().enemy(Dir::Left, 5), startup::figures().enemies.enemyAt(Dir::Left, 5));
  EXPECT_TRUE(eng::physics().isRunning());
}

// The parameter is an index into the list inside the test, not the swipe setting itself. The range
// given at instantiation must match the length of that list, since operator[] on a vector does not
// check its bounds.
class PlayStartsARunWithTheChosenControls : public Game, public ::testing::WithParamInterface<int> {};

TEST_P(PlayStartsARunWithTheChosenControls, EachCase) {
  const int swipe = GetParam();
  presetControls(swipe);
  launch();
  frames(framesFor(700));
  tap(W / 2 - 70, H - 160);
  auto started = ofType("startGame");
  ASSERT_EQ(started.size(), 1u);
  auto s = state();
  EXPECT_EQ(s["runStarted"], true);
  EXPECT_EQ(s["gameActive"], true);
  EXPECT_EQ(find("ui.swipe")["isHitTestable"], swipe == 1);
  for (auto* zone : {"ui.up", "ui.down", "ui.right", "ui.left"}) EXPECT_EQ(find(zone)["isHitTestable"], swipe != 1);
  for (auto* hud :
       {"scoreText", "ui.powerupBarBg", "ui.powerupBar", "ui.powerupBar1", "ui.powerupBarFrame", "ui.charge"})
    EXPECT_DOUBLE_EQ(find(hud)["alpha"], 1) << hud;
  EXPECT_EQ(childNames(find("worldLayer")).back(), "scoreText");
  // The menu slides out to the left in 100 ms.
  EXPECT_GT(find("menuLayer")["x"].get<double>(), -W);
  frames(framesFor(100));
  EXPECT_DOUBLE_EQ(find("menuLayer")["x"], -W);
  // The bar drains to its floor and stays there.
  EXPECT_DOUBLE_EQ(state()["powerBarWidth"], 10);
}

INSTANTIATE_TEST_SUITE_P(Game, PlayStartsARunWithTheChosenControls, ::testing::Values(1, 0));

class HideStopsTheMusicAndTheWorldAndFlipsAppId : public Game, public ::testing::WithParamInterface<int> {};

TEST_P(HideStopsTheMusicAndTheWorldAndFlipsAppId, EachCase) {
  // appID goes on from its stored value: 0 becomes 1, anything else 0.
  const auto each = std::vector{std::pair{0, 1}, std::pair{1, 0}, std::pair{5, 0}};
  auto [stored, flipped] = each[static_cast<size_t>(GetParam())];

  SCOPED_TRACE(stored);
  preset["defSet.json"] = "{\"adCounter\": 4, \"appID\": " + std::to_string(stored) + "}";
  launch();
  frames(5);
  // Holds its own reference across the scene change, so destroyed() can be asked later without
  // going through the scene.
  auto emitter = scene().meter().auraEmitter;
  // Drops the events of the launch, so the counts and positions below cover the hide alone.
  eng::events().clear();
  // No frame runs between this call and the checks, so the music, the emitter, physics and the
  // save must all be dealt with inside the call itself.
  eng::scenes().gotoScene("levelLoad", {.effect = "fade", .time = 200, .params = {{"var", "level1"}}});
  EXPECT_FALSE(eng::audio().isPlaying(1));
  auto audio = ofType("audio");
  // The two entries read below must exist; further audio events may follow them. The order
  // matters: stop first, then rewind.
  ASSERT_GE(audio.size(), 2u);
  EXPECT_EQ(audio[0]["action"], "stop");
  EXPECT_EQ(audio[0]["channel"], 1);
  EXPECT_EQ(audio[1]["action"], "rewind");
  // The ad service is asked to hide whatever it shows, with no ad type.
  int hides = 0;
  // The whole condition is evaluated before +=, so an event adds 1 only if both comparisons hold.
  for (auto& a : ofType("ads")) hides += a["call"] == "hide" && a["adType"] == "";
  EXPECT_EQ(hides, 1);
  EXPECT_TRUE(emitter->destroyed());
  EXPECT_FALSE(eng::physics().isStarted());
  auto defSet = writesOf("defSet.json");
  // A single write has to carry both results: appID flipped and adCounter still at 4.
  ASSERT_EQ(defSet.size(), 1u);
  auto saved = nlohmann::json::parse(defSet[0]["text"].get<std::string>());
  EXPECT_EQ(saved["appID"], flipped);
  EXPECT_EQ(saved["adCounter"], 4);
}

INSTANTIATE_TEST_SUITE_P(Game, HideStopsTheMusicAndTheWorldAndFlipsAppId, ::testing::Range(0, 3));

TEST_F(Game, ReplayThroughLevelLoadGivesAFreshInstanceWithTheSameFigures) {
  launch();
  // A fresh instance is one more "create" of level1 after one more "destroy" of the old one
  // (addresses prove nothing: a new instance may take a freed one's place).
  auto lifecycleCount = [](const char* phase) {
    int n = 0;
    for (auto& e : eng::events().ofType("scene"))
      if (e["name"] == "level1" && e["phase"] == phase) ++n;
    return n;
  };
  auto heroGroup = startup::figures().hero.playerGroup;
  auto front = startup::figures().hero.front;
  frames(framesFor(700));
  tap(W / 2 - 70, H - 160);  // play
  frames(30);
  scene().hits().setScore(12);
  // The score screen would save the balance; the next instance reads it again.
  std::ofstream(docs / "hits.data") << "77";

  for (int replay = 1; replay <= 2; ++replay) {
    SCOPED_TRACE(replay);
    eng::scenes().gotoScene("levelLoad", {.effect = "fade", .time = 200, .params = {{"var", "level1"}}});
    frames(60);  // two fades, then the entrance
    ASSERT_EQ(eng::scenes().currentName(), "level1");
    EXPECT_FALSE(eng::scenes().find("levelLoad"));
    EXPECT_EQ(lifecycleCount("create"), replay + 1);
    EXPECT_EQ(lifecycleCount("destroy"), replay);
    auto s = state();
    EXPECT_EQ(s["score"], 0);
    EXPECT_EQ(s["runStarted"], false);
    EXPECT_EQ(s["gameActive"], false);
    EXPECT_EQ(s["hits"], 77);
    EXPECT_DOUBLE_EQ(find("menuLayer")["x"], 0);
    EXPECT_DOUBLE_EQ(find("titleSprite")["y"], 70);
    // The same figures, taken into the new layers.
    EXPECT_EQ(startup::figures().hero.playerGroup, heroGroup);
    EXPECT_EQ(startup::figures().hero.front, front);
    EXPECT_EQ(heroGroup->parent(), scene().layers().hero.get());
    EXPECT_EQ(startup::figures().hero.playerSelectGroup->parent(), scene().layers().heroSelect.get());
    EXPECT_EQ(scene().punches().heroFront, front);
    // appID flips at every hide.
    EXPECT_EQ(docJson("defSet.json")["appID"], replay % 2);
    // The music starts again from the top, on channel 1.
    EXPECT_TRUE(eng::audio().isPlaying(1));
  }
  std::vector<std::string> phases;
  for (auto& e : ofType("scene"))
    if (e["name"] == "level1") phases.push_back(e["phase"]);
  EXPECT_EQ(std::count(phases.begin(), phases.end(), "destroy"), 2);
  EXPECT_EQ(std::count(phases.begin(), phases.end(), "create"), 3);
}

}  // namespace
}  // namespace scenetest

namespace scenetest {
namespace {

// What one drawing hands to SDL, by texture: how many triangles each picture gets.
struct Drawn {
  std::map<SDL_Texture*, int> triangles;
  static void observe(void* ctx, SDL_Texture* tex, const void*, int n, int) {
    if (tex) static_cast<Drawn*>(ctx)->triangles[tex] += n / 3;
  }
  static Drawn of() {
    Drawn d;
    eng::setGeometryObserver(observe, &d);
    eng::renderer().draw(*eng::stage().root());
    eng::setGeometryObserver(nullptr, nullptr);
    return d;
  }
};

// The first picture a window (or the browser) presents is the first frame's, as the headless
// harness draws it: the hero stands posed in the arena with every picture of his, rather than
// the arena alone until a few frames later.
TEST_F(Game, TheFirstPresentedPictureIsTheFirstFramesPicture) {
  screenW = 540, screenH = 960;
  auto total = [](const Drawn& d) {
    int n = 0;
    for (auto& [t, k] : d.triangles) n += k;
    return n;
  };
  launch();
  frames(1);
  Drawn frameOne = Drawn::of();
  gametest::shutdown();
  fs::remove_all(docs);
  fs::create_directories(docs);
  launch();
  Drawn presented;
  eng::setGeometryObserver(Drawn::observe, &presented);
  eng::app().windowTick();  // the first tick: the frame it owes, then the picture
  eng::setGeometryObserver(nullptr, nullptr);
  EXPECT_EQ(eng::clock().frame(), 1);
  EXPECT_GE(frameOne.triangles.size(), 3u);  // the arena, the hero's sheets, the best score
  EXPECT_EQ(presented.triangles.size(), frameOne.triangles.size());
  // Nothing of frame one is missing. (A text fading in may be drawn a few glyphs further in the
  // window's first tick than in the harness's frame on a slow, sanitized build.)
  EXPECT_GE(total(presented), total(frameOne));
}

}  // namespace
}  // namespace scenetest
