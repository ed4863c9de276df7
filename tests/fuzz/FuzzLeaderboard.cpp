// The local leaderboard on any file: the entries it gives are well formed, best first, and
// a new score goes in without a crash and leaves a file that reads back.
#include <cstddef>
#include <cstdint>

#include "FuzzCommon.h"
#include "engine/JsonStore.h"
#include "game/services/LocalGameServices.h"

namespace {

void checkBoard(const nlohmann::json& board) {
  fuzz::check(board.is_array() && board.size() <= gameservices::LocalGameServices::kKept + 1000);
  long previous = 0;
  bool first = true;
  for (auto& e : board) {
    fuzz::check(e.is_object() && e.contains("score") && e["score"].is_number_integer());
    fuzz::check(!e.contains("date") || e["date"].is_string());
    long s = e["score"].get<long>();
    (void)e.value("date", "");
    fuzz::check(first || s <= previous);
    previous = s;
    first = false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::documents();
  fuzz::clearDocuments();
  fuzz::put("leaderboard.json", reinterpret_cast<const char*>(data), size);
  gameservices::LocalGameServices board({.headless = true});
  checkBoard(board.scores());
  board.submitScore("fuzz", 7);
  auto after = board.scores();
  checkBoard(after);
  return 0;
}
