// The name prompt on the real game headless, against a fake board: opened from the panel,
// typed on the keyboard and on its own keys, a name the board would refuse stopped before it
// is sent, a taken one told apart, a free one kept; and offered once, at the first score that
// goes to the board.
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "BoardGame.h"
#include "FakeBoard.h"
#include "GameLaunch.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Input.h"
#include "engine/Stage.h"
#include "game/scenes/Level1.h"
#include "game/scenes/NamePrompt.h"
#include "game/services/OnlineGameServices.h"

namespace {

using fakeboard::Conn;
using fakeboard::FakeBoard;
using fakeboard::Request;
using nlohmann::json;
using namespace gametest;
using boardgame::tap;
using boardgame::until;

void answer(const Request& r, Conn& c) {
  if (r.method == "POST" && r.path == "/v1/players") c.reply(201, R"({"id":"p1","secret":"s1","name":"Player12345678"})");
  else if (r.path.find("/seeds") != std::string::npos) c.reply(201, json{{"seed", 77}, {"expires", std::time(nullptr) + 3600}}.dump());
  else if (r.method == "PUT" && r.path == "/v1/players/p1/name") {
    const auto name = json::parse(r.body, nullptr, false).value("name", "");
    if (name == "Taken") c.reply(409, R"({"error":"name_taken"})");
    else c.reply(200, json{{"name", name}}.dump());
  } else if (r.path.find("/scores") != std::string::npos) c.reply(201, R"({"accepted":true,"best":1,"rank":5})");
  else if (r.path.find("/top") != std::string::npos) c.reply(200, R"({"entries":[{"rank":1,"name":"Ana","score":9}]})");
  else c.reply(200, R"({"rank":null,"best":null,"players":1})");
}

void key(const std::string& k, bool up = true) {
  eng::input().key({true, k});
  if (up) eng::input().key({false, k});
  frames(1);
}
std::vector<std::string> promptEvents() {
  std::vector<std::string> out;
  for (auto& e : eng::events().ofType("namePrompt")) out.push_back(e["what"]);
  return out;
}
bool saw(const std::string& what) {
  auto all = promptEvents();
  return std::find(all.begin(), all.end(), what) != all.end();
}
gameservices::OnlineGameServices& provider() { return dynamic_cast<gameservices::OnlineGameServices&>(gameservices::service()); }

// The prompt's own key (row, column) at its centre, as the prompt lays them out.
void tapKey(size_t row, size_t col) {
  const double W = eng::contentWidth(), top = eng::contentHeight() / 2 - 170;
  const size_t cols = level1::NamePrompt::keys()[row].size();
  const double x = row < 4 ? W / 2 + (static_cast<double>(col) - 4.5) * 28.5 : W / 2 - 140 + 280.0 / cols * (col + 0.5);
  tap(x, top + 132 + static_cast<double>(row) * 31);
}

struct Game {
  fs::path docs;
  boardgame::Launched game;
  explicit Game(const std::string& url, const fs::path& d = {})
      : docs(d.empty() ? freshDocuments("name") : d), game(url, docs) {}
};

}  // namespace

TEST(NamePrompt, FromThePanelARefusedNameIsNotSentATakenOneIsToldApartAFreeOneKept) {
  FakeBoard board(answer);
  fs::path docs;
  {
    Game g(board.url());
    docs = g.docs;
    const double W = eng::contentWidth(), H = eng::contentHeight();
    tap(W / 2 - 70, H - 90);  // the leaderboard
    ASSERT_TRUE(until([] { return !eng::events().ofType("leaderboard").empty() && eng::events().ofType("leaderboard").back().value("what", "") == "world"; }));
    tap(W - 62, H / 2 + 225 - 40);  // Name
    ASSERT_TRUE(provider().prompting());
    // A leading space: the prompt says why and sends nothing.
    key("space");
    key("x");
    key("return");
    EXPECT_TRUE(saw("invalid"));
    EXPECT_EQ(board.count("PUT", "/name"), 0u);
    // "Taken", typed with Shift for its capital: the board has it for someone else.
    key("backspace");
    key("backspace");
    eng::input().key({true, "left_shift"});
    key("t");
    eng::input().key({false, "left_shift"});
    for (const char* k : {"a", "k", "e", "n"}) key(k);
    key("return");
    ASSERT_TRUE(until([] { return saw("nameTaken"); }));
    EXPECT_TRUE(provider().prompting()) << "a taken name leaves the prompt up for another";
    // "Kim" on the prompt's own keys (a capital, then small letters), sent with its OK.
    for (int i = 0; i < 5; ++i) key("backspace");
    tapKey(1, 0);  // K
    tapKey(0, 8);  // I
    tapKey(1, 2);  // M
    tapKey(4, 2);  // OK
    ASSERT_TRUE(until([] { return saw("named"); }));
    EXPECT_FALSE(provider().prompting());
    // The pad: open again from the panel (Y), X deletes, B leaves; nothing more is sent.
    const size_t puts = board.count("PUT", "/name");
    eng::input().pad({"y"});
    frames(1);
    ASSERT_TRUE(provider().prompting());
    eng::input().pad({"x"});
    eng::input().pad({"b"});
    frames(1);
    EXPECT_FALSE(provider().prompting());
    EXPECT_EQ(board.count("PUT", "/name"), puts);
  }
  std::vector<std::string> sent;
  for (auto& r : board.requests())
    if (r.method == "PUT") sent.push_back(json::parse(r.body)["name"]);
  EXPECT_EQ(sent, (std::vector<std::string>{"Taken", "Kim"}));
  EXPECT_EQ(json::parse(readText(docs / "leaderboardName.json")), (json{{"name", "Kim"}, {"asked", true}}));
  fs::remove_all(docs);
}

TEST(NamePrompt, TheFirstScoreSentToTheBoardOffersItOnce) {
  FakeBoard board(answer);
  const fs::path docs = freshDocuments("name-first");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Game g(board.url(), docs);
    const double W = eng::contentWidth(), H = eng::contentHeight();
    // Wait for the seed ticket, so the run is a ranked one.
    ASSERT_TRUE(until([] { return provider().ticketReady(); }));
    // A fresh scene takes the ticket; play, punch what comes for a while (longer the second
    // time, for a new best), then the next enemy ends the run.
    eng::scenes().gotoScene("levelLoad", {.params = {{"var", "level1"}}});
    frames(80);
    tap(W / 2 - 70, H - 160);
    boardgame::playToTheEnd(5 + 10 * run);
    ASSERT_FALSE(eng::events().ofType("scoreScreen").empty());
    ASSERT_TRUE(eng::events().ofType("scoreScreen").back().value("newBest", false));
    bool queued = false;
    for (auto& e : eng::events().ofType("leaderboard")) queued = queued || e.value("what", "") == "queued";
    EXPECT_TRUE(queued);
    EXPECT_EQ(provider().prompting(), run == 0) << "offered at the first score only";
    EXPECT_EQ(saw("open"), run == 0);
    if (run == 0) {
      key("escape");  // left without a name: the board's own stays
      EXPECT_FALSE(provider().prompting());
    }
  }
  EXPECT_EQ(json::parse(readText(docs / "leaderboardName.json")), (json{{"name", nullptr}, {"asked", true}}));
  fs::remove_all(docs);
}
