/*
 * Checks the JSON forms of a replay's verdict and of a recorded run, by round trip and with broken
 * values. A value is written to text, parsed and read back, then compared with the original. Both
 * readers return an empty result for bad input and put the reason in the string they are given.
 * The tests share no state and launch no game.
 */
#include <gtest/gtest.h>

#include "online/Run.h"
#include "online/Verdict.h"

namespace {

using online::Verdict;

TEST(Verdict, EveryKindCrossesTheSocketUnchanged) {
  Verdict spoiledRefusal = Verdict::refused("the run does not reach the score screen");
  spoiledRefusal.spoiled = "the state after the run differs";
  // This hash is above the signed 64-bit range and has more digits than a double can hold, so a
  // detour through either type would change it.
  Verdict replayed = Verdict::replayed(41, 7321, 0xfedcba9876543210ULL);
  replayed.cpuMs = 512.5;
  for (const Verdict& v : {replayed, Verdict::replayed(0, 90), spoiledRefusal, Verdict::failed("the replay failed")}) {
    // Going through dump and parse tests the text that would be sent, not just the object in
    // memory.
    const nlohmann::json wire = nlohmann::json::parse(online::toJson(v).dump());
    std::string error;
    auto back = online::verdictFromJson(wire, &error);
    ASSERT_TRUE(back) << error << " in " << wire.dump();
    EXPECT_EQ(back->kind, v.kind);
    EXPECT_EQ(back->score, v.score);
    EXPECT_EQ(back->frames, v.frames);
    EXPECT_EQ(back->eventHash, v.eventHash);
    EXPECT_EQ(back->reason, v.reason);
    // Exact comparison works because 512.5 has an exact binary form.
    EXPECT_EQ(back->cpuMs, v.cpuMs);
    EXPECT_EQ(back->spoiled, v.spoiled);
  }
}

TEST(Verdict, OnlyAReplayToTheClaimedScoreConfirmsIt) {
  EXPECT_TRUE(Verdict::replayed(12, 900).confirms(12));
  EXPECT_FALSE(Verdict::replayed(12, 900).confirms(13));
  EXPECT_FALSE(Verdict::refused("no").confirms(0));
  EXPECT_FALSE(Verdict::failed("gone").confirms(0));
  // A refusal's score on the wire is never taken for a replayed one.
  auto v = online::verdictFromJson({{"ok", false}, {"score", 12}, {"error", "no"}});
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->confirms(12));
}

TEST(Verdict, WhatIsNoVerdictIsRefused) {
  // Each text is valid JSON, so parse does not throw and the refusal comes from verdictFromJson:
  // first values that are no object, then a missing "ok", then fields of the wrong type or sign.
  for (const char* text : {R"(null)", R"([])", R"({})", R"({"ok": 1})", R"({"ok": true, "score": "12"})",
                           R"({"ok": true, "score": 1.5})", R"({"ok": true, "eventHash": -1})",
                           R"({"ok": false, "cpuMs": "slow"})"}) {
    std::string error;
    EXPECT_FALSE(online::verdictFromJson(nlohmann::json::parse(text), &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(RunRecord, ARecordCrossesJsonUnchangedAndABrokenOneSaysWhy) {
  online::RunRecord r;
  r.build = online::buildId();
  r.seed = 2147483647;
  r.hero = 56;
  r.swipe = false;
  // Twenty different heroes in order, so a lost or swapped slot would show.
  for (int i = 0; i < online::kPoolSize; ++i) r.pool[i] = i + 1;
  r.adFrames = 120;
  r.input = "1 touch began 160 240\n2 touch ended 160 240\n";
  // The null pointer shows that a caller may decline the reason.
  auto back = online::runFromJson(nlohmann::json::parse(online::toJson(r).dump()), nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(online::toJson(*back), online::toJson(r));

  struct Case {
    const char* field;
    nlohmann::json value;
    const char* reason;
  };
  // Several values lie one step outside their limit: heroes run from 1 to 56, so 0 and 57 fail,
  // and 36001 is one above the adFrames maximum.
  const Case cases[] = {{"hero", 57, "run.hero must be a hero number"},
                        {"hero", 0, "run.hero must be a hero number"},
                        {"pool", nlohmann::json::array({1, 2}), "run.pool must list 20 heroes"},
                        {"seed", -1, "run.seed must be a whole number >= 0"},
                        {"screen", nlohmann::json::array({32, 1920}), "run.screen is out of range"},
                        {"adFrames", 36001, "run.adFrames must be a whole number from 0 to 36000"},
                        {"input", std::string(online::kMaxInputBytes + 1, 'x'), "run.input is too long"}};
  for (const Case& c : cases) {
    // Each case starts from a fresh good record, so the one field replaced is what the reason must
    // name.
    nlohmann::json j = online::toJson(r);
    j[c.field] = c.value;
    std::string error;
    EXPECT_FALSE(online::runFromJson(j, &error)) << c.field;
    EXPECT_EQ(error, c.reason);
  }
}

}  // namespace
