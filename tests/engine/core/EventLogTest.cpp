// The event log's lines: written straight into a reused line (no JSON document) they read
// exactly as the JSON library writes them, for every kind of field and key order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/EventLog.h"

namespace {

struct Lines {
  std::vector<std::string> got;
  void watch(eng::EventLog& log) {
    log.tap = [this](std::string_view, const std::string& line) { got.push_back(line); };
  }
};

// Each case is emitted twice: through the document path (events kept in memory) and through
// the direct one (only the tap reads them); the lines must be the same bytes.
TEST(EventLog, LinesWrittenDirectlyReadAsTheJsonLibraryWritesThem) {
  const std::string utf8 = "caf\xc3\xa9";
  const std::string bad = "bad\xff";
  const std::string control = "tab\there \"quoted\" back\\slash";
  const nlohmann::json nested = {{"w", 1}, {"h", 2}};
  auto emitAll = [&](eng::EventLog& log) {
    log.frame = 42;
    log.emit("plain");
    log.emit("knockout", {{"dir", "up"}, {"i", 3}, {"by", "fist"}, {"score", 12L}, {"hits", 7u}});
    log.emit("order", {{"zeta", 1}, {"alpha", 2}, {"mid", 3}, {"alpha", 9}});
    log.emit("numbers", {{"neg", -5}, {"big", 999999999999LL}, {"u", 18446744073709551615ULL}, {"half", 0.5},
                         {"whole", 2.0}, {"tiny", 1e-7}, {"huge", 1.5e300}, {"third", 1.0 / 3}, {"yes", true},
                         {"no", false}});
    log.emit("strings", {{"empty", ""}, {"escaped", control}, {"utf8", utf8}, {"bad", bad}, {"view", std::string_view("v")}});
    log.emit("nested", {{"size", nested}, {"list", std::vector<int>{1, 2}}, {"n", 1}});
    log.emit("frameField", {{"frame", 7}, {"type", "other"}});
  };
  eng::EventLog viaJson, direct;
  Lines a, b;
  a.watch(viaJson);
  b.watch(direct);
  viaJson.keep = true;
  direct.keep = false;
  emitAll(viaJson);
  emitAll(direct);
  ASSERT_EQ(a.got.size(), 7u);
  ASSERT_EQ(a.got.size(), b.got.size());
  for (size_t i = 0; i < a.got.size(); ++i) EXPECT_EQ(b.got[i], a.got[i]) << "event " << i;
  EXPECT_EQ(b.got[1], R"({"frame":42,"type":"knockout","by":"fist","dir":"up","hits":7,"i":3,"score":12})");
}

}  // namespace
