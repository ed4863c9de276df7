// The desktop game through its command line: layouts, keys and pads in scripts.
#include <map>

#include <gtest/gtest.h>

#include "Exe.h"

using desk::runGame;

namespace {
bool overlap(const nlohmann::json& a, const nlohmann::json& b) {
  return a["xMin"].get<double>() < b["xMax"].get<double>() && b["xMin"].get<double>() < a["xMax"].get<double>() &&
         a["yMin"].get<double>() < b["yMax"].get<double>() && b["yMin"].get<double>() < a["yMax"].get<double>();
}
}  // namespace

// The house ad's card on a 4 : 3 tablet (360 x 480 content) and on the tall phones: its
// picture overlaps neither the header nor the headline and its line.
TEST(HouseAd, TheCardFitsTheContentSizeItGets) {
  auto dir = desk::scratch("housead");
  struct Screen {
    const char* size;
    double W, H;
  } screens[] = {{"1536x2048", 360, 480}, {"1080x1920", 320, 569}, {"640x960", 320, 480}};
  for (auto& s : screens) {
    // Play, wait for the first enemy to reach the hero, take the continue offer's video.
    std::ofstream(dir / "s.txt") << "20 tap " << s.W / 2 - 70 << " " << s.H - 160 << "\n"
                                 << "300 tap " << s.W / 2 - 60 << " " << s.H / 2 + 60 << "\n";
    auto docs = dir / (std::string("docs") + s.size);
    auto r = runGame(std::string("--headless --seed 3 --frames 340 --screen ") + s.size + " --documents " +
                     docs.string() + " --script " + (dir / "s.txt").string() + " --dump 330:" + (dir / "t.json").string());
    ASSERT_EQ(r.rc, 0) << r.out;
    auto tree = nlohmann::json::parse(std::ifstream(dir / "t.json"));
    const nlohmann::json* card = nullptr;
    for (auto& o : tree["objects"])
      if (o["name"] == "houseAd") card = &o;
    ASSERT_TRUE(card) << s.size << ": no house ad on screen";
    const nlohmann::json* picture = nullptr;
    std::vector<const nlohmann::json*> texts;
    for (auto& c : (*card)["children"]) {
      if (c["type"] == "image") picture = &c;
      if (c["type"] == "text" && !c["text"].get<std::string>().empty()) texts.push_back(&c);
    }
    ASSERT_TRUE(picture);
    ASSERT_EQ(texts.size(), 4u);  // the kind, the countdown (headless too), the headline, its line
    for (auto* t : texts) EXPECT_FALSE(overlap((*picture)["bounds"], (*t)["bounds"])) << s.size << ": " << (*t)["text"];
    EXPECT_GE((*picture)["bounds"]["xMin"].get<double>(), 0);
    EXPECT_LE((*picture)["bounds"]["xMax"].get<double>(), s.W);
  }
  std::filesystem::remove_all(dir);
}

namespace {
// A headless session of the default phone (320 x 569 content) from a script; its events.
struct Session {
  std::filesystem::path dir;
  int rc = -1;
  std::string out;
  std::vector<nlohmann::json> events;
  std::vector<nlohmann::json> ofType(const std::string& type) const {
    std::vector<nlohmann::json> v;
    for (auto& e : events)
      if (e["type"] == type) v.push_back(e);
    return v;
  }
  long lastFrame() const { return events.empty() ? 0 : events.back()["frame"].get<long>(); }
};

Session play(const std::string& name, const std::string& script, const std::string& extra = "",
             const std::string& controls = "") {
  Session s;
  s.dir = desk::scratch(name);
  std::filesystem::create_directories(s.dir / "docs");
  if (!controls.empty()) std::ofstream(s.dir / "docs" / "controls.json") << controls;
  std::ofstream(s.dir / "s.txt") << script;
  auto r = runGame("--headless --seed 3 --documents " + (s.dir / "docs").string() + " --script " +
                   (s.dir / "s.txt").string() + " --events " + (s.dir / "ev.jsonl").string() + " " + extra);
  s.rc = r.rc;
  s.out = r.out;
  s.events = desk::readEvents(s.dir / "ev.jsonl");
  return s;
}

const char* kPlay = "20 tap 90 409\n";  // the title's play button

// The events that tell what the game did, without the input that made it do it.
std::vector<std::string> outcome(const Session& s, long from) {
  std::vector<std::string> v;
  for (auto e : s.events) {
    if (e["frame"].get<long>() < from) continue;
    std::string t = e["type"];
    if (t == "touch" || t == "key" || t == "pad" || t == "console") continue;
    if (t == "punch") e.erase("via");
    v.push_back(e.dump());
  }
  return v;
}
}  // namespace

// Arrow keys and WASD punch in their direction, controller buttons too, with tap controls
// as well as with swipe controls; the punch event names its way.
TEST(Keys, KeysAndPadButtonsPunchInTheirDirections) {
  for (const char* controls : {"", "{\"swipe\":0}"}) {
    std::string script = kPlay;
    const char* keys[] = {"up", "right", "down", "left", "w", "d", "s", "a"};
    const char* pads[] = {"dpup", "dpright", "dpdown", "dpleft", "y", "b", "a", "x"};
    long f = 40;
    for (auto k : keys) {
      script += std::to_string(f) + " key down " + k + "\n" + std::to_string(f + 1) + " key up " + k + "\n";
      f += 15;
    }
    for (auto p : pads) {
      script += std::to_string(f) + " pad " + p + "\n";
      f += 15;
    }
    script += std::to_string(f) + " quit\n";
    auto s = play("keys", script, "", controls);
    ASSERT_EQ(s.rc, 0) << s.out;
    auto punches = s.ofType("punch");
    ASSERT_EQ(punches.size(), 16u) << controls;
    const char* dirs[] = {"up", "right", "down", "left"};
    for (size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(punches[i]["dir"], dirs[i % 4]) << i;
      EXPECT_EQ(punches[i]["via"], i < 8 ? "key" : "pad") << i;
    }
    std::filesystem::remove_all(s.dir);
  }
}

// A key punch takes the very path of a swipe of its direction: from the same moment on, the
// game does exactly the same (the knock-out, the score, the power bar, a miss's shrink).
TEST(Keys, AKeyPunchIsASwipePunch) {
  // Where the first enemy comes from, and when.
  auto dry = play("dry", std::string(kPlay) + "400 quit\n");
  auto spawns = dry.ofType("spawn");
  ASSERT_FALSE(spawns.empty());
  std::string dir = spawns[0]["dir"];
  long at = spawns[0]["frame"].get<long>() + 55;  // the enemy within a fist's reach
  struct Way {
    const char* swipe;
  };
  std::map<std::string, std::string> swipes = {{"up", "160 300 160 200"}, {"down", "160 260 160 360"},
                                               {"left", "200 284 100 284"}, {"right", "120 284 220 284"}};
  // The swipe ends (and punches) at `at`; the key goes down then. Another punch misses later.
  std::string bySwipe = std::string(kPlay) + std::to_string(at - 6) + " swipe " + swipes[dir] + "\n" +
                        std::to_string(at + 60) + " swipe " + swipes[dir] + "\n500 quit\n";
  std::string byKey = std::string(kPlay) + std::to_string(at) + " key down " + dir + "\n" + std::to_string(at + 66) +
                      " key down " + dir + "\n500 quit\n";
  auto a = play("byswipe", bySwipe), b = play("bykey", byKey);
  ASSERT_FALSE(a.ofType("knockout").empty()) << "the swipe missed: " << dir;
  EXPECT_EQ(outcome(a, at), outcome(b, at));
  EXPECT_EQ(b.ofType("punch")[0]["via"], "key");
  std::filesystem::remove_all(a.dir);
  std::filesystem::remove_all(b.dir);
  std::filesystem::remove_all(dry.dir);
}

// Esc and P pause a run behind the overlay; nothing moves until the 3-2-1 after resuming has
// run out, and the run goes on where it was: the first enemy still comes 1.5 s of play in.
TEST(Pause, EscOrPStopsTheRunAsAWholeAndResumesAfterACountdown) {
  for (std::string key : {"key down escape", "key down p", "pad start"}) {
    auto s = play("pause", std::string(kPlay) + "60 " + key + "\n400 " + key + "\n900 quit\n",
                  "--screenshot 200:" + (desk::scratch("shot") / "paused.png").string());
    ASSERT_EQ(s.rc, 0) << s.out;
    EXPECT_EQ(s.lastFrame(), 900) << key << ": the game quit";
    auto pauses = s.ofType("pause");
    ASSERT_EQ(pauses.size(), 2u) << key;
    EXPECT_EQ(pauses[0]["frame"], 60);
    EXPECT_EQ(pauses[0]["paused"], true);
    auto counts = s.ofType("countdown");
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0]["frame"], 400);
    EXPECT_EQ(counts[0]["value"], 3);
    EXPECT_EQ(counts[2]["value"], 1);
    EXPECT_EQ(pauses[1]["frame"], 580);  // three seconds later
    auto spawns = s.ofType("spawn");
    ASSERT_FALSE(spawns.empty());
    // The run started at frame 21; its first enemy is due 90 frames of play later: 39 before
    // the pause, 51 after it.
    EXPECT_EQ(spawns[0]["frame"], 580 + 51);
    for (auto& e : s.events) {
      long f = e["frame"];
      std::string t = e["type"];
      if (f > 60 && f < 580 && t != "countdown" && t != "pauseOverlay" && t != "key" && t != "pad")
        ADD_FAILURE() << key << ": the world moved while paused: " << e.dump();
    }
    std::filesystem::remove_all(s.dir);
  }
}

namespace {
const nlohmann::json* findNamed(const nlohmann::json& o, const std::string& name) {
  if (o.is_object() && o.value("name", "") == name) return &o;
  for (auto key : {"objects", "children"})
    if (o.is_object() && o.contains(key))
      for (auto& c : o[key])
        if (auto* f = findNamed(c, name)) return f;
  return nullptr;
}
}  // namespace

// Buying a hero spends hits; the arena screen, opened next, shows the balance left.
TEST(Shops, EveryScreenShowsTheBalanceAsItIsWhenItAppears) {
  auto dir = desk::scratch("balance");
  std::filesystem::create_directories(dir / "docs");
  std::ofstream(dir / "docs" / "hits.data") << "1600";
  std::ofstream(dir / "s.txt") << "60 tap 160 479\n"   // heroes
                                  "90 tap 260 284\n"   // the next hero (not owned)
                                  "110 tap 160 469\n"  // buy it
                                  "130 tap 160 469\n"  // Ok: take it
                                  "170 tap 230 409\n"  // arenas
                                  "220 quit\n";
  auto r = runGame("--headless --seed 3 --documents " + (dir / "docs").string() + " --script " +
                   (dir / "s.txt").string() + " --events " + (dir / "ev.jsonl").string() + " --dump 210:" +
                   (dir / "t.json").string());
  ASSERT_EQ(r.rc, 0) << r.out;
  auto ev = desk::readEvents(dir / "ev.jsonl");
  bool bought = false;
  for (auto& e : ev)
    if (e["type"] == "buy") bought = e["hits"] == 1100;
  ASSERT_TRUE(bought) << "the purchase did not happen as scripted";
  auto tree = nlohmann::json::parse(std::ifstream(dir / "t.json"));
  auto* text = findNamed(tree, "arenaHitsText");
  ASSERT_TRUE(text);
  EXPECT_EQ((*text)["text"], "1100");
  std::filesystem::remove_all(dir);
}

// Esc quits from the title at once; in a run it pauses first and never quits; the close
// button pauses a run and quits at its second press, or at once on the title.
TEST(Pause, EscAndTheCloseButtonPauseARunBeforeTheyQuit) {
  struct Case {
    std::string script;
    long lastFrame;
    size_t pauses;
  } cases[] = {
      {"50 key down escape\n600 quit\n", 50, 0},
      {std::string(kPlay) + "50 key down escape\n600 quit\n", 600, 1},
      {"50 close\n600 quit\n", 50, 0},
      {std::string(kPlay) + "50 close\n80 close\n600 quit\n", 80, 1},
      {std::string(kPlay) + "50 key down escape\n60 key down escape\n300 key down escape\n600 quit\n", 600, 2},
  };
  for (auto& c : cases) {
    auto s = play("quit", c.script);
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(s.lastFrame(), c.lastFrame) << c.script;
    EXPECT_EQ(s.ofType("runPaused").size(), c.pauses) << c.script;
    std::filesystem::remove_all(s.dir);
  }
}

// The app going to the background pauses the run; coming back counts 3-2-1 by itself.
TEST(Pause, LeavingTheAppPausesAndComingBackCountsDown) {
  auto s = play("focus", std::string(kPlay) + "60 suspend\n60 resume\n400 quit\n");
  auto paused = s.ofType("runPaused");
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_EQ(paused[0]["why"], "focus");
  auto counts = s.ofType("countdown");
  ASSERT_EQ(counts.size(), 3u);
  auto pauses = s.ofType("pause");
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_EQ(pauses[1]["frame"].get<long>() - counts[0]["frame"].get<long>(), 180);
  std::filesystem::remove_all(s.dir);
}

// The attract mode: idle on the title, a bot plays and knocks enemies out; the profile and
// the leaderboard are untouched; any input brings the title back at once.
TEST(Demo, ABotPlaysWhenTheTitleIsLeftAloneAndInputEndsIt) {
  auto s = play("attract", "1500 key down space\n1700 quit\n", "--attract 5");
  ASSERT_EQ(s.rc, 0) << s.out;
  auto demo = s.ofType("demo");
  ASSERT_EQ(demo.size(), 2u);
  EXPECT_EQ(demo[0]["phase"], "start");
  EXPECT_NEAR(demo[0]["frame"].get<double>(), 300, 2);  // five seconds after the title came
  EXPECT_EQ(demo[1]["phase"], "stop");
  EXPECT_EQ(demo[1]["frame"], 1500);
  long start = demo[0]["frame"], stop = demo[1]["frame"];
  int knockouts = 0;
  for (auto& e : s.events) {
    long f = e["frame"];
    if (f < start) continue;
    if (e["type"] == "knockout" && f < stop) ++knockouts;
    if (e["type"] == "punch" && f < stop) EXPECT_EQ(e["via"], "demo");
    if (e["type"] == "write") ADD_FAILURE() << "a demo wrote " << e.dump();
    if (e["type"] == "gameServices" && e.dump().find("submit") != std::string::npos) ADD_FAILURE() << e.dump();
  }
  EXPECT_GT(knockouts, 3);
  // The title is back: a fresh instance of the game scene, and no run.
  bool titleAgain = false;
  for (auto& e : s.events)
    if (e["frame"].get<long>() > stop && e["type"] == "scene" && e["name"] == "level1" && e["phase"] == "create")
      titleAgain = true;
  EXPECT_TRUE(titleAgain);
  std::filesystem::remove_all(s.dir);
}

// --demo plays at once, one demo run after another (each at most 90 s, the title between);
// the scene that a demo leaves goes with everything it scheduled, power-ups' timers included.
TEST(Demo, TheDemoOptionPlaysAtOnceRunAfterRun) {
  auto s = play("demo", "5700 quit\n", "--demo");
  ASSERT_EQ(s.rc, 0) << s.out;
  auto demo = s.ofType("demo");
  ASSERT_EQ(demo.size(), 3u);
  EXPECT_LT(demo[0]["frame"].get<long>(), 120);
  EXPECT_EQ(demo[1]["phase"], "stop");
  EXPECT_EQ(demo[1]["frame"].get<long>() - demo[0]["frame"].get<long>(), 90 * 60 + 1);
  EXPECT_EQ(demo[2]["phase"], "start");
  EXPECT_FALSE(s.ofType("knockout").empty());
  EXPECT_FALSE(s.ofType("powerUp").empty());
  std::filesystem::remove_all(s.dir);
}

// On the very first run a hint shows how to punch, until the first punch; a player who has
// scored before gets none.
TEST(Hint, TheFirstRunShowsHowToPunchUntilTheFirstPunch) {
  struct Case {
    std::string controls, best, text;
  } cases[] = {{"", "", "Swipe towards an enemy to punch"},
               {"{\"swipe\":0}", "", "Tap the side an enemy comes from"},
               {"", "12", ""}};
  for (auto& c : cases) {
    auto dir = desk::scratch("hint");
    std::filesystem::create_directories(dir / "docs");
    if (!c.controls.empty()) std::ofstream(dir / "docs" / "controls.json") << c.controls;
    if (!c.best.empty()) std::ofstream(dir / "docs" / "highScore1.data") << c.best;
    std::ofstream(dir / "s.txt") << kPlay << "100 key down up\n200 quit\n";
    ASSERT_EQ(runGame("--headless --seed 3 --documents " + (dir / "docs").string() + " --script " +
                      (dir / "s.txt").string() + " --events " + (dir / "ev.jsonl").string() + " --dump 60:" +
                      (dir / "a.json").string() + " --dump 120:" + (dir / "b.json").string())
                  .rc,
              0);
    auto before = nlohmann::json::parse(std::ifstream(dir / "a.json"));
    auto after = nlohmann::json::parse(std::ifstream(dir / "b.json"));
    auto* hint = findNamed(before, "hintText");
    if (c.text.empty()) {
      EXPECT_FALSE(hint);
    } else {
      ASSERT_TRUE(hint) << c.text;
      EXPECT_EQ((*hint)["text"], c.text);
      EXPECT_FALSE(findNamed(after, "hintText"));
    }
    std::filesystem::remove_all(dir);
  }
}

// Menus by keys: Space plays from the title; the arrows move the focus to the heroes, Enter
// opens them, Right browses, Enter takes what it shows; pad A does what Enter does.
TEST(Keys, MenusAnswerSpaceEnterAndTheArrows) {
  auto s = play("menukeys", "40 key down space\n100 quit\n");
  ASSERT_EQ(s.ofType("startGame").size(), 1u);
  EXPECT_EQ(s.ofType("startGame")[0]["frame"], 40);
  std::filesystem::remove_all(s.dir);

  auto dir = desk::scratch("shopkeys");
  std::filesystem::create_directories(dir / "docs");
  std::ofstream(dir / "docs" / "hits.data") << "600";
  std::ofstream(dir / "s.txt") << "40 key down down\n42 key down right\n44 key down return\n"  // heroes
                                  "70 key down right\n72 pad a\n"                             // buy hero 2
                                  "80 key down return\n"                                      // take it
                                  "120 quit\n";
  auto r = runGame("--headless --seed 3 --documents " + (dir / "docs").string() + " --script " +
                   (dir / "s.txt").string() + " --events " + (dir / "ev.jsonl").string() + " --dump 110:" +
                   (dir / "t.json").string());
  ASSERT_EQ(r.rc, 0) << r.out;
  auto tree = nlohmann::json::parse(std::ifstream(dir / "t.json"));
  EXPECT_EQ(tree["state"]["selectedHero"], 2);
  EXPECT_EQ(tree["state"]["hits"], 100);
  std::ifstream m(dir / "docs" / "m.data");
  std::string hero;
  m >> hero;
  EXPECT_EQ(hero, "2");
  std::filesystem::remove_all(dir);
}

// The overlay by keys: the music's volume steps down and is remembered in the app's own
// settings file; "Title" ends the run where it stands, saving its hits, and the title is back.
TEST(Pause, TheOverlaysButtonsSetTheSoundAndLeaveForTheTitle) {
  auto s = play("overlay", std::string(kPlay) + "100 key down escape\n130 key down down\n131 key down down\n"
                           "132 key down down\n133 key down return\n"  // Music: 100% to 50%
                           "140 key down up\n141 key down up\n142 key down return\n"  // Title
                           "300 quit\n");
  ASSERT_EQ(s.rc, 0) << s.out;
  auto sound = s.ofType("audioSettings");
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_EQ(sound[0]["music"], 0.5);
  std::ifstream prefs(s.dir / "docs" / "preferences.json");
  auto p = nlohmann::json::parse(prefs);
  EXPECT_EQ(p["sound"]["music"], 0.5);
  ASSERT_EQ(s.ofType("abandonRun").size(), 1u);
  bool hitsSaved = false, titleAgain = false;
  for (auto& e : s.events) {
    if (e["frame"].get<long>() < 142) continue;
    if (e["type"] == "write" && e["file"] == "hits.data") hitsSaved = true;
    if (e["type"] == "scene" && e["name"] == "level1" && e["phase"] == "create") titleAgain = true;
  }
  EXPECT_TRUE(hitsSaved);
  EXPECT_TRUE(titleAgain);
  auto pauses = s.ofType("pause");
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_EQ(pauses[1]["paused"], false);
  std::filesystem::remove_all(s.dir);
}

namespace {
// A whole session by keys alone, or by a pad alone: both shops (a purchase in each, one taken,
// one left with Esc/B), a run, the continue offer taken, its house ad closed once its X shows,
// the second defeat's interstitial closed the same way, and replay from the score screen.
std::string menuAndRunScript(bool pad) {
  std::map<std::string, std::string> button = {{"right", "dpright"}, {"left", "dpleft"}, {"up", "dpup"},
                                               {"down", "dpdown"},   {"return", "a"},     {"space", "a"},
                                               {"escape", "b"}};
  std::string s;
  auto k = [&](long f, const std::string& key) {
    if (pad)
      s += std::to_string(f) + " pad " + button[key] + "\n";
    else
      s += std::to_string(f) + " key down " + key + "\n" + std::to_string(f + 1) + " key up " + key + "\n";
  };
  k(30, "right"), k(34, "right"), k(38, "return");  // the arenas
  for (long f = 70; f < 90; f += 5) k(f, "right");  // to arena 5
  k(95, "return"), k(100, "return");                // buy it, take it
  k(140, "down"), k(144, "left"), k(148, "return");  // the heroes
  k(180, "right"), k(185, "return"), k(190, "escape");  // buy hero 2, leave without taking it
  k(230, "up"), k(234, "left"), k(238, "return");       // play
  const char* ways[] = {"up", "right", "down", "left"};
  for (long f = 260, i = 0; f < 560; f += 9, ++i) k(f, ways[i % 4]);
  k(660, "return");  // Yes to the continue offer
  k(700, "space");   // the ad's X is not there yet: nothing
  k(980, "return");  // now it is: the ad closes
  k(1700, "escape");  // the interstitial's X
  k(1760, "return");  // replay
  return s + "1800 quit\n";
}
}  // namespace

TEST(Keys, AKeyboardOrAPadAloneGetsThroughShopsARunItsAdsAndTheContinue) {
  std::vector<std::string> outcomes;
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "keys");
    Session s;
    s.dir = desk::scratch(pad ? "padonly" : "keysonly");
    std::filesystem::create_directories(s.dir / "docs");
    std::ofstream(s.dir / "docs" / "hits.data") << "1600";
    std::ofstream(s.dir / "s.txt") << menuAndRunScript(pad);
    auto r = runGame("--headless --seed 3 --ad-frames 1000 --documents " + (s.dir / "docs").string() + " --script " +
                     (s.dir / "s.txt").string() + " --events " + (s.dir / "ev.jsonl").string());
    ASSERT_EQ(r.rc, 0) << r.out;
    s.events = desk::readEvents(s.dir / "ev.jsonl");
    auto buys = s.ofType("buy");
    ASSERT_EQ(buys.size(), 2u);
    EXPECT_EQ(buys[0]["what"], "arena");
    EXPECT_EQ(buys[0]["index"], 5);
    EXPECT_EQ(buys[1]["what"], "hero");
    EXPECT_EQ(buys[1]["index"], 2);
    auto start = s.ofType("startGame");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0]["arena"], 5);  // taken
    EXPECT_EQ(start[0]["hero"], 1);   // left: the one worn before stays
    EXPECT_GE(s.ofType("knockout").size(), 1u);
    ASSERT_EQ(s.ofType("offerContinue").size(), 1u);
    std::vector<nlohmann::json> closed;
    for (auto& e : s.ofType("adEvent"))
      if (e["phase"] == "closed") closed.push_back(e);
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0]["adType"], "rewardedVideo");
    EXPECT_EQ(closed[0]["frame"], 980);  // by the key, not by --ad-frames
    EXPECT_EQ(closed[1]["adType"], "interstitial");
    EXPECT_EQ(closed[1]["frame"], 1700);
    auto watched = s.ofType("didWatchVideo");
    ASSERT_FALSE(watched.empty());
    EXPECT_EQ(watched[0]["answer"], "yes");
    EXPECT_EQ(s.ofType("resume").size(), 1u);
    EXPECT_EQ(s.ofType("scoreScreen").size(), 1u);
    bool replayed = false;
    for (auto& e : s.ofType("scene"))
      if (e.dump().find("levelLoad") != std::string::npos && e["frame"].get<long>() >= 1760) replayed = true;
    EXPECT_TRUE(replayed);
    outcomes.push_back(nlohmann::json(outcome(s, 0)).dump());
    std::filesystem::remove_all(s.dir);
  }
  EXPECT_EQ(outcomes[0], outcomes[1]) << "the pad did not do what the keys did";
}
