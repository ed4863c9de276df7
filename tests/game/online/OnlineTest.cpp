// The online board's client survives anything its files or the board can hold: malformed
// outboxes and identities, answers of the wrong shape, size or speed, a board that fails.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <ctime>
#include <deque>
#include <thread>

#include <gtest/gtest.h>

#include "../startup/Launch.h"
#include "FakeBoard.h"
#include "engine/EventLog.h"
#include "engine/Random.h"
#include "game/services/OnlineGameServices.h"
#include "online/Run.h"

namespace {

using fakeboard::Conn;
using fakeboard::FakeBoard;
using fakeboard::Request;
using gameservices::OnlineGameServices;
using nlohmann::json;

json validRun() {
  online::RunRecord r;
  r.build = online::buildId();
  r.seed = 5;
  r.pool.fill(2);
  r.input = "1 touch began 10 10\n";
  return online::toJson(r);
}
json entry(const std::string& id, long score) {
  return {{"id", id}, {"board", "best"}, {"score", score}, {"run", validRun()}, {"attempts", 0}};
}
const std::string kIdentity = R"({"id":"p1","secret":"abc123"})";

std::vector<json> boardEvents(const std::string& what = "") {
  std::vector<json> out;
  for (auto& e : eng::events().ofType("leaderboard"))
    if (what.empty() || e.value("what", "") == what) out.push_back(e);
  return out;
}
long rssKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}
// The file's inode: an atomic rewrite (a new file renamed over it) changes it.
ino_t inodeOf(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}
size_t consoleWith(const std::string& part) {
  size_t n = 0;
  for (auto& c : eng::events().ofType("console")) n += c["text"].get<std::string>().find(part) != std::string::npos;
  return n;
}

// The real game without its scene, with the online provider on the given board.
struct Online {
  Launch game;
  OnlineGameServices* online = nullptr;
  explicit Online(const fs::path& docs, const std::string& url, double deadline = 10, double firstRetry = 2,
                  decltype(gameservices::OnlineOptions::transport) transport = {})
      : game(docs) {
    gameservices::OnlineOptions o{.url = url, .board = "best", .local = {.headless = true}};
    o.limits.deadlineSeconds = deadline;
    o.firstRetrySeconds = firstRetry;
    o.transport = std::move(transport);
    auto s = std::make_unique<OnlineGameServices>(o);
    online = s.get();
    gameservices::setService(std::move(s));
  }
  // Frames, with real time passing, until `done` or `seconds` went by.
  bool until(const std::function<bool()>& done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      game.frames(1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void stop() { gameservices::setService(nullptr); }
};

std::string ticket(long seed) {
  return json{{"seed", seed}, {"expires", static_cast<long>(std::time(nullptr)) + 86400}}.dump();
}

void acceptScores(const Request& r, Conn& c) {
  if (r.method == "POST" && r.path == "/v1/players") c.reply(201, R"({"id":"p9","secret":"s9","name":"Player"})");
  else if (r.path.find("/seeds") != std::string::npos) c.reply(201, ticket(777));
  else if (r.path.find("/scores") != std::string::npos) c.reply(201, R"({"accepted":true})");
  else if (r.path.find("/top") != std::string::npos) c.reply(200, R"({"entries":[{"rank":1,"name":"Zoé","score":40,"you":true}]})");
  else c.reply(200, R"({"rank":1,"best":40,"players":1})");
}

// A transport that cannot block, as the browser's: each exchange goes out on a helper thread
// and its answer comes back on the frame thread, a frame or more later.
class LaterTransport : public gameservices::HttpTransport {
 public:
  LaterTransport(const std::string& origin, const gameservices::TransportLimits& limits)
      : inner_(gameservices::nativeTransport(origin, limits)), frameThread_(std::this_thread::get_id()) {
    sub_ = eng::frames.subscribe([this](const eng::FrameEvent&) { answer(); }, eng::Scope::app());
  }
  ~LaterTransport() override {
    cancel();
    for (auto& t : helpers_) t.join();
    sub_.cancel();
  }
  gameservices::HttpAnswer exchange(const gameservices::HttpRequest&) override {
    ++blocked;
    return {};
  }
  bool answersLater() const override { return true; }
  void start(const gameservices::HttpRequest& r, std::function<void(gameservices::HttpAnswer)> done) override {
    ++started;
    if (std::this_thread::get_id() != frameThread_) ++offFrameThread;
    helpers_.emplace_back([this, r, done = std::move(done)] {
      auto a = inner_->exchange(r);
      std::lock_guard<std::mutex> g(m_);
      ready_.push_back([done, a] { done(a); });
    });
  }
  void cancel() override {
    cancelled_ = true;
    inner_->cancel();
  }
  std::atomic<int> started{0}, blocked{0}, offFrameThread{0}, answeredOffFrameThread{0};

 private:
  void answer() {
    std::deque<std::function<void()>> todo;
    {
      std::lock_guard<std::mutex> g(m_);
      todo.swap(ready_);
    }
    for (auto& fn : todo)
      if (!cancelled_) fn();
  }
  std::unique_ptr<gameservices::HttpTransport> inner_;
  std::thread::id frameThread_;
  eng::Subscription sub_;
  std::mutex m_;
  std::deque<std::function<void()>> ready_;
  std::vector<std::thread> helpers_;
  bool cancelled_ = false;
};

}  // namespace

// In the browser nothing may block: with a transport that answers later the whole conversation
// runs between frames on the frame thread (registration, ticket, score, the world's board), a
// huge answer is no answer, and a failing board is given the same growing rest.
TEST(OnlineBrowser, ATransportThatAnswersLaterHoldsTheWholeConversationBetweenFrames) {
  LaterTransport* made = nullptr;
  auto later = [&](const std::string& origin, const gameservices::TransportLimits& limits) {
    auto t = std::make_unique<LaterTransport>(origin, limits);
    if (!made) made = t.get();  // the board's transport (the watched runs' comes second)
    return std::unique_ptr<gameservices::HttpTransport>(std::move(t));
  };
  auto docs = freshDocuments("later");
  {
    FakeBoard board(acceptScores);
    Online o(docs, board.url(), 10, 2, later);
    ASSERT_TRUE(o.until([&] { return o.online->ticketReady(); }, 10));
    EXPECT_EQ(json::parse(readText(docs / "leaderboardPlayer.json"))["id"], "p9");
    auto seed = o.online->takeRunSeed();
    ASSERT_EQ(seed, std::optional<uint64_t>(777));
    eng::seedWith(*seed);
    o.online->runStarted();
    o.online->submitScore("best", 12);
    ASSERT_TRUE(o.until([&] { return !boardEvents("acknowledged").empty(); }, 10));
    EXPECT_EQ(o.online->pending(), 0u);
    EXPECT_EQ(json::parse(readText(docs / "leaderboardOutbox.json")), json::array());
    o.online->showLeaderboards();
    ASSERT_TRUE(o.until([&] { return !boardEvents("world").empty(); }, 10));
    EXPECT_EQ(boardEvents("world")[0]["rank"], 1);
    EXPECT_EQ(board.count("POST", "/v1/players$"), 1u);
    EXPECT_GE(made->started.load(), 5);  // register, ticket, score, next ticket, top, standing
    EXPECT_EQ(made->blocked.load(), 0);
    EXPECT_EQ(made->offFrameThread.load(), 0);
    o.stop();
  }
  {
    FakeBoard huge([](const Request&, Conn& c) { c.reply(200, R"({"entries":[],"pad":")" + std::string(1 << 20, 'x') + R"("})"); });
    eng::events().clear();
    Online o(docs, huge.url(), 3, 2, later);
    o.online->showLeaderboards();
    ASSERT_TRUE(o.until([] { return !boardEvents("offline").empty(); }, 10));
    EXPECT_TRUE(boardEvents("world").empty());
    o.stop();
  }
  {
    FakeBoard failing([](const Request&, Conn& c) { c.reply(503, R"({"error":"unavailable"})"); });
    writeText(docs / "leaderboardOutbox.json", json::array({entry("q1", 20)}).dump());
    Online o(docs, failing.url(), 10, /*firstRetry=*/0.5, later);
    o.until([] { return false; }, 4);  // 0.5 + 1 + 2: three or four tries at most
    EXPECT_EQ(o.online->pending(), 1u);
    o.stop();
    EXPECT_GE(failing.requests().size(), 2u);
    EXPECT_LE(failing.requests().size(), 5u);
  }
  EXPECT_EQ(json::parse(readText(docs / "leaderboardPlayer.json"))["id"], "p9");
  fs::remove_all(docs);
}

// Entries of the wrong shape are dropped and the others sent; the game keeps running.
TEST(OnlineOutbox, EntriesOfTheWrongShapeAreDroppedTheOthersSent) {
  FakeBoard board(acceptScores);
  auto docs = freshDocuments("outbox");
  json e = entry("good1", 30), numericBoard = entry("x2", 3), stringScore = entry("x3", 3), noScore = entry("x4", 3),
       badRun = entry("x5", 3);
  numericBoard["board"] = 7;
  stringScore["score"] = "lots";
  noScore.erase("score");
  badRun["run"]["hero"] = "one";
  json outbox = json::array({1, "x", json::array(), nullptr, {{"due", "soon"}}, numericBoard, stringScore, noScore,
                             badRun, e, entry("hdr\r\nX: y", 3), entry("big", static_cast<long>(1) << 60)});
  writeText(docs / "leaderboardOutbox.json", outbox.dump());
  writeText(docs / "leaderboardPlayer.json", kIdentity);
  {
    Online o(docs, board.url());
    EXPECT_TRUE(o.online->online());
    EXPECT_EQ(o.online->pending(), 1u);
    EXPECT_EQ(consoleWith("are not scores; dropped"), 1u);
    EXPECT_TRUE(o.until([&] { return !boardEvents("acknowledged").empty(); }, 10));
    o.stop();
  }
  EXPECT_EQ(board.count("POST", "/v1/boards/best/scores"), 1u);
  EXPECT_EQ(board.count("POST", "/v1/players$"), 0u);
  EXPECT_EQ(json::parse(readText(docs / "leaderboardOutbox.json")), json::array());
  EXPECT_EQ(readText(docs / "leaderboardPlayer.json"), kIdentity);
  fs::remove_all(docs);
}

// A board that queues its replays answers 202 with an entry: the score stays in the outbox
// (saved with its entry, so a quit does not lose it) until the entry's verdict comes, and is
// never sent twice meanwhile; an entry the board no longer knows is sent again.
TEST(OnlineOutbox, AQueuedScoreWaitsForItsVerdict) {
  struct Case {
    const char* name;
    int statusAnswer;  // what the entry's status first answers after two "pending"
    size_t posts;      // submissions sent in all
  } cases[] = {{"verdict", 201, 1}, {"entry forgotten", 404, 2}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> asked{0};
    std::atomic<bool> sawPendingSaved{false};
    auto docs = freshDocuments("queued");
    FakeBoard board([&](const Request& r, Conn& conn) {
      if (r.method == "POST" && r.path.find("/scores") != std::string::npos) {
        conn.reply(asked > 0 ? 201 : 202, asked > 0 ? R"({"accepted":true,"best":30,"rank":1})" : R"({"pending":41})");
      } else if (r.method == "GET" && r.path == "/v1/submissions/41") {
        EXPECT_NE(r.head.find("X-Brawlorix-Signature"), std::string::npos);
        const int n = ++asked;
        if (readText(docs / "leaderboardOutbox.json").find("\"pending\":41") != std::string::npos) sawPendingSaved = true;
        if (n <= 2) conn.reply(200, R"({"state":"pending"})");
        else if (c.statusAnswer == 201) conn.reply(201, R"({"accepted":true,"best":30,"rank":1})");
        else conn.reply(404, R"({"error":"unknown_submission"})");
      } else {
        acceptScores(r, conn);
      }
    });
    writeText(docs / "leaderboardPlayer.json", kIdentity);
    writeText(docs / "leaderboardOutbox.json", json::array({entry("w1", 30)}).dump());
    {
      Online o(docs, board.url());
      EXPECT_TRUE(o.until([&] { return !boardEvents("pending").empty(); }, 10));
      EXPECT_EQ(o.online->pending(), 1u);
      EXPECT_TRUE(o.until([&] { return !boardEvents("acknowledged").empty(); }, 15));
      EXPECT_EQ(o.online->pending(), 0u);
      o.stop();
    }
    EXPECT_TRUE(sawPendingSaved);
    EXPECT_EQ(asked.load(), 3);
    EXPECT_EQ(board.count("POST", "/v1/boards/best/scores"), c.posts);
    EXPECT_EQ(json::parse(readText(docs / "leaderboardOutbox.json")), json::array());
    fs::remove_all(docs);
  }
}

// An identity or outbox that cannot be read or trusted is never replaced: the board stays off
// for the launch, one line says why, and nothing goes out.
TEST(OnlineOutbox, AnUnreadableOrDamagedIdentityOrOutboxLeavesTheBoardOff) {
  struct Case {
    const char* name;
    std::string identity, outbox;  // "DIR": a folder in the file's place
    const char* says;
  } cases[] = {
      {"damaged identity", "{\"id\":7}", json::array({entry("a", 5)}).dump(), "leaderboardPlayer.json is damaged"},
      {"identity not JSON", "\xff\xfe", "", "leaderboardPlayer.json is damaged"},
      {"identity a folder", "DIR", json::array({entry("a", 5)}).dump(), "leaderboardPlayer.json cannot be read"},
      {"outbox not JSON", kIdentity, "[{\"id\":", "leaderboardOutbox.json is damaged"},
      {"outbox not a list", kIdentity, "{\"id\":1}", "leaderboardOutbox.json is damaged"},
      {"outbox a folder", kIdentity, "DIR", "leaderboardOutbox.json cannot be read"},
      {"identity of 3 GB", "HUGE", json::array({entry("a", 5)}).dump(), "leaderboardPlayer.json is damaged"},
      {"outbox of 3 GB", kIdentity, "HUGE", "leaderboardOutbox.json is damaged"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board(acceptScores);
    auto docs = freshDocuments("offfiles");
    auto put = [&](const char* file, const std::string& text) {
      if (text == "DIR") fs::create_directories(docs / file);
      else if (text == "HUGE") {  // sparse: read whole, it would take 3 GB
        writeText(docs / file, "[");
        fs::resize_file(docs / file, 3ull << 30);
      } else if (!text.empty()) writeText(docs / file, text);
    };
    put("leaderboardPlayer.json", c.identity);
    put("leaderboardOutbox.json", c.outbox);
    const long rss0 = rssKb();
    {
      Online o(docs, board.url());
      EXPECT_LT(rssKb() - rss0, 64 * 1024) << "a file was read whole";
      EXPECT_FALSE(o.online->online());
      EXPECT_EQ(consoleWith(c.says), 1u);
      EXPECT_EQ(consoleWith("off for this launch"), 1u);
      o.game.frames(30);
      o.stop();
    }
    EXPECT_EQ(board.connections(), 0);
    for (auto [file, text] : {std::pair{"leaderboardPlayer.json", c.identity}, {"leaderboardOutbox.json", c.outbox}}) {
      if (text == "HUGE") EXPECT_EQ(fs::file_size(docs / file), 3ull << 30) << file;
      else if (text != "DIR" && !text.empty()) EXPECT_EQ(readText(docs / file), text) << file;
    }
    fs::remove_all(docs);
  }
}

// Every answer is checked before use: the wrong types, out-of-range numbers, names past 24
// characters, huge or never-ending bodies and answers that never finish read as "offline".
TEST(OnlineBoard, AnyBadAnswerReadsOffline) {
  const std::string trickle = "TRICKLE", endless = "ENDLESS";
  struct Case {
    const char* name;
    std::string top;
    const char* expect;
  } cases[] = {
      {"good", R"({"entries":[{"rank":1,"name":"Zoé","score":40,"you":true}]})", "world"},
      {"wrong types", R"({"entries":[{"rank":"one","name":7,"score":"lots","you":"yes"}]})", "offline"},
      {"rank 1e300", R"({"entries":[{"rank":1e300,"name":"a","score":1}]})", "offline"},
      {"score 1e300", R"({"entries":[{"rank":1,"name":"a","score":1e300}]})", "offline"},
      {"huge integer", R"({"entries":[{"rank":99999999999999999999,"name":"a","score":1}]})", "offline"},
      {"long name", R"({"entries":[{"rank":1,"name":")" + std::string(10000, 'n') + R"(","score":1}]})", "offline"},
      {"not an object", "[1,2]", "offline"},
      {"entries not a list", R"({"entries":{}})", "offline"},
      {"deep", std::string(5000, '[') + std::string(5000, ']'), "offline"},
      {"10 MB", R"({"entries":[],"pad":")" + std::string(10 << 20, 'x') + "\"}", "offline"},
      {"endless chunks", endless, "offline"},
      {"a byte a second", trickle, "offline"},
      {"redirect", "REDIRECT", "offline"},
      {"failing", "FAIL", "offline"},
  };
  auto docs = freshDocuments("answers");
  writeText(docs / "leaderboardPlayer.json", kIdentity);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board([&](const Request& r, Conn& conn) {
      if (r.path.find("/seeds") != std::string::npos) {
        conn.reply(404, R"({"error":"not_found"})");
      } else if (r.path.find("/top") == std::string::npos) {
        conn.reply(200, R"({"rank":3,"best":12,"players":9})");
      } else if (c.top == endless) {
        conn.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        while (!conn.stopping() && conn.send("1000\r\n" + std::string(4096, 'x') + "\r\n")) {
        }
      } else if (c.top == trickle) {
        std::string all = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"entries\":[]}      ";
        for (char ch : all)
          if (!conn.send(std::string(1, ch)) || !conn.wait(1)) break;
      } else if (c.top == "REDIRECT") {
        conn.reply(302, "", "Location: http://127.0.0.1:9/\r\n");
      } else if (c.top == "FAIL") {
        conn.reply(503, R"({"error":"unavailable"})");
      } else {
        conn.reply(200, c.top);
      }
    });
    eng::events().clear();
    Online o(docs, board.url(), /*deadline=*/3);
    o.online->showLeaderboards();
    EXPECT_TRUE(o.until([] { return !boardEvents("world").empty() || !boardEvents("offline").empty(); }, 15));
    EXPECT_EQ(boardEvents(c.expect).size(), 1u);
    o.stop();
  }
  fs::remove_all(docs);
}

// A board that fails in any way is given a rest that grows: registrations, 409s and 401s
// alike. The identity is never dropped for a 401.
TEST(OnlineBoard, EveryFailureBacksOffAndTheIdentityStays) {
  struct Case {
    const char* name;
    bool identity;
    int status;
    const char* error;
  } cases[] = {
      {"registration 503", false, 503, "unavailable"},
      {"replayed request", true, 409, "replayed_request"},
      {"bad signature", true, 401, "bad_signature"},
      {"too many", true, 429, "too_many_requests"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board([&](const Request&, Conn& conn) {
      conn.reply(c.status, json{{"error", c.error}}.dump());
    });
    auto docs = freshDocuments("backoff");
    if (c.identity) writeText(docs / "leaderboardPlayer.json", kIdentity);
    writeText(docs / "leaderboardOutbox.json", json::array({entry("q1", 20), entry("q2", 10)}).dump());
    const std::string outboxBefore = readText(docs / "leaderboardOutbox.json");
    const ino_t inode = inodeOf(docs / "leaderboardOutbox.json");
    {
      Online o(docs, board.url(), 10, /*firstRetry=*/0.5);
      o.until([] { return false; }, 4);  // 0.5 + 1 + 2: three or four tries at most
      EXPECT_EQ(o.online->pending(), 2u);
      o.stop();
    }
    // A failed try changes nothing worth keeping: the outbox is not written again for it.
    EXPECT_EQ(inodeOf(docs / "leaderboardOutbox.json"), inode);
    EXPECT_EQ(readText(docs / "leaderboardOutbox.json"), outboxBefore);
    EXPECT_GE(board.requests().size(), 2u);
    EXPECT_LE(board.requests().size(), 5u);
    if (c.identity) {
      EXPECT_EQ(readText(docs / "leaderboardPlayer.json"), kIdentity);
      EXPECT_EQ(board.count("POST", "/v1/players$"), 0u);
    } else {
      EXPECT_FALSE(fs::exists(docs / "leaderboardPlayer.json"));
    }
    if (c.status == 401) EXPECT_EQ(consoleWith("does not accept this player's signature"), 1u);
    fs::remove_all(docs);
  }
}

// With no board listening at all, a queued score costs a handful of connection attempts: each
// try waits out the rest the last failure earned (the first retry, doubling, less a fifth for
// the jitter), so the n-th failure comes no sooner than the sum of the rests before it, however
// fast or slow the machine is. With an identity the file is left as it was; without one none
// is made.
TEST(OnlineBoard, ABoardThatIsDownIsTriedAFewTimes) {
  int port;
  {
    FakeBoard probe([](const Request&, Conn&) {});
    port = std::stoi(probe.url().substr(probe.url().rfind(':') + 1));
  }  // now nothing listens there
  for (bool identity : {false, true}) {
    SCOPED_TRACE(identity ? "a queued score to send" : "a player to register");
    auto docs = freshDocuments("down");
    if (identity) writeText(docs / "leaderboardPlayer.json", kIdentity);
    writeText(docs / "leaderboardOutbox.json", json::array({entry("q1", 20)}).dump());
    const double first = 0.2;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<double> seen;  // seconds from before the start to each failure's event
    {
      Online o(docs, "http://127.0.0.1:" + std::to_string(port), 10, first);
      const std::string what = identity ? "retry" : "registerFailed";
      o.until([&] {
        for (size_t n = boardEvents(what).size(); seen.size() < n;)
          seen.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        return seen.size() >= 5;
      }, 120);
      EXPECT_EQ(o.online->pending(), 1u);
      o.stop();
    }
    ASSERT_GE(seen.size(), 5u);
    for (size_t n = 1; n < seen.size(); ++n)
      EXPECT_GE(seen[n], 0.8 * first * (std::pow(2.0, static_cast<double>(n)) - 1)) << "failure " << n << " came too soon";
    if (identity)
      EXPECT_EQ(readText(docs / "leaderboardPlayer.json"), kIdentity);
    else
      EXPECT_FALSE(fs::exists(docs / "leaderboardPlayer.json"));
    fs::remove_all(docs);
  }
}

// The identity is written once: when it cannot be kept, no more players are registered.
TEST(OnlineBoard, AnIdentityThatCannotBeSavedRegistersOnce) {
  FakeBoard board(acceptScores);
  auto docs = freshDocuments("nosave");
  writeText(docs / "leaderboardOutbox.json", json::array({entry("q1", 20)}).dump());
  eng::files::setWriteFault([](eng::files::WriteStage s) { return s == eng::files::WriteStage::Rename; });
  {
    Online o(docs, board.url(), 10, 0.2);
    o.until([] { return false; }, 3);
    o.stop();
  }
  eng::files::setWriteFault(nullptr);
  EXPECT_EQ(board.count("POST", "/v1/players$"), 1u);
  EXPECT_EQ(board.count("POST", "/scores"), 0u);
  EXPECT_EQ(consoleWith("identity cannot be saved"), 1u);
  fs::remove_all(docs);
}

// Seed tickets: one kept ready while the board is on; a run seeded with it is sent, a run
// started without one is kept locally ("unranked"); a board that issues none ranks as before.
TEST(OnlineTickets, ARunOnATicketIsRankedARunWithoutOneIsNot) {
  auto docs = freshDocuments("tickets");
  writeText(docs / "leaderboardPlayer.json", kIdentity);
  {
    FakeBoard board(acceptScores);
    Online o(docs, board.url());
    ASSERT_TRUE(o.until([&] { return o.online->ticketReady(); }, 10));
    EXPECT_EQ(board.count("POST", "/v1/players/p1/seeds"), 1u);
    auto seed = o.online->takeRunSeed();  // as the game scene does when a run starts
    ASSERT_EQ(seed, std::optional<uint64_t>(777));
    eng::seedWith(*seed);
    o.online->runStarted();
    o.online->submitScore("best", 12);
    ASSERT_TRUE(o.until([&] { return !boardEvents("acknowledged").empty(); }, 10));
    auto sent = board.requests();
    auto post = std::find_if(sent.begin(), sent.end(), [](auto& r) { return r.path.find("/scores") != std::string::npos; });
    ASSERT_NE(post, sent.end());
    EXPECT_EQ(json::parse(post->body)["run"]["seed"], 777);
    // The next ticket comes; a run started without taking it is not sent.
    ASSERT_TRUE(o.until([&] { return o.online->ticketReady(); }, 10));
    eng::seedWith(5);
    o.online->runStarted();
    o.online->submitScore("best", 30);
    EXPECT_EQ(boardEvents("unranked").size(), 1u);
    o.until([] { return false; }, 0.5);
    EXPECT_EQ(board.count("POST", "/scores"), 1u);
    EXPECT_EQ(o.online->pending(), 0u);
    o.stop();
  }
  {
    FakeBoard old([](const Request& r, Conn& c) {
      if (r.path.find("/seeds") != std::string::npos) c.reply(404, R"({"error":"not_found"})");
      else acceptScores(r, c);
    });
    eng::events().clear();
    Online o(docs, old.url());
    ASSERT_TRUE(o.until([&] { return old.count("POST", "/seeds") == 1; }, 10));
    o.game.frames(5);
    EXPECT_EQ(o.online->takeRunSeed(), std::nullopt);
    o.online->runStarted();
    o.online->submitScore("best", 40);
    EXPECT_TRUE(o.until([&] { return !boardEvents("acknowledged").empty(); }, 10));
    EXPECT_TRUE(boardEvents("unranked").empty());
    o.until([] { return false; }, 0.5);
    EXPECT_EQ(old.count("POST", "/seeds"), 1u);  // asked once, not again and again
    o.stop();
  }
  fs::remove_all(docs);
}

// A name is checked as the board checks it before it goes; a taken one is told apart.
TEST(OnlineNames, ANameIsCheckedThenSentAndATakenOneIsToldApart) {
  struct Check {
    std::string name;
    bool ok;
  } checks[] = {{"Zoé", true},          {"Ana-Maria_2.0", true}, {"Пётр", true},   {"李小龍", true},
                {"a b", true},          {"0123456789abcdef", true}, {"", false},    {" lead", false},
                {"trail ", false},      {"0123456789abcdefg", false}, {"a\tb", false}, {"bad\xff", false},
                {"semi;colon", false},  {"emoji\xF0\x9F\x98\x80", false}, {"quote\"", false}};
  for (auto& c : checks) EXPECT_EQ(gameservices::nameProblem(c.name).empty(), c.ok) << c.name;

  auto docs = freshDocuments("names");
  writeText(docs / "leaderboardPlayer.json", kIdentity);
  FakeBoard board([](const Request& r, Conn& c) {
    if (r.method == "PUT" && r.path == "/v1/players/p1/name") {
      auto name = json::parse(r.body)["name"].get<std::string>();
      if (name == "Taken") c.reply(409, R"({"error":"name_taken"})");
      else c.reply(200, json{{"name", name}}.dump());
    } else {
      acceptScores(r, c);
    }
  });
  Online o(docs, board.url());
  EXPECT_FALSE(o.online->setName(" spaced"));
  ASSERT_TRUE(o.online->setName("Zoé"));
  ASSERT_TRUE(o.until([] { return !boardEvents("named").empty(); }, 10));
  EXPECT_EQ(boardEvents("named")[0]["name"], "Zoé");
  ASSERT_TRUE(o.online->setName("Taken"));
  ASSERT_TRUE(o.until([] { return !boardEvents("nameTaken").empty(); }, 10));
  EXPECT_EQ(board.count("PUT", "/name"), 2u);
  EXPECT_EQ(readText(docs / "leaderboardPlayer.json"), kIdentity);
  o.stop();
  fs::remove_all(docs);
}

// The outbox is bounded: with the board failing, the best ten scores wait and the file holds
// only them; a score worse than all ten is not queued.
TEST(OnlineOutbox, TheOutboxKeepsTheBestTen) {
  auto docs = freshDocuments("bounded");
  writeText(docs / "leaderboardPlayer.json", kIdentity);
  FakeBoard board([](const Request&, Conn& c) { c.reply(503, R"({"error":"unavailable"})"); });
  Online o(docs, board.url(), 10, 60);
  for (long score = 1; score <= 15; ++score) {
    o.online->runStarted();
    o.online->submitScore("best", score * 10);
  }
  o.online->runStarted();
  o.online->submitScore("best", 5);
  EXPECT_EQ(o.online->pending(), gameservices::kOutboxEntries);
  auto saved = json::parse(readText(docs / "leaderboardOutbox.json"));
  ASSERT_EQ(saved.size(), gameservices::kOutboxEntries);
  std::vector<long> scores;
  for (auto& e : saved) scores.push_back(e["score"]);
  std::sort(scores.begin(), scores.end());
  EXPECT_EQ(scores.front(), 60);
  EXPECT_EQ(scores.back(), 150);
  EXPECT_EQ(boardEvents("notQueued").size(), 1u);  // the 5 (10 to 50 were queued, then pushed out)
  o.stop();
  fs::remove_all(docs);
}

// A replay never acts online as the recorded player: with the board's URL set it makes no
// connection, and its hash is the recorded one whether the board is on or off.
TEST(OnlineReplay, AReplayNeverTalksToTheBoard) {
  FakeBoard board(acceptScores);
  auto dir = freshDocuments("replayonline");
  fs::create_directories(dir / "docs");
  writeText(dir / "docs" / "leaderboardPlayer.json", kIdentity);
  writeText(dir / "s.txt", "20 tap 110 409\n");
  auto run = [&](const std::string& args, bool online) {
    std::string cmd = std::string(online ? "BRAWLORIX_LEADERBOARD_URL=" + board.url() + " " : "") + BRAWLORIX_EXE +
                      " --resources " + BRAWLORIX_TEST_RESOURCES + " " + args + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    auto at = out.find("hash ");
    return at == std::string::npos ? out : out.substr(at + 5, 16);
  };
  const std::string recorded = run("--headless --frames 120 --documents " + (dir / "docs").string() + " --script " +
                                       (dir / "s.txt").string() + " --record " + (dir / "rec.txt").string(),
                                   false);
  ASSERT_EQ(recorded.size(), 16u) << recorded;
  EXPECT_EQ(run("--headless --replay " + (dir / "rec.txt").string(), true), recorded);
  EXPECT_EQ(run("--headless --replay " + (dir / "rec.txt").string(), false), recorded);
  EXPECT_EQ(board.connections(), 0);
  fs::remove_all(dir);
}
