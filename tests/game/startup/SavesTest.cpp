// Saves that survive: what a launch does with files it cannot write, read or trust.
#include <gtest/gtest.h>

#include "Launch.h"
#include "game/Profile.h"
#include "game/services/LocalGameServices.h"

namespace {

std::vector<nlohmann::json> ofType(const char* type) { return eng::events().ofType(type); }

}  // namespace

TEST(Saves, EveryWriteLogsItsOutcomeAndAFailedOneAnError) {
  fs::path docs = freshDocuments("writefail");
  fs::create_directories(docs / "m.data");  // a folder where the file should be: no write can succeed
  Launch l(docs);
  ASSERT_TRUE(l.ok);
  auto writes = l.writes();
  ASSERT_FALSE(writes.empty());
  bool sawFailure = false;
  for (auto& w : writes) {
    ASSERT_TRUE(w.contains("ok")) << w.dump();
    if (w["file"] == "m.data") {
      EXPECT_EQ(w["ok"], false);
      EXPECT_FALSE(w["error"].get<std::string>().empty());
      sawFailure = true;
    } else {
      EXPECT_EQ(w["ok"], true) << w.dump();
      EXPECT_FALSE(w.contains("error"));
    }
  }
  EXPECT_TRUE(sawFailure);
  auto errors = ofType("error");
  ASSERT_FALSE(errors.empty());
  for (auto& e : errors) {  // one for each read that tried to create the file
    EXPECT_EQ(e["file"], "m.data");
    EXPECT_EQ(e["what"], "write");
  }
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
