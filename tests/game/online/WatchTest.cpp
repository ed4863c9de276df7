// Watching a board's run on the real game headless: a run played and sent by one player is
// fetched by another from the panel's top ten and watched to its end; the overlay's final
// score is the board's, and the watcher's files are byte for byte what they were. A board
// score the record does not reach, or a record of another build, says "recorded on another
// version".
#include <cstdlib>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "BoardGame.h"
#include "FakeBoard.h"
#include "GameLaunch.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Input.h"
#include "engine/Stage.h"
#include "game/Profile.h"
#include "game/scenes/Demo.h"
#include "game/scenes/Level1.h"
#include "game/services/LocalGameServices.h"
#include "game/services/OnlineGameServices.h"

namespace {

using fakeboard::Conn;
using fakeboard::FakeBoard;
using fakeboard::Request;
using nlohmann::json;
using namespace gametest;
using boardgame::Launched;
using boardgame::last;
using boardgame::tap;
using boardgame::until;

std::map<std::string, std::string> filesOf(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& f : fs::recursive_directory_iterator(dir))
    if (f.is_regular_file()) out[f.path().lexically_relative(dir).string()] = readText(f.path());
  return out;
}

// The board's end of a session: registration, no seed tickets, scores taken and kept.
struct Board {
  json runAnswer;  // GET /v1/runs/ab12
  std::mutex m;
  json submitted;
  void operator()(const Request& r, Conn& c) {
    if (r.method == "POST" && r.path == "/v1/players") return (void)c.reply(201, R"({"id":"p1","secret":"s1","name":"P1"})");
    if (r.path.find("/seeds") != std::string::npos) return (void)c.reply(404, R"({"error":"not_found"})");
    if (r.method == "POST" && r.path.find("/scores") != std::string::npos) {
      std::lock_guard<std::mutex> l(m);
      submitted = json::parse(r.body, nullptr, false);
      return (void)c.reply(201, R"({"accepted":true,"best":1,"rank":1})");
    }
    if (r.path == "/v1/daily")
      return (void)c.reply(200, json{{"day", "2027-01-02"}, {"board", "daily-2027-01-02"}, {"seed", 5}, {"ends", std::time(nullptr) + 600}}.dump());
    if (r.path.find("/top") != std::string::npos)
      return (void)c.reply(200, R"({"entries":[{"rank":1,"name":"Ana","score":9,"run":"ab12"}]})");
    if (r.path == "/v1/runs/ab12") {
      std::lock_guard<std::mutex> l(m);
      return (void)c.reply(200, runAnswer.dump());
    }
    c.reply(200, R"({"rank":null,"best":null,"players":1})");
  }
};

// A run played to its end by a player who punches what comes for 20 seconds; the board's copy.
json playAndSend(const fs::path& docs) {
  Board b;
  FakeBoard board([&b](const Request& r, Conn& c) { b(r, c); });
  {
    Launched g(board.url(), docs);
    const double W = eng::contentWidth(), H = eng::contentHeight();
    tap(W / 2 - 70, H - 160);  // play
    boardgame::playToTheEnd(20);
    EXPECT_TRUE(until([&] {
      std::lock_guard<std::mutex> l(b.m);
      return b.submitted.is_object();
    }));
  }
  std::lock_guard<std::mutex> l(b.m);
  return b.submitted;
}

struct Watched {
  bool started = false;
  json end;                  // the watch's "end" event
  std::string overlayScore;  // the overlay's score line at the end
  std::string panelNote;     // what the panel said instead
  bool offered = false, kept = false;
  bool backOnTitle = false;
  size_t scoresSent = 0;
  bool filesUnchanged = false;
};

// Another player watches the board's run: from the panel's top ten to the end and back.
Watched watch(const json& runAnswer) {
  Watched w;
  Board b;
  b.runAnswer = runAnswer;
  FakeBoard board([&b](const Request& r, Conn& c) { b(r, c); });
  const fs::path docs = freshDocuments("watcher");
  {
    Launched g(board.url(), docs);
    // The watcher's own profile: a best and some hits, and the board's identity.
    profile::saveBestScore(31);
    profile::saveHits(640);
    if (!until([&] { return fs::exists(docs / "leaderboardPlayer.json"); })) return w;
    frames(5);
    const auto before = filesOf(docs);
    const double W = eng::contentWidth(), H = eng::contentHeight();
    tap(W / 2 - 70, H - 90);  // the leaderboard
    if (!until([] { return last("leaderboard", "world") != nullptr; })) return w;
    tap(W / 2, H / 2 - 225 + 110);  // the first entry
    until([] { return last("watch", "start") || last("leaderboard", "watchRefused"); });
    w.started = last("watch", "start") != nullptr;
    if (!w.started) {
      if (const json* n = last("leaderboard", "note")) w.panelNote = (*n)["text"];
      w.filesUnchanged = filesOf(docs) == before;
      return w;
    }
    // A touch of the watcher's own offers to leave; "Watch" goes on watching.
    frames(200);
    tap(W / 2, H / 2 + 120);
    w.offered = last("watch", "offerLeave") != nullptr;
    tap(W / 2 + 58, H / 2 + 16);  // Watch
    level1::Level1* scene = level1::Level1::live();
    w.kept = scene && scene->watching() && !scene->watching()->offering();
    // x4, then to the end.
    tap(40 + 2 * 52, H - 22);
    EXPECT_EQ(eng::app().speed(), 4);
    for (long f = 0; f < 60 * 300 && !last("watch", "end"); ++f) frames(1);
    if (const json* e = last("watch", "end")) w.end = *e;
    if ((scene = level1::Level1::live()) && scene->watching()) w.overlayScore = scene->watching()->scoreShown();
    EXPECT_EQ(eng::app().speed(), 1);
    tap(W / 2, H / 2);  // leaves
    w.backOnTitle = until([] {
      auto* s = level1::Level1::live();
      return s && !s->watching() && !s->run().runStarted && s->run().bestScore == 31;
    });
    frames(30);
    w.scoresSent = board.count("POST", "/scores");
    w.filesUnchanged = filesOf(docs) == before;
    EXPECT_EQ(profile::hits(), 640);
  }
  fs::remove_all(docs);
  return w;
}

}  // namespace

TEST(Watch, ABoardRunIsWatchedToItsScoreAndLeavesTheWatchersFilesAlone) {
  const fs::path docs = freshDocuments("watched");
  const json sent = playAndSend(docs);
  fs::remove_all(docs);
  ASSERT_TRUE(sent.is_object());
  const long score = sent["score"];
  ASSERT_GT(score, 0);
  struct Case {
    const char* name;
    std::function<void(json&)> change;  // the board's answer, changed
    bool shown, matches;
  } cases[] = {
      {"as recorded", [](json&) {}, true, true},
      {"a score the record does not reach", [](json& a) { a["score"] = a["score"].get<long>() + 3; }, true, false},
      {"another build", [](json& a) { a["run"]["build"] = "elsewhere-1"; }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json answer = {{"run", sent["run"]}, {"name", "Ana"}, {"score", score}, {"board", "best"}};
    c.change(answer);
    const Watched w = watch(answer);
    EXPECT_EQ(w.started, c.shown);
    EXPECT_TRUE(w.filesUnchanged) << "the watcher's files are as they were";
    if (!c.shown) {
      EXPECT_EQ(w.panelNote, "recorded on another version");
      continue;
    }
    EXPECT_TRUE(w.offered);
    EXPECT_TRUE(w.kept);
    ASSERT_TRUE(w.end.is_object());
    EXPECT_EQ(w.end["score"], score);
    EXPECT_EQ(w.end["matches"], c.matches);
    EXPECT_EQ(w.overlayScore, std::to_string(score));
    EXPECT_TRUE(w.backOnTitle);
    EXPECT_EQ(w.scoresSent, 0u) << "watching sends nothing";
  }
}

// The title left alone: today's best run plays instead of the bot, and a key brings the title
// back; without the board the bot plays as before.
TEST(Watch, TheTitlesAttractModePlaysTodaysBestRunAndAKeyEndsIt) {
  const fs::path docs = freshDocuments("attract-source");
  const json sent = playAndSend(docs);
  fs::remove_all(docs);
  ASSERT_TRUE(sent.is_object());
  const long saved = level1::Demo::idleFrames;
  level1::Demo::idleFrames = 120;
  for (bool board : {true, false}) {
    SCOPED_TRACE(board ? "with the board" : "without");
    Board b;
    b.runAnswer = {{"run", sent["run"]}, {"name", "Ana"}, {"score", sent["score"]}, {"board", "daily-2027-01-02"}};
    FakeBoard fake([&b](const Request& r, Conn& c) { b(r, c); });
    const fs::path d = freshDocuments("attract");
    {
      Launched g(board ? fake.url() : std::string("http://127.0.0.1:1"), d);
      if (!board) gameservices::setService(std::make_unique<gameservices::LocalGameServices>(gameservices::LocalOptions{.headless = true}));
      ASSERT_TRUE(until([] { return last("watch", "start") || last("demo"); }));
      EXPECT_EQ(last("watch", "start") != nullptr, board);
      EXPECT_EQ(last("demo") != nullptr, !board);
      if (board) {
        frames(200);
        eng::input().key({true, "space"});
        eng::input().key({false, "space"});
        EXPECT_TRUE(until([] {
          auto* s = level1::Level1::live();
          return s && !s->watching() && !s->run().runStarted;
        }));
        EXPECT_EQ(fake.count("POST", "/scores"), 0u);
      }
    }
    fs::remove_all(d);
  }
  level1::Demo::idleFrames = saved;
}
