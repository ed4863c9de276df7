// Saves that survive: what the game does with profile files it cannot read, write or trust,
// on the real game headless.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

#include "Launch.h"
#include "engine/Display.h"
#include "engine/Files.h"
#include "engine/Scene.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/playerSelect.h"
#include "game/scenes/Level1.h"
#include "game/services/LocalGameServices.h"
#include "game/startup.h"

namespace {

using eng::TouchPhase;

std::vector<nlohmann::json> ofType(const char* type) { return eng::events().ofType(type); }

// Console lines that contain `part`.
size_t consoleLines(const std::string& part) {
  size_t n = 0;
  for (auto& c : ofType("console")) n += c["text"].get<std::string>().find(part) != std::string::npos;
  return n;
}

std::string flagsText(std::initializer_list<int> owned, int total = 56) {
  nlohmann::json a = nlohmann::json::array();
  for (int i = 1; i <= total; ++i) a.push_back(i == 1 || std::find(owned.begin(), owned.end(), i) != owned.end() ? 1 : 0);
  return a.dump();
}

// A player with some progress: every file there, so start-up itself writes nothing.
void writePlayer(const fs::path& docs, const std::string& hits = "600") {
  writeText(docs / "boughtCharacters.json", flagsText({9}));
  writeText(docs / "boughtArenas.json", "[1,1,1,1,0,0,0,0,0,0,0]");
  writeText(docs / "controls.json", R"({"swipe":1})");
  writeText(docs / "defSet.json", R"({"adCounter":1,"appID":0})");
  writeText(docs / "highScore1.data", "2");
  writeText(docs / "hits.data", hits);
  writeText(docs / "m.data", "9");
  writeText(docs / "selectedArena.data", "1");
}

// The game with its scene, as a launch starts it: no rewarded video, so a lost run goes
// straight to the score screen.
struct Game {
  fs::path docs;
  bool ok = false;
  double W = 0, H = 0;
  explicit Game(fs::path documents) : docs(std::move(documents)) {
    eng::Options o;
    o.headless = true;
    o.documents = docs.string();
    o.resources = BRAWLORIX_TEST_RESOURCES;
    o.seed = 1;
    ok = game::launch(o, {.services = {.rewardedLoaded = false}});
    if (!ok) return;
    W = eng::contentWidth();
    H = eng::contentHeight();
  }
  ~Game() {
    eng::files::setWriteFault({});
    game::shutdown();
  }
  long frame() const { return eng::clock().frame(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) eng::app().frame();
  }
  void tap(double x, double y) {
    eng::app().queueTouch(frame() + 1, TouchPhase::Began, x, y);
    eng::app().queueTouch(frame() + 2, TouchPhase::Ended, x, y);
    frames(3);
  }
  // The hero screen, the next hero, buy; then Ok.
  void buyNextHero() {
    tap(W / 2, H - 90);
    frames(15);
    tap(W / 2 + 100, H / 2);  // next, on the opened screen
    tap(W / 2, H - 100);      // buy
    tap(W / 2, H - 100);      // Ok
    frames(15);
  }
  // Play, punch at all four sides for a while, then stand until the score screen.
  void playARun() {
    frames(45);  // the title menu slides in
    tap(W / 2 - 70, H - 160);
    const double ends[4][2] = {{0, -84}, {80, 0}, {0, 86}, {-80, 0}};
    long start = frame() + 50;
    for (int i = 0; i < 80; ++i) {
      long f = start + 10 * i;
      auto& e = ends[i % 4];
      eng::app().queueTouch(f, TouchPhase::Began, W / 2, H / 2);
      eng::app().queueTouch(f + 3, TouchPhase::Moved, W / 2 + e[0] / 2, H / 2 + e[1] / 2);
      eng::app().queueTouch(f + 6, TouchPhase::Ended, W / 2 + e[0], H / 2 + e[1]);
    }
    for (int f = 0; f < 3000 && ofType("scoreScreen").empty(); ++f) frames(1);
    ASSERT_FALSE(ofType("scoreScreen").empty());
  }
  std::string text(const std::string& f) const { return readText(docs / f); }
};

}  // namespace

TEST(Saves, AFailedSaveOfProgressTellsThePlayerOnceAndTheGameGoesOn) {
  fs::path docs = freshDocuments("savefail");
  writePlayer(docs);
  Game g(docs);
  ASSERT_TRUE(g.ok);
  g.frames(45);
  eng::events().clear();
  // From here on the disk is full.
  eng::files::setWriteFault([](eng::files::WriteStage s) { return s == eng::files::WriteStage::Write; });
  g.buyNextHero();
  g.playARun();
  g.frames(30);

  auto writes = ofType("write");
  ASSERT_GE(writes.size(), 4u);  // the purchase, the hits and the best score at least
  for (auto& w : writes) {
    EXPECT_EQ(w["ok"], false) << w.dump();
    EXPECT_NE(w["error"].get<std::string>().find("No space left"), std::string::npos) << w.dump();
  }
  size_t failedWrites = 0;  // the leaderboard's own save fails too, without a write event
  for (auto& e : ofType("error")) failedWrites += e["what"] == "write" && e["file"] != "leaderboard.json";
  EXPECT_EQ(failedWrites, writes.size());
  EXPECT_EQ(consoleLines("could not save"), 1u);  // told once, not at every save
  EXPECT_EQ(ofType("alert").size(), 0u);          // headless: the console says it
  EXPECT_GT(ofType("scoreScreen")[0]["score"].get<long>(), 2);  // a new best that could not be kept
  EXPECT_EQ(eng::scenes().currentName(), "level1");
  // The files hold what they held.
  EXPECT_EQ(g.text("hits.data"), "600");
  EXPECT_EQ(g.text("highScore1.data"), "2");
  EXPECT_EQ(g.text("boughtCharacters.json"), flagsText({9}));
}

TEST(Saves, AFileThatCannotBeReadIsNeverWrittenAndThePlayerIsToldOnce) {
  fs::path docs = freshDocuments("unreadable");
  writePlayer(docs);
  // Folders where files should be: there, but no read gets through.
  for (const char* f : {"hits.data", "boughtCharacters.json"}) {
    fs::remove(docs / f);
    fs::create_directories(docs / f / "kept");
  }
  Game g(docs);
  ASSERT_TRUE(g.ok);
  g.playARun();
  g.buyNextHero();  // nothing to pay with: the balance is unknown
  for (auto& w : ofType("write")) {
    EXPECT_NE(w["file"], "hits.data");
    EXPECT_NE(w["file"], "boughtCharacters.json");
  }
  auto errors = ofType("error");
  ASSERT_EQ(errors.size(), 2u);
  for (auto& e : errors) EXPECT_EQ(e["what"], "read");
  EXPECT_EQ(consoleLines("could not be read"), 1u);
  for (const char* f : {"hits.data", "boughtCharacters.json"}) EXPECT_TRUE(fs::is_directory(docs / f / "kept")) << f;
  // The rest of the profile works as ever.
  EXPECT_NE(g.text("highScore1.data"), "2");
}

// The case as players meet it: files without read permission in a writable folder, for a user
// who is not root (root reads anything, so the test runs the game as nobody when it is root).
TEST(Saves, AProfileWithoutReadPermissionSurvivesALaunch) {
  fs::path docs = freshDocuments("chmod");
  writePlayer(docs, "98508");
  fs::permissions(docs, fs::perms::all);
  fs::permissions(docs.parent_path(), fs::perms::others_exec, fs::perm_options::add);
  for (const char* f : {"hits.data", "highScore1.data", "boughtCharacters.json", "boughtArenas.json", "m.data"})
    fs::permissions(docs / f, fs::perms::none);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(BRAWLORIX_EXE, BRAWLORIX_EXE, "--headless", "--frames", "200", "--documents", docs.c_str(), "--resources",
          BRAWLORIX_TEST_RESOURCES, "--seed", "1", static_cast<char*>(nullptr));
    _exit(91);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  for (const char* f : {"hits.data", "highScore1.data", "boughtCharacters.json", "boughtArenas.json", "m.data"})
    fs::permissions(docs / f, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readText(docs / "hits.data"), "98508");
  EXPECT_EQ(readText(docs / "highScore1.data"), "2");
  EXPECT_EQ(readText(docs / "boughtCharacters.json"), flagsText({9}));
  EXPECT_EQ(readText(docs / "m.data"), "9");
}

TEST(Saves, ValuesNestedWithoutEndAreTreatedAsBrokenFiles) {
  fs::path docs = freshDocuments("deep");
  writePlayer(docs);
  const std::string deep = std::string(150000, '[') + std::string(150000, ']');
  writeText(docs / "controls.json", R"({"swipe":0,"x":)" + deep + "}");
  writeText(docs / "defSet.json", R"({"adCounter":2,"x":)" + deep + "}");
  writeText(docs / "boughtArenas.json", std::string(40, '[') + std::string(40, ']'));  // small, but deep
  Launch l(docs);
  ASSERT_TRUE(l.ok);
  l.frames(5);
  EXPECT_EQ(l.json("controls.json"), (nlohmann::json{{"swipe", 1}}));
  EXPECT_EQ(l.json("defSet.json"), (nlohmann::json{{"adCounter", 3}, {"appID", 0}}));
  EXPECT_EQ(l.json("boughtArenas.json").size(), 11u);
  EXPECT_EQ(consoleLines("nested deeper") + consoleLines("larger than"), 3u);
  EXPECT_EQ(l.text("hits.data"), "600");  // nothing else lost
}

// A purchase cut short leaves its record; the next start-up completes it, whichever of its two
// files got saved, and drops a record that no longer matches the balance.
TEST(Saves, StartUpCompletesAPurchaseACrashCutShort) {
  struct Case {
    const char* name;
    std::string hits, heroes, record;
    std::string hitsAfter, heroesAfter;
  };
  const std::string hero2 = R"({"file":"boughtCharacters.json","index":2,"hitsBefore":600,"hitsAfter":100})";
  const Case cases[] = {
      {"nothing saved yet", "600", flagsText({9}), hero2, "100", flagsText({2, 9})},
      {"the flag saved", "600", flagsText({2, 9}), hero2, "100", flagsText({2, 9})},
      {"both saved", "100", flagsText({2, 9}), hero2, "100", flagsText({2, 9})},
      {"a stale record", "750", flagsText({9}), hero2, "750", flagsText({9})},
      {"a broken record", "600", flagsText({9}), R"({"file":"../x","index":2})", "600", flagsText({9})},
      {"an arena", "1600", flagsText({9}),
       R"({"file":"boughtArenas.json","index":6,"hitsBefore":1600,"hitsAfter":600})", "600", flagsText({9})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path docs = freshDocuments("purchase");
    writePlayer(docs, c.hits);
    writeText(docs / "boughtCharacters.json", c.heroes);
    writeText(docs / "purchase.json", c.record);
    Launch l(docs);
    ASSERT_TRUE(l.ok);
    EXPECT_FALSE(fs::exists(docs / "purchase.json"));
    EXPECT_EQ(l.text("hits.data"), c.hitsAfter);
    EXPECT_EQ(l.text("boughtCharacters.json"), c.heroesAfter);
    if (std::string(c.name) == "an arena") {
      EXPECT_EQ(l.json("boughtArenas.json")[5], 1);
    }
  }
}

// Numbers at the edge of their type read as their nearest valid value and never overflow.
TEST(Saves, HugeNumbersInTheProfileSaturateInsteadOfOverflowing) {
  struct Case {
    const char* file;
    std::string text;
    const char* checked;
    std::string expected;
  };
  const Case cases[] = {
      {"hits.data", std::to_string(LONG_MAX), "hits.data", "999999999999"},
      {"hits.data", "99999999999999999999999", "hits.data", "999999999999"},
      {"defSet.json", R"({"adCounter":9223372036854775807,"appID":0})", "defSet.json", R"({"adCounter":1,"appID":0})"},
      {"defSet.json", R"({"adCounter":1e300,"appID":0})", "defSet.json", R"({"adCounter":1,"appID":0})"},
      {"defSet.json", R"({"adCounter":-1e300,"appID":0})", "defSet.json", R"({"adCounter":-999999998,"appID":0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fs::path docs = freshDocuments("huge");
    writePlayer(docs);
    writeText(docs / c.file, c.text);
    Game g(docs);
    ASSERT_TRUE(g.ok);
    g.playARun();
    EXPECT_EQ(g.text(c.checked), c.expected);
  }
}

TEST(Saves, AHeroThatIsNotOwnedIsNeverWorn) {
  fs::path docs = freshDocuments("notowned");
  writePlayer(docs);
  writeText(docs / "m.data", "30");  // owned: 1 and 9
  Game g(docs);
  ASSERT_TRUE(g.ok);
  g.frames(3);
  for (auto* actor : {startup::figures().hero.front.get(), startup::figures().hero.back.get(), startup::figures().hero.side.get(),
                      startup::figures().hero.player.get()})
    EXPECT_EQ(actor->skinName(), heroSettings::skin(1, 1));
  EXPECT_EQ(eng::app().dumpTree()["state"]["selectedHero"], 1);
  EXPECT_EQ(g.text("m.data"), "30");  // read as hero 1, not rewritten
}

TEST(Saves, JsonOfTheWrongShapeIsReportedLikeInvalidJson) {
  fs::path docs = freshDocuments("shape");
  writeText(docs / "controls.json", R"({"tap":1})");
  writeText(docs / "boughtArenas.json", R"("eleven")");
  Launch l(docs);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(consoleLines("controls.json"), 1u);
  EXPECT_EQ(consoleLines("boughtArenas.json"), 1u);
  EXPECT_EQ(l.json("controls.json"), (nlohmann::json{{"swipe", 1}}));
}

TEST(Saves, StartUpRemovesTheTemporariesOfWritesACrashCutShort) {
  fs::path docs = freshDocuments("stale");
  writeText(docs / "hits.data", "1500");
  writeText(docs / ".hits.data.a1B2c3", "15");
  writeText(docs / ".boughtCharacters.json.Zz09yY", "[1,0");
  writeText(docs / "notes.txt", "the player's own");
  Launch l(docs);
  ASSERT_TRUE(l.ok);
  EXPECT_FALSE(fs::exists(docs / ".hits.data.a1B2c3"));
  EXPECT_FALSE(fs::exists(docs / ".boughtCharacters.json.Zz09yY"));
  EXPECT_TRUE(fs::exists(docs / "notes.txt"));
  EXPECT_EQ(l.text("hits.data"), "1500");
}

// The local leaderboard: a file it cannot read is never replaced; entries of the wrong type
// and values nested without end are dropped, never fatal.
TEST(Saves, TheLeaderboardDropsBadEntriesAndNeverReplacesAnUnreadableFile) {
  fs::path docs = freshDocuments("board");
  Launch l(docs);
  ASSERT_TRUE(l.ok);
  gameservices::LocalGameServices board({.headless = true});
  struct Case {
    std::string stored;
    nlohmann::json scores;  // what the board gives
  };
  const std::string deep = std::string(150000, '[') + std::string(150000, ']');
  const Case cases[] = {
      {R"([{"score":5,"date":5}])", nlohmann::json::array()},
      {R"([{"score":5,"date":"2026-01-02"},{"score":"9"},7,{"score":9.5},{"score":8}])",
       R"([{"score":8,"date":""},{"score":5,"date":"2026-01-02"}])"_json},
      {R"({"score":5})", nlohmann::json::array()},
      {R"([{"score":1,"date":"a","x":)" + deep + "}]", nlohmann::json::array()},
  };
  for (const Case& c : cases) {
    writeText(docs / "leaderboard.json", c.stored);
    EXPECT_EQ(board.scores(), c.scores) << c.stored.substr(0, 60);
    board.submitScore("b", 12);  // a new best score after reading it
    auto after = l.json("leaderboard.json");
    ASSERT_TRUE(after.is_array());
    EXPECT_EQ(after[0]["score"], 12);
    EXPECT_EQ(after.size(), c.scores.size() + 1);
  }
  // A folder where the board should be: the score is not added, and nothing is replaced.
  fs::remove(docs / "leaderboard.json");
  fs::create_directories(docs / "leaderboard.json" / "inside");
  eng::events().clear();
  board.submitScore("b", 30);
  EXPECT_TRUE(fs::is_directory(docs / "leaderboard.json" / "inside"));
  ASSERT_EQ(ofType("error").size(), 1u);
  EXPECT_EQ(ofType("error")[0]["what"], "read");
}

// One copy a documents folder: while another holds the folder, a second launch stops at once
// with one clear line and writes nothing; once it is gone, the game starts.
TEST(Saves, ASecondCopyOnTheSameFolderIsToldAndChangesNothing) {
  fs::path docs = freshDocuments("twocopies");
  writePlayer(docs, "700");
  int fd = open((docs / ".brawlorix.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);  // another copy, as far as the game can tell
  const std::string cmd = std::string(BRAWLORIX_EXE) + " --headless --frames 60 --seed 1 --documents " + docs.string() +
                          " --resources " + BRAWLORIX_TEST_RESOURCES + " 2>&1";
  auto launch = [&](std::string& out) {
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    int status = p ? pclose(p) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const auto before = fs::last_write_time(docs / "hits.data");
  std::string out;
  EXPECT_EQ(launch(out), 1);
  EXPECT_NE(out.find("another copy of Brawlorix is playing with the saved game in"), std::string::npos) << out;
  EXPECT_EQ(fs::last_write_time(docs / "hits.data"), before);
  close(fd);
  std::string again;
  EXPECT_EQ(launch(again), 0) << again;
  fs::remove_all(docs);
}
