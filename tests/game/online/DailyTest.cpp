// The daily challenge on the real game headless, its board a fake one on loopback: two players
// on two documents folders, with different heroes, press Daily and meet the very same enemies
// at the very same frames; the board gets their runs on the day's board, and the service's
// replay plays each to its score. Another day's seed makes another run. Without the board the
// daily says why and the normal run plays.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "BoardGame.h"
#include "FakeBoard.h"
#include "GameLaunch.h"
#include "Replay.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Files.h"
#include "engine/Input.h"
#include "engine/Stage.h"
#include "game/Profile.h"
#include "game/scenes/Level1.h"
#include "game/services/OnlineGameServices.h"
#include "online/Daily.h"
#include "online/Proof.h"
#include "online/RunCheck.h"
#include "game/startup.h"

namespace {

using fakeboard::Conn;
using fakeboard::FakeBoard;
using fakeboard::Request;
using nlohmann::json;
using namespace gametest;
using boardgame::tap;
using boardgame::until;
using boardgame::replayed;
using boardgame::submittedRun;

constexpr const char* kDay = "2027-01-02";
constexpr const char* kNextDay = "2027-01-03";
constexpr uint64_t kSeed = 913377, kNextSeed = 20455;

// A board that knows one day; it ranks every daily score first.
FakeBoard::Handler dailyBoard(std::string day, uint64_t seed) {
  return [day, seed](const Request& r, Conn& c) {
    if (r.method == "GET" && r.path == "/v1/daily")
      c.reply(200, json{{"day", day}, {"board", "daily-" + day}, {"seed", seed}, {"ends", std::time(nullptr) + 3600}}.dump());
    else if (r.method == "POST" && r.path == "/v1/players")
      c.reply(201, R"({"id":"p1","secret":"s1","name":"Player"})");
    else if (r.path.find("/seeds") != std::string::npos)
      c.reply(201, json{{"seed", 4242}, {"expires", std::time(nullptr) + 3600}}.dump());
    else if (r.path.find("/scores") != std::string::npos) {
      auto body = json::parse(r.body, nullptr, false);
      const long score = body.is_object() ? body.value("score", 0L) : 0;
      c.reply(201, json{{"accepted", true}, {"duplicate", false}, {"best", score}, {"rank", 1}, {"newBest", true}}.dump());
    } else
      c.reply(404, R"({"error":"not_found"})");
  };
}

struct Spawn {
  long frame;  // from the run's start
  std::string dir;
  int place, hero;
  bool operator==(const Spawn&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Spawn& s) {
  return o << "{" << s.frame << " " << s.dir << s.place << " hero " << s.hero << "}";
}

struct Session {
  json started;                // the startGame event
  std::vector<Spawn> spawns;
  long score = -1;             // at the score screen
  json submitted;              // the body the board got
  json note;                   // the daily's "unavailable" event, when there was one
  std::vector<json> dailyRanks;
};

const json* lastOf(const char* type) { return boardgame::last(type); }

// One player: a launch on its own documents with that hero, Daily pressed on the title (or,
// without the daily, the normal run the note offers), the run played by a simple player who
// swipes at whatever comes near, to the score screen.
enum class Via { Touch, Keys, Pad };

Session play(const std::string& boardUrl, int hero, bool expectDaily, Via via = Via::Touch) {
  Session s;
  const fs::path docs = freshDocuments("daily");
  auto game = std::make_unique<boardgame::Launched>(boardUrl, docs);
  EXPECT_TRUE(game->ok);
  if (hero != 1) profile::buyHero(hero, profile::hits());
  profile::saveSelectedHero(hero);
  const double W = eng::contentWidth(), H = eng::contentHeight();
  // Daily: tapped, or reached from play by Up and pressed (Enter, or the pad's A).
  auto press = [&](const char* key, const char* pad) {
    if (via == Via::Keys) eng::input().key({true, key}), eng::input().key({false, key});
    else eng::input().pad({pad});
    frames(1);
  };
  if (via == Via::Touch) tap(W / 2, H - 230);
  else press("up", "dpup"), press("return", "a");
  if (!expectDaily) {
    EXPECT_TRUE(until([] { return level1::Level1::live() && level1::Level1::live()->dailyOffer() && lastOf("daily") &&
                                  (*lastOf("daily"))["what"] == "unavailable"; }));
    if (const json* n = lastOf("daily")) s.note = *n;
    if (via == Via::Touch) tap(W / 2, H / 2 - 14);  // the note's Play: the normal run
    else press("return", "a");
  }
  EXPECT_TRUE(until([] { return lastOf("startGame") != nullptr; }));
  const json* start = lastOf("startGame");
  if (!start) return s;
  s.started = *start;
  const long from = (*start)["frame"].get<long>();
  boardgame::playToTheEnd(30);  // then the next enemy ends the run
  for (auto& e : eng::events().ofType("spawn"))
    s.spawns.push_back({e["frame"].get<long>() - from, e["dir"], e["i"], e.value("hero", 0)});
  if (const json* end = lastOf("scoreScreen")) s.score = (*end)["score"];
  if (!boardUrl.empty() && expectDaily) {
    EXPECT_TRUE(until([] { return !eng::events().ofType("dailyRank").empty(); }));
    s.dailyRanks = eng::events().ofType("dailyRank");
  }
  game.reset();
  fs::remove_all(docs);
  return s;
}

}  // namespace

TEST(Daily, TwoPlayersWithDifferentHeroesMeetTheSameEnemiesAndTheirRunsReplay) {
  const auto pool = online::dailyPool(kSeed);
  Session first, second;
  json firstRun, secondRun;
  {
    FakeBoard board(dailyBoard(kDay, kSeed));
    first = play(board.url(), 1, true);
    firstRun = submittedRun(board);
  }
  ASSERT_GE(first.spawns.size(), 8u) << "the run is too short to tell";
  // The second player wears the hero of the first enemy that walked in: an enemy in the
  // player's own skin still comes.
  const int hero = first.spawns.front().hero != 1 ? first.spawns.front().hero : first.spawns[1].hero;
  ASSERT_NE(hero, 1);
  {
    FakeBoard board(dailyBoard(kDay, kSeed));
    second = play(board.url(), hero, true);
    secondRun = submittedRun(board);
  }
  EXPECT_EQ(first.started.value("daily", ""), kDay);
  EXPECT_EQ(second.started.value("hero", 0), hero);
  EXPECT_EQ(first.spawns, second.spawns);
  EXPECT_EQ(first.score, second.score);
  for (const Spawn& s : first.spawns) {
    const Dir side = *dir::fromName(s.dir);
    EXPECT_EQ(s.hero, pool[static_cast<size_t>(online::poolSlot(side, s.place))]) << s;
  }
  // Both runs went to the day's board, as dailies of that day and seed, and the board's rank
  // shows on the score screen.
  for (const json* run : {&firstRun, &secondRun}) {
    ASSERT_TRUE(run->is_object());
    EXPECT_EQ((*run)["run"]["daily"], kDay);
    EXPECT_EQ((*run)["run"]["seed"], kSeed);
    EXPECT_EQ((*run)["run"]["pool"], json(pool));
  }
  EXPECT_EQ(firstRun["run"]["hero"], 1);
  EXPECT_EQ(secondRun["run"]["hero"], hero);
  ASSERT_EQ(first.dailyRanks.size(), 1u);
  EXPECT_EQ(first.dailyRanks[0]["rank"], 1);
  // The service's replay plays each record to the score the game showed.
  EXPECT_EQ(replayed(firstRun["run"]), first.score);
  EXPECT_EQ(replayed(secondRun["run"]), second.score);
}

TEST(Daily, AnotherDaysSeedIsAnotherRun) {
  EXPECT_NE(online::dailyPool(kSeed), online::dailyPool(kNextSeed));
  EXPECT_EQ(online::dailyPool(kSeed), online::dailyPool(kSeed));
  Session today, tomorrow;
  {
    FakeBoard board(dailyBoard(kDay, kSeed));
    today = play(board.url(), 3, true);
  }
  json run;
  {
    FakeBoard board(dailyBoard(kNextDay, kNextSeed));
    tomorrow = play(board.url(), 3, true);
    run = submittedRun(board);
  }
  EXPECT_EQ(tomorrow.started.value("daily", ""), kNextDay);
  ASSERT_TRUE(run.is_object());
  EXPECT_EQ(run["run"]["daily"], kNextDay);
  EXPECT_EQ(run["run"]["seed"], kNextSeed);
  EXPECT_NE(today.spawns, tomorrow.spawns);
}

TEST(Daily, WithoutTheBoardItSaysWhyAndTheNormalRunPlays) {
  struct Case {
    const char* name;
    bool boardDown;  // a board address where nothing answers; otherwise no board at all
    Via via;
  } cases[] = {{"no board", false, Via::Touch}, {"board down", true, Via::Touch}, {"by keys", false, Via::Keys},
               {"by pad", true, Via::Pad}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url;
    if (c.boardDown) {
      FakeBoard gone([](const Request&, Conn&) {});
      url = gone.url();  // closed again when it goes
    }
    Session s = play(url, 2, false, c.via);
    EXPECT_EQ(s.note.value("text", ""), "The daily needs the online board");
    EXPECT_EQ(s.note.value("offer", ""), "normal run");
    ASSERT_TRUE(s.started.is_object());
    EXPECT_FALSE(s.started.contains("daily"));
    ASSERT_FALSE(s.spawns.empty());
    for (const Spawn& sp : s.spawns) EXPECT_EQ(sp.hero, 0) << "an ordinary run's spawns are as they were";
    EXPECT_GE(s.score, 0);
  }
  unsetenv("BRAWLORIX_LEADERBOARD_URL");
}

// A daily leaves the launch's own enemies as they were: after it, the title's next run meets
// the heroes (and the skins) the launch drew, its record says so, and it is an ordinary run.
TEST(Daily, AfterADailyTheLaunchsOwnEnemiesComeBack) {
  FakeBoard board(dailyBoard(kDay, kSeed));
  const fs::path docs = freshDocuments("daily-after");
  {
    boardgame::Launched game(board.url(), docs);
    const auto own = online::poolRows();
    auto skins = [] {
      std::vector<std::string> out;
      for (Dir side : dir::kAll)
        for (int i = 1; i <= 5; ++i) out.push_back(startup::figures().enemies.enemyAt(side, i)->skinName());
      return out;
    };
    const auto ownSkins = skins();
    const double W = eng::contentWidth(), H = eng::contentHeight();
    tap(W / 2, H - 230);  // Daily
    ASSERT_TRUE(until([] { return lastOf("startGame") != nullptr; }));
    EXPECT_EQ(online::poolRows(), online::dailyPool(kSeed));
    EXPECT_NE(skins(), ownSkins);
    boardgame::playToTheEnd(5);
    ASSERT_TRUE(lastOf("scoreScreen"));
    // The first score sent to the board offers the name prompt: left as it is, then replay.
    eng::input().key({true, "escape"});
    eng::input().key({false, "escape"});
    frames(400);  // (an interstitial of the run's end closes itself)
    if (auto* scene = level1::Level1::live(); scene && scene->endOfRun().ui.replayBtn) {
      const auto b = scene->endOfRun().ui.replayBtn->contentBounds();
      tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }
    eng::events().clear();
    ASSERT_TRUE(until([] {
      auto* s = level1::Level1::live();
      return s && !s->daily() && !s->run().runStarted && !s->run().daily;
    }));
    frames(60);
    EXPECT_EQ(online::poolRows(), own);
    EXPECT_EQ(skins(), ownSkins);
    tap(W / 2 - 70, H - 160);  // play: an ordinary run
    ASSERT_TRUE(until([] { return lastOf("startGame") != nullptr; }));
    EXPECT_FALSE(lastOf("startGame")->contains("daily"));
    frames(300);
    for (auto& e : eng::events().ofType("spawn")) EXPECT_FALSE(e.contains("hero"));
  }
  fs::remove_all(docs);
}
