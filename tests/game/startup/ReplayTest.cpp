// A bug report is a seed, a script and its log: the same seed and script give the same run,
// event for event.
#include <gtest/gtest.h>

#include "Launch.h"
#include "engine/Display.h"
#include "engine/Scene.h"
#include "game/helpers/enemyPool.h"
#include "game/scenes/Level1.h"
#include "game/startup.h"

namespace {

// A minute of play: press play, then a simple player swipes at whichever enemy comes near.
// The input depends only on the run itself, so a run is a function of its seed.
std::vector<nlohmann::json> playAMinute(uint64_t seed) {
  EXPECT_TRUE(gametest::launch(
      {.documents = freshDocuments("replay"), .seed = seed, .start = {.rewardedLoaded = true, .adFrames = 120}}));
  const double W = eng::contentWidth(), H = eng::contentHeight();
  auto& app = eng::app();
  app.queueTouch(50, eng::TouchPhase::Began, W / 2 - 70, H - 160);
  app.queueTouch(51, eng::TouchPhase::Ended, W / 2 - 70, H - 160);
  long busyUntil = 0;
  for (long f = 1; f <= 3600; ++f) {
    app.frame();
    if (f < 60 || f < busyUntil) continue;
    for (Dir dir : dir::kAll)
      for (int i = 1; i <= 5; ++i) {
        auto e = startup::figures().enemies.enemyAt(dir, i);
        double reach = std::hypot(e->x - W / 2, e->y - 22 - H / 2);
        if (!e->isActive || !e->body || !e->body->isInTree() || reach > 70 || f < busyUntil) continue;
        double dx = e->x > W / 2 + 1 ? 60 : e->x < W / 2 - 1 ? -60 : 0;
        double dy = dx != 0 ? 0 : (e->y - 22 > H / 2 ? 60 : -60);
        app.queueTouch(f + 1, eng::TouchPhase::Began, W / 2, H / 2);
        app.queueTouch(f + 2, eng::TouchPhase::Ended, W / 2 + dx, H / 2 + dy);
        busyUntil = f + 3;
      }
  }
  std::vector<nlohmann::json> log = eng::events().all();
  gametest::shutdown();
  return log;
}

size_t count(const std::vector<nlohmann::json>& log, const char* type) {
  size_t n = 0;
  for (auto& e : log) n += e.value("type", "") == type;
  return n;
}

}  // namespace

TEST(Replay, TheSameSeedAndScriptGiveTheSameRun) {
  auto a = playAMinute(7), b = playAMinute(7);
  ASSERT_GT(count(a, "spawn"), 5u);  // a real run: enemies came,
  ASSERT_GT(count(a, "knockout"), 5u);  // punches landed,
  ASSERT_GT(count(a, "powerUp"), 0u);  // and the hero powered up
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) {
      ADD_FAILURE() << "first difference at event " << i << ":\n" << a[i].dump() << "\n" << b[i].dump();
      break;
    }
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "event " << i;
  auto c = playAMinute(8);
  EXPECT_NE(a, c);  // the seed matters
}
