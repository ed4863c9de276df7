// The service's own parts without a database or workers: names, run records, rate limits,
// signing, health within its time, the submit flow over fake storage and replays, the daily's
// seeds and rules, and the stored runs' answers and their cache.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "Daily.h"
#include "Health.h"
#include "Limits.h"
#include "Names.h"
#include "Records.h"
#include "Signature.h"
#include "online/RunCheck.h"
#include "Submissions.h"
#include "online/Daily.h"
#include "online/Sign.h"

namespace {

using namespace board;
using namespace online;
using json = nlohmann::json;

// The limit counts characters, not bytes: sixteen ASCII characters pass and seventeen fail, and
// the row of é that passes already takes more than sixteen bytes. The emoji is valid UTF-8 but no
// letter. The other byte strings are malformed: a lead byte with nothing after it, an overlong
// slash and an encoded surrogate.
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

// Case folds beyond ASCII, in Latin and in Cyrillic, but accents still tell names apart. The key
// is an optional: a name that is not valid, here one with a leading space, has none, so a caller
// must test it before use.
TEST(Names, KeysIgnoreCase) {
  EXPECT_EQ(nameKey("Café"), nameKey("cAFÉ"));
  EXPECT_EQ(nameKey("ИГРОК"), nameKey("игрок"));
  EXPECT_NE(nameKey("Cafe"), nameKey("Café"));
  EXPECT_FALSE(nameKey(" x").has_value());
  EXPECT_TRUE(validUtf8("plain ascii and é"));
  EXPECT_FALSE(validUtf8("\xFF"));
  // E2 opens a three-byte sequence and only two bytes are there.
  EXPECT_FALSE(validUtf8("\xE2\x82"));  // cut short
}

// The baseline record that the other tests alter one field at a time. Two tests below spell the
// same record out as JSON text and compare hashes, so a change here must be made there too. Pairs
// that start with a string become an object in this initializer, while {1080, 1920} becomes an
// array.
json goodRun() {
  return {{"build", "test-build"}, {"seed", 1234}, {"screen", {1080, 1920}}, {"hero", 3}, {"swipe", true},
          {"pool", std::vector<int>(online::kPoolSize, 2)}, {"rewardedVideos", true}, {"adFrames", 0},
          {"input", "1 touch began 10 20\n2 touch ended 10 20\n"}};
}

TEST(RunRecords, DepthIsBoundedBeforeAnyParse) {
  EXPECT_EQ(jsonDepth("{}"), 1u);
  // The object is level 1, the array 2 and the inner object 3. The brackets inside the string
  // count for nothing.
  EXPECT_EQ(jsonDepth(R"({"a": [1, {"b": "[[[[["}]})"), 3u);
  // The escaped quote does not end the string, so its brackets are skipped as well. What counts is
  // the outer object and the two arrays of b, which makes 3.
  EXPECT_EQ(jsonDepth(R"({"a": "\"[[[[", "b": [[]]})"), 3u);
  // 70,000 nested arrays in a valid submission: refused without recursing into it.
  std::string deep = std::string(70000, '[') + std::string(70000, ']');
  // The extra member goes in just before the last brace, so the text stays valid JSON and only the
  // depth bound of 8 can refuse it. That is why the code is bad_request and not malformed_json.
  // Without the extra member the same submission nests three deep (submission, run, pool) and
  // passes.
  json sub = {{"id", "abcdefgh"}, {"score", 1}, {"run", goodRun()}};
  std::string text = sub.dump();
  text.insert(text.size() - 1, ", \"extra\": " + deep);
  BodyError e;
  EXPECT_FALSE(parseObject(text, 8, &e).has_value());
  EXPECT_EQ(e.code, "bad_request");
  EXPECT_TRUE(parseObject(sub.dump(), 8, &e).has_value());
  EXPECT_FALSE(parseObject("[1]", 8, &e).has_value());
  EXPECT_FALSE(parseObject("{nope", 8, &e).has_value());
  // The error holds the last refusal, that of the text that does not parse. The array before it is
  // valid JSON but not an object.
  EXPECT_EQ(e.code, "malformed_json");
}

TEST(RunRecords, OnlyTheRecordsKeysTypesAndAScreenTheGameSupports) {
  std::string why;
  EXPECT_TRUE(checkRun(goodRun(), &why).has_value()) << why;
  // Each case starts from a fresh good record and sets one key, so a refusal can only come from
  // that key.
  auto with = [](const char* key, json value) {
    json j = goodRun();
    j[key] = std::move(value);
    return j;
  };
  // Keys outside the record are refused even when harmless, since whatever got through would have
  // to be stored and hashed. A number written as a string is refused too, not converted. The last
  // two are no objects at all: an empty array and a bare string.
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
  // Both must hold a record before they are dereferenced below, so this stops the test instead of
  // letting it go on.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(canonicalRun(*a), canonicalRun(*b));
  EXPECT_EQ(runHash(canonicalRun(*a)), runHash(canonicalRun(*b)));
  auto c = *a;
  c.seed = 1235;
  // One different seed must change the hash, because the hash decides whether two submissions are
  // the same run.
  EXPECT_NE(runHash(canonicalRun(*a)), runHash(canonicalRun(c)));
  // The published SHA-256 test vector for "abc", which pins both the algorithm and the lowercase
  // hex spelling.
  EXPECT_EQ(runHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Canonical text must itself pass the check, as stored records are read back through it. The
  // input is compared because its line breaks have to survive the escaping.
  EXPECT_EQ(checkRun(json::parse(canonicalRun(*a)), &why)->input, a->input);
}

// The time is passed in, so the test never sleeps. At one call a second, the 1.1 s after the burst
// give back one call, which is spent at once. The 0.1 s that follow are not enough for another.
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
  // One call a second, a burst of one and room for three keys, so a single call empties a key's
  // bucket.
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
  // After 2 s the buckets of one are full again, so dropping one forgets nothing about its key.
  // Evicting a bucket still in use would hand its key a fresh burst. The count stays at three
  // because d takes the place of another key.
  EXPECT_TRUE(l.allow("d", later));
  EXPECT_EQ(l.keys(), 3u);
}

// An IPv6 address counts by its first four groups, the /64, because one subscriber can use any
// address within it. An IPv4 address counts whole, also when written in its IPv6-mapped form.
// Brackets and the zone after the percent sign play no part in the key.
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
  // A different length is a plain mismatch, even where one text begins with the other.
  EXPECT_FALSE(online::sameSecret("abc", "abcd"));
}

// Both sides must sign the same text however the path was escaped on the way. Escapes are put in
// upper case, unreserved characters are decoded (%41%7e%2d becomes A~-) and other raw characters
// are escaped. %2F stays escaped, because decoding it would add a path separator and name another
// route.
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
  // The fallback "?" makes a wrongly refused path show up as a mismatch instead of reading an
  // empty optional.
  for (const auto& c : cases) EXPECT_EQ(canonicalPath(c.raw).value_or("?"), c.canonical) << c.raw;
  for (const char* broken : {"/v1/%", "/v1/%4", "/v1/%zz"}) EXPECT_FALSE(canonicalPath(broken)) << broken;

  const std::string key = std::string(64, 'a'), id = std::string(32, 'b');
  const int64_t now = 1800000000;
  // Signs as a client would, always for POST with the body "{}" and with the secret derived from
  // the key and the id. Each check below then differs from what was signed in one respect.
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
  // One added space changes the body's text though not its JSON meaning. The signature covers the
  // bytes as sent.
  EXPECT_EQ(checkSignature(key, headers("/v1/boards/x/scores", now), "POST", "/v1/boards/x/scores", "{ }", now, 300),
            SignatureCheck::Bad);
  // The signature is right for its own time, so only the age of 301 s, one past the window of 300,
  // can refuse it.
  EXPECT_EQ(checkSignature(key, headers("/v1/x", now - 301), "POST", "/v1/x", "{}", now, 300), SignatureCheck::Stale);
  auto h = headers("/v1/x", now);
  // The time now reads -1800000000, far outside the window, yet the answer is Bad and not Stale:
  // it is no longer the time that was signed.
  h.time = "-" + h.time;
  EXPECT_EQ(checkSignature(key, h, "POST", "/v1/x", "{}", now, 300), SignatureCheck::Bad);
}

TEST(Health, AFrozenDatabaseIsReportedWithoutWaitingForIt) {
  std::promise<void> thaw;
  // A shared future can be copied into the probe, which a plain one cannot.
  std::shared_future<void> thawed = thaw.get_future().share();
  Health h({[thawed] {
              thawed.wait();  // the database does not answer until the test lets it
              DbHealth d;
              d.reachable = d.writable = true;
              return d;
            },
            [] { return 2; }, 2},
           {"."}, 0, std::chrono::milliseconds(200));
  // The 200 ms given above bound the wait. The worker count does not depend on the database and is
  // still reported.
  HealthReport r = h.check();  // returns while the probe is still held
  EXPECT_FALSE(r.database);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.workers);
  r = h.check();  // one probe at a time: still the first
  EXPECT_FALSE(r.database);
  // The checks before this are EXPECTs, so the test always gets here. An early return would
  // destroy h while its probe still waited, since thaw is declared first and outlives it.
  thaw.set_value();
  // The freed probe may need a moment to deliver its answer, so up to fifty checks are made before
  // the test gives up.
  for (int i = 0; i < 50 && !r.database; ++i) r = h.check();
  EXPECT_TRUE(r.ok());
}

TEST(Health, DiskHeadroomAndWorkers) {
  auto fine = [] {
    DbHealth d;
    d.reachable = d.writable = true;
    return d;
  };
  // The largest 64-bit number as the headroom, which no disk can offer. The database stays true
  // beside it, so one failing part alone makes ok() false.
  Health full({fine, [] { return 1; }, 1}, {"."}, ~uint64_t{0});
  HealthReport r = full.check();
  EXPECT_TRUE(r.database);
  EXPECT_FALSE(r.disk);
  EXPECT_FALSE(r.ok());
  Health noWorkers({fine, [] { return 0; }, 4}, {"."}, 0);
  EXPECT_FALSE(noWorkers.check().workers);
  // Reachable but not writable counts as a failed database: scores could be read but no run
  // stored.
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
  // Keyed by player and client id. The first argument of findSubmission is ignored, so a resend is
  // recognised whatever is passed there.
  std::map<std::pair<int64_t, std::string>, Submitted> stored;
  std::set<std::string> hashes;
  // Seeds issued and not yet used, each with the player it was issued to. Both store() and
  // useSeed() take them out.
  std::set<std::pair<int64_t, uint64_t>> seeds;
  // One total for all players. A test can set it directly to bring the quota into play.
  long today = 0;
  std::optional<Submitted> findSubmission(int, int64_t p, const std::string& id) override {
    auto it = stored.find({p, id});
    if (it == stored.end()) return std::nullopt;
    // The flag is set on a copy, so the stored entry stays as it was first written.
    Submitted s = it->second;
    s.duplicate = true;
    return s;
  }
  bool runStored(const std::string& h) override { return hashes.count(h) > 0; }
  long storedToday(int64_t) override { return today; }
  bool hasSeed(int64_t p, uint64_t s) override { return seeds.count({p, s}) > 0; }
  void useSeed(int64_t p, uint64_t s) override { seeds.erase({p, s}); }
  std::optional<int64_t> issueSeed(int64_t p, int64_t s, int life, int) override {
    // A seed still outstanding for the same player cannot be issued twice; the caller gets nothing
    // and has to pick another.
    if (!seeds.insert({p, static_cast<uint64_t>(s)}).second) return std::nullopt;
    return 1000 + life;
  }
  StoreResult store(const VerifiedRun& v) override {
    StoreResult r;
    // The seed is taken before anything is written, so a missing one leaves the store unchanged. A
    // run without a ticket, such as a daily's, skips this and leaves the seeds alone.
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

// Returns the verdict the test has set, whatever the run. The count shows whether a refusal came
// before the costly replay or after it.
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
  // Built from the three members above, which must stay declared before it because members are
  // initialised in that order.
  Submissions s{store, checker, rules};
  online::RunRecord run = *checkRun(goodRun(), nullptr);
  const std::string board = "brawlorix.best.scores";
  void SetUp() override {
    // Most tests claim 42, so by default the claim matches the replay.
    checker.next = online::Verdict::replayed(42, 100);
  }
  // Issues a seed to this player and puts it into the good run, as a client does before it plays.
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
  // Seeds stay within 1 to 2^31 - 1, so they are never zero and fit a signed 32-bit integer.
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
  // The seed is used up by now and player 2 never had it, yet the answer is DuplicateRun and not
  // UnknownSeed. The run's hash is therefore looked up before its seed.
  EXPECT_EQ(s.submit(1, board, 2, "client-0003", 42, r).kind, Outcome::DuplicateRun);
  EXPECT_EQ(checker.replays, 1);
}

TEST_F(SubmitFlow, SeedsNotIssuedToThePlayerAreRefusedWithoutAReplay) {
  // A seed counts only for the player it was issued to. The next line sends the baseline's 1234,
  // which nobody was issued.
  auto theirs = ticketed(2);
  EXPECT_EQ(s.submit(1, board, 1, "client-0001", 42, theirs).kind, Outcome::UnknownSeed);
  EXPECT_EQ(s.submit(1, board, 1, "client-0002", 42, run).kind, Outcome::UnknownSeed);
  // A board named as a daily takes no run of any seed without its day's rules.
  EXPECT_EQ(s.submit(2, "daily-2027-01-02", 1, "client-0003", 42, run).kind, Outcome::NotDaily);
  EXPECT_EQ(s.submit(3, "daily-test", 1, "client-0004", 42, run).kind, Outcome::NotDaily);
  EXPECT_EQ(checker.replays, 0);
}

TEST_F(SubmitFlow, ARefusalUsesTheSeedUpAndNeverTellsTheReplayedScore) {
  auto r = ticketed(1);
  // The replay gives 13 while the client claims 12. If the reason named 13, the client would know
  // what to claim next.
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
  // A failed replay says nothing about the run, so neither the seed nor the client id may be used
  // up. The retry below sends both again unchanged.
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
  // Reaching the daily limit exactly is already over quota.
  store.today = rules.bytesPerDay;
  EXPECT_EQ(s.submit(1, board, 1, "client-0002", 42, r).kind, Outcome::OverQuota);
  store.today = 0;
  SubmissionRules slow = rules;
  slow.perMinute = 1;
  slow.burst = 2;
  Submissions limited(store, checker, slow);
  // These runs carry an unknown build and are refused anyway, but each still takes one from the
  // burst of two. The third is TooMany and not UnknownBuild, so the rate is checked first.
  EXPECT_NE(limited.submit(1, board, 1, "client-0003", 42, other).kind, Outcome::TooMany);
  EXPECT_NE(limited.submit(1, board, 1, "client-0004", 42, other).kind, Outcome::TooMany);
  EXPECT_EQ(limited.submit(1, board, 1, "client-0005", 42, other).kind, Outcome::TooMany);
  EXPECT_TRUE(limited.issueSeed(1).has_value());  // tickets have a bucket of their own
}

TEST(Daily, DaysAreUtcDates) {
  EXPECT_EQ(dayOf(0), "1970-01-01");
  EXPECT_EQ(dayOf(1798761599), "2026-12-31");  // the last second of the year
  EXPECT_EQ(dayOf(1798761600), "2027-01-01");
  // The second before the epoch belongs to the day before, so the division must round down and not
  // toward zero.
  EXPECT_EQ(dayOf(-1), "1969-12-31");
  EXPECT_EQ(dayStart("2027-01-01"), 1798761600);
  EXPECT_EQ(dayStart("2028-03-01").value() - dayStart("2028-02-28").value(), 2 * 86400);  // a leap day between
  // Taking t % 86400 away gives the midnight before t, which holds for times from the epoch on.
  // The first value is 29 February 2000, the second the last second of a day.
  for (int64_t t : {int64_t{951782400}, int64_t{1798761600} + 86399, int64_t{4102444800}})
    EXPECT_EQ(dayStart(dayOf(t)).value(), t - t % 86400) << t;
  // The form is strict: fixed widths, ASCII digits, nothing after the day, and a date that exists.
  // 1999-12-31 does exist and is refused all the same.
  for (const char* bad : {"2027-02-29", "2027-13-01", "2027-00-10", "2027-01-32", "2027-1-02", "2027-01-02x",
                          "abcd-ef-gh", "", "1999-12-31", "2027/01/02", "２０２７-01-02"})
    EXPECT_FALSE(dayStart(bad).has_value()) << bad;
}

// Days' seeds in memory, shared by "copies of the service" like the database.
struct FakeDays : DailyStore {
  std::map<std::string, int64_t> seeds;
  int draws = 0, reads = 0;
  std::optional<int64_t> dailySeed(const std::string& day) override {
    ++reads;
    auto it = seeds.find(day);
    return it == seeds.end() ? std::nullopt : std::optional<int64_t>(it->second);
  }
  int64_t drawDailySeed(const std::string& day, int64_t candidate) override {
    ++draws;
    // emplace leaves an existing entry alone and returns it, so a later candidate is dropped and
    // its caller gets the first seed.
    return seeds.emplace(day, candidate).first->second;  // the first draw stays
  }
};

struct DailyRules : ::testing::Test {
  FakeDays days;
  int64_t now = *dayStart("2027-01-02") + 15 * 3600;
  // The clock reads now through this, so a test moves time by assigning to it. Both days and now
  // must be declared before daily.
  DailySeeds daily{days, [this] { return now; }};
  // A run of the day as the game plays it: the day, its seed, its pool.
  online::RunRecord runOf(const DailySeeds::Today& t) {
    online::RunRecord r = *checkRun(goodRun(), nullptr);
    r.daily = t.day;
    r.seed = static_cast<uint64_t>(t.seed);
    // The pool follows from the seed, so a record with the right seed and another pool is no run
    // of the day.
    r.pool = online::dailyPool(r.seed);
    return r;
  }
};

TEST_F(DailyRules, OneSeedADayKeptForEveryCopyAndAnotherTheNextDay) {
  const DailySeeds::Today t = daily.today();
  EXPECT_EQ(t.day, "2027-01-02");
  EXPECT_EQ(t.board, "daily-2027-01-02");
  EXPECT_EQ(t.ends, *dayStart("2027-01-03"));
  EXPECT_GE(t.seed, 1);
  EXPECT_LE(t.seed, 2147483647);
  now += 8 * 3600 + 59 * 60;  // 23:59 the same day
  EXPECT_EQ(daily.today().seed, t.seed);
  EXPECT_EQ(days.draws, 1);
  // Another copy of the service, on the same store: the same seed, drawn by nobody again.
  DailySeeds other(days, [this] { return now; });
  EXPECT_EQ(other.today().seed, t.seed);
  EXPECT_EQ(days.draws, 1);
  // Two copies drawing at once: the store keeps the first draw and both hand it out.
  FakeDays race;
  race.seeds["2027-01-02"] = 77;
  // Plays the copy that loses the race: its read finds nothing, but its draw meets the 77 already
  // there. today() must hand out what the draw returns, not its own candidate.
  struct Late : DailyStore {  // sees no seed, then finds one drawn meanwhile
    FakeDays& d;
    explicit Late(FakeDays& f) : d(f) {}
    std::optional<int64_t> dailySeed(const std::string&) override { return std::nullopt; }
    int64_t drawDailySeed(const std::string& day, int64_t c) override { return d.drawDailySeed(day, c); }
  } late(race);
  EXPECT_EQ(DailySeeds(late, [this] { return now; }).today().seed, 77);
  // The next day: a seed of its own.
  now += 60;
  // 23:59 plus 60 s is exactly midnight, which already belongs to the new day.
  const DailySeeds::Today next = daily.today();
  EXPECT_EQ(next.day, "2027-01-03");
  EXPECT_NE(next.seed, t.seed);
  EXPECT_EQ(days.draws, 2);
  // Known seeds are remembered: asking again reads nothing.
  const int reads = days.reads;
  for (int i = 0; i < 5; ++i) daily.today();
  EXPECT_EQ(days.reads, reads);
}

TEST_F(DailyRules, ADailyBoardTakesItsOwnDaysRunsOnly) {
  const DailySeeds::Today t = daily.today();
  const online::RunRecord good = runOf(t);
  EXPECT_TRUE(daily.accepts(t.board, good));
  auto with = [&](auto change) {
    online::RunRecord r = good;
    change(r);
    return r;
  };
  // Each row breaks one rule and keeps the rest. The seed expression steps to the next seed and
  // wraps from 2147483647 to 1, so it always differs and stays in range. The pool row moves the
  // same way, 2 to 3 and 56 to 1.
  const struct {
    const char* what;
    std::string board;
    online::RunRecord run;
  } refused[] = {
      {"no day in the record", t.board, with([](auto& r) { r.daily.reset(); })},
      {"another day in the record", t.board, with([](auto& r) { r.daily = "2027-01-01"; })},
      {"another seed", t.board, with([](auto& r) { r.seed = r.seed % 2147483647 + 1; })},
      {"the pool of another seed", t.board, with([](auto& r) { r.pool = online::dailyPool(r.seed + 1); })},
      {"a pool row changed", t.board, with([](auto& r) { r.pool[7] = r.pool[7] % 56 + 1; })},
      {"a board that names no day", "daily-test", good},
      {"a board of another day", "daily-2027-01-01", good},
      {"a board that is not a daily", "brawlorix.best.scores", good},
  };
  for (const auto& c : refused) EXPECT_FALSE(daily.accepts(c.board, c.run)) << c.what;
}

TEST_F(DailyRules, TheDayLastsTillMidnightAndTenMinutesMore) {
  const DailySeeds::Today t = daily.today();
  const online::RunRecord good = runOf(t);
  // The end is exclusive: 599 s after midnight the board still takes the run, at 600 s it does
  // not. The start has no such margin, and one second before the day is too early.
  const struct {
    int64_t at;
    bool open;
  } moments[] = {
      {*dayStart("2027-01-02"), true},         {*dayStart("2027-01-02") - 1, false},
      {t.ends + 9 * 60 + 59, true},            {t.ends + 10 * 60, false},
      {t.ends + 86400, false},
  };
  for (const auto& m : moments) {
    now = m.at;
    EXPECT_EQ(daily.accepts(t.board, good), m.open) << dayOf(m.at) << " +" << m.at % 86400 << " s";
  }
  // A day ahead has no seed until it comes, whatever a record claims.
  now = *dayStart("2027-01-02") + 3600;
  online::RunRecord ahead = good;
  ahead.daily = "2027-01-03";
  EXPECT_FALSE(daily.accepts("daily-2027-01-03", ahead));
}

TEST_F(SubmitFlow, TheDailyTakesItsDaysRunsWithoutATicketAndNoOtherBoardTakesThem) {
  FakeDays days;
  int64_t now = *dayStart("2027-01-02") + 3600;
  DailySeeds daily(days, [&now] { return now; });
  Submissions withDaily(store, checker, rules, &daily);
  const DailySeeds::Today t = daily.today();
  online::RunRecord r = run;
  r.daily = t.day;
  r.seed = static_cast<uint64_t>(t.seed);
  r.pool = online::dailyPool(r.seed);
  online::RunRecord wrong = r;
  wrong.seed = r.seed % 2147483647 + 1;
  EXPECT_EQ(withDaily.submit(2, t.board, 1, "client-0001", 42, wrong).kind, Outcome::NotDaily);
  // Player 1 was never issued this seed either, but the record's day decides first: NotDaily, not
  // UnknownSeed.
  EXPECT_EQ(withDaily.submit(1, board, 1, "client-0002", 42, r).kind, Outcome::NotDaily);  // a daily's run elsewhere
  EXPECT_EQ(checker.replays, 0);
  // No ticket was issued, so this passes only if the run reaches the store marked as not ticketed.
  EXPECT_EQ(withDaily.submit(2, t.board, 1, "client-0003", 42, r).kind, Outcome::Stored);
  EXPECT_EQ(checker.replays, 1);
  // Played again as often as one likes: another run of the day, another player's too.
  online::RunRecord again = r;
  // The changed input gives the run a hash of its own. Without it this would be a DuplicateRun,
  // and the changes of hero below serve the same end.
  again.input += "3 touch began 5 5\n";
  EXPECT_EQ(withDaily.submit(2, t.board, 1, "client-0004", 42, again).kind, Outcome::Stored);
  again.hero = 9;
  EXPECT_EQ(withDaily.submit(2, t.board, 2, "client-0005", 42, again).kind, Outcome::Stored);
  // Past the grace the day's board takes nothing new, but a resend is still acknowledged.
  now = t.ends + 11 * 60;
  again.hero = 10;
  EXPECT_EQ(withDaily.submit(2, t.board, 3, "client-0006", 42, again).kind, Outcome::NotDaily);
  // The resend is found by player and client id before the day's rules are applied, so a client
  // that missed the first answer still gets one.
  EXPECT_EQ(withDaily.submit(2, t.board, 1, "client-0003", 42, r).kind, Outcome::Resent);
}

TEST(Records, RunIdsAreTheHashesHex) {
  EXPECT_TRUE(isRunId(runHash("abc")));
  // An id is exactly 64 lowercase hex digits. The row ending in two dots has the right length, so
  // the characters must be checked as well as the count.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'A'),
                                std::string(62, 'a') + "..", std::string(60, 'a') + "%2F..", std::string(64, 'g'),
                                std::string(100000, 'a'), std::string()})
    EXPECT_FALSE(isRunId(bad)) << bad.substr(0, 70);
}

TEST(Records, TheAnswerIsTheCanonicalRecordAndNothingPrivate) {
  auto run = checkRun(goodRun(), nullptr);
  ASSERT_TRUE(run);
  // The database gives the record back in a spelling of its own (jsonb: keys by length, spaces).
  const std::string stored = R"({"hero": 3, "pool": [2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2],
      "seed": 1234, "build": "test-build", "input": "1 touch began 10 20\n2 touch ended 10 20\n", "swipe": true,
      "screen": [1080, 1920], "adFrames": 0, "rewardedVideos": true})";
  auto text = runAnswer({stored, 42, "Ünïcödé", "daily-2027-01-02"});
  ASSERT_TRUE(text);
  const json j = json::parse(*text);
  EXPECT_EQ(j["name"], "Ünïcödé");
  EXPECT_EQ(j["score"], 42);
  EXPECT_EQ(j["board"], "daily-2027-01-02");
  std::set<std::string> keys;
  // The set must match exactly, so a field added to the answer fails here until someone decides it
  // may be public.
  for (auto& [k, v] : j.items()) keys.insert(k);
  EXPECT_EQ(keys, (std::set<std::string>{"board", "name", "run", "score"}));
  // The record as it was hashed: its id is the hash of the text in the answer.
  EXPECT_NE(text->find(canonicalRun(*run)), std::string::npos);
  // The JSON library sorts object keys and dumps without spaces, so a client that parses the
  // answer and dumps the run again can recompute its id.
  EXPECT_EQ(runHash(j["run"].dump()), runHash(canonicalRun(*run)));
  // A daily's record keeps its day.
  run->daily = "2027-01-02";
  auto daily = runAnswer({canonicalRun(*run), 42, "x", "daily-2027-01-02"});
  ASSERT_TRUE(daily);
  EXPECT_EQ(json::parse(*daily)["run"]["daily"], "2027-01-02");
  // A stored record that does not parse, is no object or lacks fields gives no answer at all, not
  // a partial one.
  for (const char* bad : {"", "{", "[]", R"({"seed": 1})"}) EXPECT_FALSE(runAnswer({bad, 1, "x", "b"})) << bad;
}

TEST(Records, TheCacheKeepsTheMostRecentlyUsedWithinItsBytes) {
  auto body = [](size_t n, char ch) { return std::make_shared<const std::string>(n, ch); };
  // 1192 bytes an entry, so the budget of 3576 holds exactly three and a fourth must push one out.
  // The ids below are 64 characters long to fit this sum.
  const size_t one = 64 + 1000 + 128;  // an id, a body and the bookkeeping
  RecordCache cache(3 * one);
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c'), d(64, 'd');
  cache.put(a, body(1000, 'A'));
  cache.put(b, body(1000, 'B'));
  cache.put(c, body(1000, 'C'));
  EXPECT_EQ(cache.bytes(), 3 * one);
  ASSERT_TRUE(cache.find(a));  // a is used: b is now the least recent
  cache.put(d, body(1000, 'D'));
  EXPECT_FALSE(cache.find(b));
  EXPECT_EQ(*cache.find(a), std::string(1000, 'A'));
  EXPECT_TRUE(cache.find(c) && cache.find(d));
  EXPECT_EQ(cache.size(), 3u);
  // The same id again replaces its answer and counts its bytes once.
  cache.put(d, body(500, 'E'));
  // Two entries of 1192 and one of 692 make 3076. Counting the replaced body too would give more.
  EXPECT_EQ(cache.bytes(), 2 * one + one - 500);
  EXPECT_EQ(*cache.find(d), std::string(500, 'E'));
  // An answer larger than the whole budget is not kept, and pushes nothing out.
  cache.put(std::string(64, 'f'), body(4 * one, 'F'));
  EXPECT_FALSE(cache.find(std::string(64, 'f')));
  EXPECT_EQ(cache.size(), 3u);
  // However it is used, it never holds more than its budget.
  RecordCache small(10000);
  for (int i = 0; i < 2000; ++i) {
    // The 97 ids come back with bodies of 0 to 2999 bytes, so entries grow, shrink and get evicted
    // in turn. The bound is checked after every put, not just at the end.
    small.put(runHash(std::to_string(i % 97)), body(static_cast<size_t>(i * 7919 % 3000), 'x'));
    if (i % 3 == 0) small.find(runHash(std::to_string(i % 89)));
    ASSERT_LE(small.bytes(), 10000u);
  }
  RecordCache none(0);
  none.put(a, body(1, 'x'));
  EXPECT_FALSE(none.find(a));
}

TEST(Records, TheCacheServesManyThreadsAtOnce) {
  // By the sum in the test above, an entry here takes 64 + 64 + 128 = 256 bytes, so the 200 ids
  // come to 51,200 and fit the 60,000.
  RecordCache cache(50 * 1200);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5000; ++i) {
        const std::string id = runHash(std::to_string((i * 31 + t) % 200));
        if (auto got = cache.find(id)) {
          // Each body is its own id, so an answer handed out for the wrong key or a torn one shows
          // up here.
          if (*got != id) ++wrong;
        } else {
          cache.put(id, std::make_shared<const std::string>(id));
        }
      }
    });
  // All threads must have ended before the count and the bytes are read, and before the cache they
  // share goes away.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(cache.bytes(), 50u * 1200);
}

}  // namespace
