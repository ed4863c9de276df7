// Seed tickets on the real game: the board's first ticket comes while the title shows (the
// game scene is made before any answer can come), and the first run of the launch is played on
// it, sent, ranked, and replayed by the service to its score.
#include <ctime>

#include <gtest/gtest.h>

#include "BoardGame.h"
#include "FakeBoard.h"
#include "GameLaunch.h"
#include "engine/EventLog.h"
#include "game/Launch.h"
#include "game/services/OnlineGameServices.h"

namespace {

using fakeboard::Conn;
using fakeboard::FakeBoard;
using fakeboard::Request;
using nlohmann::json;
using namespace gametest;

constexpr uint64_t kTicket = 5150;

void ticketBoard(const Request& r, Conn& c) {
  if (r.method == "POST" && r.path == "/v1/players") c.reply(201, R"({"id":"p1","secret":"s1","name":"Player"})");
  else if (r.path.find("/seeds") != std::string::npos)
    c.reply(201, json{{"seed", kTicket}, {"expires", std::time(nullptr) + 3600}}.dump());
  else if (r.path.find("/scores") != std::string::npos)
    c.reply(201, R"({"accepted":true,"duplicate":false,"best":1,"rank":1,"newBest":true})");
  else c.reply(200, R"({"rank":1,"best":1,"players":1})");
}

}  // namespace

TEST(Tickets, TheFirstRunOfALaunchIsPlayedOnTheTicketThatCameWhileTheTitleShowed) {
  FakeBoard board(ticketBoard);
  const fs::path docs = freshDocuments("first-ticket");
  long score = -1;
  {
    boardgame::Launched game(board.url(), docs);
    ASSERT_TRUE(game.ok);
    auto* online = dynamic_cast<gameservices::OnlineGameServices*>(&gameservices::service());
    ASSERT_NE(online, nullptr);
    ASSERT_TRUE(boardgame::until([&] { return online->ticketReady(); }));
    ASSERT_TRUE(game::pressPlay(eng::clock().frame() + 1));
    ASSERT_TRUE(boardgame::until([] { return boardgame::last("startGame") != nullptr; }));
    boardgame::playToTheEnd(20);
    const json* end = boardgame::last("scoreScreen");
    ASSERT_NE(end, nullptr);
    score = (*end)["score"];
    EXPECT_EQ(boardgame::last("leaderboard", "unranked"), nullptr);
    EXPECT_TRUE(boardgame::until([&] { return board.count("POST", "/scores") == 1; }));
  }
  const json sent = boardgame::submittedRun(board);
  ASSERT_TRUE(sent.is_object());
  EXPECT_EQ(sent["run"]["seed"], kTicket);
  EXPECT_EQ(sent["score"], score);
  EXPECT_EQ(boardgame::replayed(sent["run"]), score);
  fs::remove_all(docs);
}
