// The service's own parts without a database or workers: names, run records, rate limits,
// signing, health within its time, and the submit flow over fake storage and replays.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "Health.h"
#include "Limits.h"
#include "Names.h"
#include "Signature.h"
#include "online/RunCheck.h"
#include "Submissions.h"
#include "online/Sign.h"

namespace {

using namespace board;
using namespace online;
using json = nlohmann::json;

TEST(Names, LettersOfAnyScriptDigitsAndAFewMarks) {
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"Player", true},           {"café", true},          {"Ünïcödé 7", true},     {"игрок_1", true},
      {"玩家", true},             {"a", true},             {"A.b-c_d 9", true},     {"sixteen chars ok", true},
      {"seventeen chars x", false}, {"ééééééééééééééééé", false}, {"éééééééééééééééé", true},
      {"", false},                {" lead", false},        {"trail ", false},       {"semi;colon", false},
      {"emoji\xF0\x9F\x98\x80", false}, {"bad\xC3", false}, {"\xC0\xAF", false},    {"\xED\xA0\x80", false},
      {"tab\there", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validName(c.name), c.ok) << c.name;
}

TEST(Names, KeysIgnoreCase) {
  EXPECT_EQ(nameKey("Café"), nameKey("cAFÉ"));
  EXPECT_EQ(nameKey("ИГРОК"), nameKey("игрок"));
  EXPECT_NE(nameKey("Cafe"), nameKey("Café"));
  EXPECT_FALSE(nameKey(" x").has_value());
  EXPECT_TRUE(validUtf8("plain ascii and é"));
  EXPECT_FALSE(validUtf8("\xFF"));
  EXPECT_FALSE(validUtf8("\xE2\x82"));  // cut short
}

json goodRun() {
  return {{"build", "test-build"}, {"seed", 1234}, {"screen", {1080, 1920}}, {"hero", 3}, {"swipe", true},
          {"pool", std::vector<int>(online::kPoolSize, 2)}, {"rewardedVideos", true}, {"adFrames", 0},
          {"input", "1 touch began 10 20\n2 touch ended 10 20\n"}};
}

TEST(RunRecords, DepthIsBoundedBeforeAnyParse) {
  EXPECT_EQ(jsonDepth("{}"), 1u);
  EXPECT_EQ(jsonDepth(R"({"a": [1, {"b": "[[[[["}]})"), 3u);
  EXPECT_EQ(jsonDepth(R"({"a": "\"[[[[", "b": [[]]})"), 3u);
  // 70,000 nested arrays in a valid submission: refused without recursing into it.
  std::string deep = std::string(70000, '[') + std::string(70000, ']');
  json sub = {{"id", "abcdefgh"}, {"score", 1}, {"run", goodRun()}};
  std::string text = sub.dump();
  text.insert(text.size() - 1, ", \"extra\": " + deep);
  BodyError e;
  EXPECT_FALSE(parseObject(text, 8, &e).has_value());
  EXPECT_EQ(e.code, "bad_request");
  EXPECT_TRUE(parseObject(sub.dump(), 8, &e).has_value());
  EXPECT_FALSE(parseObject("[1]", 8, &e).has_value());
  EXPECT_FALSE(parseObject("{nope", 8, &e).has_value());
  EXPECT_EQ(e.code, "malformed_json");
}

TEST(RunRecords, OnlyTheRecordsKeysTypesAndAScreenTheGameSupports) {
  std::string why;
  EXPECT_TRUE(checkRun(goodRun(), &why).has_value()) << why;
  auto with = [](const char* key, json value) {
    json j = goodRun();
    j[key] = std::move(value);
    return j;
  };
  const json bad[] = {
      with("extra", json::array()), with("padding", std::string(1000, ' ')), with("screen", {8192, 8192}),
      with("screen", {4096, 4096}), with("screen", {10, 1920}), with("seed", -1), with("seed", "1"),
      with("hero", 0), with("pool", {1, 2}), with("input", 5), with("build", ""), json::array(), json("run"),
  };
  for (const auto& j : bad) EXPECT_FALSE(checkRun(j, &why).has_value()) << j.dump().substr(0, 120);
  EXPECT_TRUE(checkRun(with("screen", {2160, 3840}), &why).has_value()) << why;
}

TEST(RunRecords, TheCanonicalFormIgnoresHowTheClientWroteIt) {
  std::string why;
  auto a = checkRun(goodRun(), &why);
  // The same record with its keys in another order and other spacing.
  auto b = checkRun(json::parse(R"({ "input": "1 touch began 10 20\n2 touch ended 10 20\n", "adFrames": 0,
      "rewardedVideos": true, "pool": [2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2], "swipe": true, "hero": 3,
      "screen": [ 1080 , 1920 ], "seed": 1234, "build": "test-build" })"), &why);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(canonicalRun(*a), canonicalRun(*b));
  EXPECT_EQ(runHash(canonicalRun(*a)), runHash(canonicalRun(*b)));
  auto c = *a;
  c.seed = 1235;
  EXPECT_NE(runHash(canonicalRun(*a)), runHash(canonicalRun(c)));
  EXPECT_EQ(runHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(checkRun(json::parse(canonicalRun(*a)), &why)->input, a->input);
}

TEST(RateLimits, BurstThenTheRate) {
  RateLimiter l(60, 3);  // one a second
  auto t = RateLimiter::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(l.allow("a", t));
  EXPECT_FALSE(l.allow("a", t));
  EXPECT_TRUE(l.allow("b", t));  // keys apart
  EXPECT_TRUE(l.allow("a", t + std::chrono::milliseconds(1100)));
  EXPECT_FALSE(l.allow("a", t + std::chrono::milliseconds(1200)));
}

TEST(RateLimits, ABoundedTableThatNeverForgivesAKeyInUse) {
  RateLimiter l(60, 1, 3);
  auto t = RateLimiter::Clock::now();
  for (const char* k : {"a", "b", "c"}) EXPECT_TRUE(l.allow(k, t));
  EXPECT_FALSE(l.allow("a", t));
  // Full of buckets still in use: a new key waits, and no old one is forgotten.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(l.allow("new" + std::to_string(i), t));
  EXPECT_FALSE(l.allow("a", t));
  EXPECT_EQ(l.keys(), 3u);
  // Once the least recently used has filled up again, it makes way.
  auto later = t + std::chrono::seconds(2);
  EXPECT_TRUE(l.allow("d", later));
  EXPECT_EQ(l.keys(), 3u);
}

TEST(RateLimits, AddressesCountByWhatOneSubscriberHolds) {
  EXPECT_EQ(addressKey("192.0.2.7"), "192.0.2.7");
  EXPECT_EQ(addressKey("::ffff:192.0.2.7"), "192.0.2.7");
  EXPECT_EQ(addressKey("2001:db8:1:2:aaaa::1"), addressKey("2001:db8:1:2:bbbb:cccc:dddd:eeee"));
  EXPECT_EQ(addressKey("[2001:db8:1:2::5]"), "2001:db8:1:2::/64");
  EXPECT_NE(addressKey("2001:db8:1:2::1"), addressKey("2001:db8:1:3::1"));
  EXPECT_EQ(addressKey("fe80::1%eth0"), addressKey("fe80::2"));
}

TEST(Signing, HmacAndConstantTimeCompare) {
  // RFC 4231, test case 2.
  EXPECT_EQ(online::hmacHex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(online::signingText("POST", "/v1/x", 12, "ab", "{}"), "POST\n/v1/x\n12\nab\n{}");
  EXPECT_TRUE(online::sameSecret("abc", "abc"));
  EXPECT_FALSE(online::sameSecret("abc", "abd"));
  EXPECT_FALSE(online::sameSecret("abc", "abcd"));
}

TEST(Signing, OneCanonicalFormOfThePath) {
  const struct {
    const char* raw;
    const char* canonical;
  } cases[] = {
      {"/v1/boards/brawlorix.best.scores/scores", "/v1/boards/brawlorix.best.scores/scores"},
      {"/v1/boards/caf%c3%a9/scores", "/v1/boards/caf%C3%A9/scores"},
      {"/v1/boards/caf%C3%A9/scores", "/v1/boards/caf%C3%A9/scores"},
      {"/v1/boards/%41%7e%2d/scores", "/v1/boards/A~-/scores"},
      {"/v1/boards/a%20b%2Fc/scores", "/v1/boards/a%20b%2Fc/scores"},
      {"/v1/boards/a b!/scores", "/v1/boards/a%20b%21/scores"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonicalPath(c.raw).value_or("?"), c.canonical) << c.raw;
  for (const char* broken : {"/v1/%", "/v1/%4", "/v1/%zz"}) EXPECT_FALSE(canonicalPath(broken)) << broken;

  const std::string key = std::string(64, 'a'), id = std::string(32, 'b');
  const int64_t now = 1800000000;
  auto headers = [&](const std::string& path, int64_t t) {
    SignedHeaders h{id, std::to_string(t), std::string(32, 'c'), ""};
    h.signature = online::hmacHex(playerSecret(key, id), online::signingText("POST", path, t, h.nonce, "{}"));
    return h;
  };
  // Signed as sent (uppercase escapes); received with the same escapes in lower case.
  EXPECT_EQ(checkSignature(key, headers("/v1/boards/caf%C3%A9/scores", now), "POST", "/v1/boards/caf%c3%a9/scores",
                           "{}", now, 300),
            SignatureCheck::Good);
  EXPECT_EQ(checkSignature(key, headers("/v1/boards/x/scores", now), "POST", "/v1/boards/y/scores", "{}", now, 300),
            SignatureCheck::Bad);
  EXPECT_EQ(checkSignature(key, headers("/v1/boards/x/scores", now), "POST", "/v1/boards/x/scores", "{ }", now, 300),
            SignatureCheck::Bad);
  EXPECT_EQ(checkSignature(key, headers("/v1/x", now - 301), "POST", "/v1/x", "{}", now, 300), SignatureCheck::Stale);
  auto h = headers("/v1/x", now);
  h.time = "-" + h.time;
  EXPECT_EQ(checkSignature(key, h, "POST", "/v1/x", "{}", now, 300), SignatureCheck::Bad);
}

TEST(Health, AFrozenDatabaseIsReportedWithoutWaitingForIt) {
  std::promise<void> thaw;
  std::shared_future<void> thawed = thaw.get_future().share();
  Health h({[thawed] {
              thawed.wait();  // the database does not answer until the test lets it
              DbHealth d;
              d.reachable = d.writable = true;
              return d;
            },
            [] { return 2; }, 2},
           {"."}, 0, std::chrono::milliseconds(200));
  HealthReport r = h.check();  // returns while the probe is still held
  EXPECT_FALSE(r.database);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.workers);
  r = h.check();  // one probe at a time: still the first
  EXPECT_FALSE(r.database);
  thaw.set_value();
  for (int i = 0; i < 50 && !r.database; ++i) r = h.check();
  EXPECT_TRUE(r.ok());
}

TEST(Health, DiskHeadroomAndWorkers) {
  auto fine = [] {
    DbHealth d;
    d.reachable = d.writable = true;
    return d;
  };
  Health full({fine, [] { return 1; }, 1}, {"."}, ~uint64_t{0});
  HealthReport r = full.check();
  EXPECT_TRUE(r.database);
  EXPECT_FALSE(r.disk);
  EXPECT_FALSE(r.ok());
  Health noWorkers({fine, [] { return 0; }, 4}, {"."}, 0);
  EXPECT_FALSE(noWorkers.check().workers);
  Health readOnly({[] {
                     DbHealth d;
                     d.reachable = true;
                     d.why = "could not extend file: No space left on device";
                     return d;
                   },
                   [] { return 1; }, 1},
                  {"."}, 0);
  EXPECT_FALSE(readOnly.check().database);
}

// Storage and replays in memory, counting what the flow asks of them.
struct FakeStore : SubmissionStore {
  std::map<std::pair<int64_t, std::string>, Submitted> stored;
  std::set<std::string> hashes;
  std::set<std::pair<int64_t, uint64_t>> seeds;
  long today = 0;
  std::optional<Submitted> findSubmission(int, int64_t p, const std::string& id) override {
    auto it = stored.find({p, id});
    if (it == stored.end()) return std::nullopt;
    Submitted s = it->second;
    s.duplicate = true;
    return s;
  }
  bool runStored(const std::string& h) override { return hashes.count(h) > 0; }
  long storedToday(int64_t) override { return today; }
  bool hasSeed(int64_t p, uint64_t s) override { return seeds.count({p, s}) > 0; }
  void useSeed(int64_t p, uint64_t s) override { seeds.erase({p, s}); }
  std::optional<int64_t> issueSeed(int64_t p, int64_t s, int life, int) override {
    if (!seeds.insert({p, static_cast<uint64_t>(s)}).second) return std::nullopt;
    return 1000 + life;
  }
  StoreResult store(const VerifiedRun& v) override {
    StoreResult r;
    if (v.ticketed && !seeds.erase({v.player, v.seed})) {
      r.kind = StoreResult::UnknownSeed;
      return r;
    }
    hashes.insert(v.hash);
    today += static_cast<long>(v.canonical.size());
    r.submitted = {false, v.score, 1, true};
    stored[{v.player, v.clientId}] = r.submitted;
    return r;
  }
};

struct FakeChecker : RunChecker {
  online::Verdict next;
  int replays = 0;
  online::Verdict replay(const online::RunRecord&, long) override {
    ++replays;
    return next;
  }
};

struct SubmitFlow : ::testing::Test {
  FakeStore store;
  FakeChecker checker;
  SubmissionRules rules{"test-build", 600, 100, 1 << 20};
  Submissions s{store, checker, rules};
  online::RunRecord run = *checkRun(goodRun(), nullptr);
  const std::string board = "brawlorix.best.scores";
  void SetUp() override {
    checker.next = online::Verdict::replayed(42, 100);
  }
  online::RunRecord ticketed(int64_t player) {
    auto t = s.issueSeed(player);
    EXPECT_TRUE(t.has_value());
    online::RunRecord r = run;
    r.seed = static_cast<uint64_t>(t->seed);
    return r;
  }
};

TEST_F(SubmitFlow, AVerifiedRunOnAnIssuedSeedIsStoredOnceAndUsesTheSeedUp) {
  auto r = ticketed(1);
  EXPECT_GE(r.seed, 1u);
  EXPECT_LE(r.seed, 2147483647u);
  Outcome o = s.submit(1, board, 1, "client-0001", 42, r);
  EXPECT_EQ(o.kind, Outcome::Stored);
  EXPECT_TRUE(store.seeds.empty());
  // The same submission again: acknowledged, no replay.
  EXPECT_EQ(s.submit(1, board, 1, "client-0001", 42, r).kind, Outcome::Resent);
  EXPECT_EQ(checker.replays, 1);
  // The same run under another id or another player: one run, one entry.
  EXPECT_EQ(s.submit(1, board, 1, "client-0002", 42, r).kind, Outcome::DuplicateRun);
  EXPECT_EQ(s.submit(1, board, 2, "client-0003", 42, r).kind, Outcome::DuplicateRun);
  EXPECT_EQ(checker.replays, 1);
}

TEST_F(SubmitFlow, SeedsNotIssuedToThePlayerAreRefusedWithoutAReplay) {
  auto theirs = ticketed(2);
  EXPECT_EQ(s.submit(1, board, 1, "client-0001", 42, theirs).kind, Outcome::UnknownSeed);
  EXPECT_EQ(s.submit(1, board, 1, "client-0002", 42, run).kind, Outcome::UnknownSeed);
  EXPECT_EQ(checker.replays, 0);
  // A daily board's runs carry the day's seed: no ticket.
  EXPECT_EQ(s.submit(2, "daily-2027-01-02", 1, "client-0003", 42, run).kind, Outcome::Stored);
}

TEST_F(SubmitFlow, ARefusalUsesTheSeedUpAndNeverTellsTheReplayedScore) {
  auto r = ticketed(1);
  checker.next.score = 13;
  Outcome o = s.submit(1, board, 1, "client-0001", 12, r);
  EXPECT_EQ(o.kind, Outcome::NotVerified);
  EXPECT_EQ(o.reason.find("13"), std::string::npos) << o.reason;
  EXPECT_TRUE(store.seeds.empty());
  // The seed cannot be tried again with another claim.
  EXPECT_EQ(s.submit(1, board, 1, "client-0002", 13, r).kind, Outcome::UnknownSeed);
  EXPECT_EQ(checker.replays, 1);
}

TEST_F(SubmitFlow, NoVerdictKeepsTheSeedForTheRetry) {
  auto r = ticketed(1);
  checker.next = online::Verdict::failed("lost");
  EXPECT_EQ(s.submit(1, board, 1, "client-0001", 42, r).kind, Outcome::NoVerdict);
  checker.next = online::Verdict::replayed(42, 100);
  EXPECT_EQ(s.submit(1, board, 1, "client-0001", 42, r).kind, Outcome::Stored);
}

TEST_F(SubmitFlow, BuildQuotaAndRate) {
  auto r = ticketed(1);
  auto other = r;
  other.build = "another";
  EXPECT_EQ(s.submit(1, board, 1, "client-0001", 42, other).kind, Outcome::UnknownBuild);
  store.today = rules.bytesPerDay;
  EXPECT_EQ(s.submit(1, board, 1, "client-0002", 42, r).kind, Outcome::OverQuota);
  store.today = 0;
  SubmissionRules slow = rules;
  slow.perMinute = 1;
  slow.burst = 2;
  Submissions limited(store, checker, slow);
  EXPECT_NE(limited.submit(1, board, 1, "client-0003", 42, other).kind, Outcome::TooMany);
  EXPECT_NE(limited.submit(1, board, 1, "client-0004", 42, other).kind, Outcome::TooMany);
  EXPECT_EQ(limited.submit(1, board, 1, "client-0005", 42, other).kind, Outcome::TooMany);
  EXPECT_TRUE(limited.issueSeed(1).has_value());  // tickets have a bucket of their own
}

}  // namespace
