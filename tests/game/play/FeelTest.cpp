// What a knock-out looks and feels like beyond the rules: the "+1", the star and ring, the
// arena's shudder and the streak are decorations and a render offset, so the model (the dump,
// the events) is the one the rules make; a miss ends the streak.
#include "Play.h"
#include "engine/DisplayObject.h"

namespace playtest {
namespace {

struct Feel : Play {
  // One enemy put 60 units out and punched: true when it was knocked out.
  bool knockOne() {
    auto e = spawnOne();
    if (!e) return false;
    frames(2);
    e->approach.cancel();
    e->body->x = W / 2 + dir::row(e->dir).dx * 60;
    e->body->y = H / 2 + dir::row(e->dir).dy * 60;
    e->x = e->body->x;
    e->y = e->body->y + 22;
    frames(1);
    const size_t before = ofType("knockout").size();
    auto [dx, dy] = swipeToward(e->dir);
    swipe(W / 2, H / 2, dx, dy);
    for (int i = 0; i < framesFor(200) + 2 && ofType("knockout").size() == before; ++i) frames(1);
    return ofType("knockout").size() > before;
  }
  nlohmann::json decor(const std::string& name) {
    eng::DisplayObject::dumpDecorations = true;
    auto o = find(name);
    eng::DisplayObject::dumpDecorations = false;
    return o;
  }
};

TEST_F(Feel, AKnockOutPopsShudderAndStreaksWithoutTouchingTheModel) {
  startRun();
  shieldHero();
  eng::timers.cancelAll();
  auto& arena = *scene().layers().arena;
  ASSERT_TRUE(knockOne());
  // Drawn: a "+1" rising and the arena picture shoved; the arena layer itself never moves.
  EXPECT_TRUE(find("fx").is_null());
  auto pop = decor("fx.pop");
  ASSERT_FALSE(pop.is_null());
  EXPECT_EQ(pop["text"], "+1");
  frames(2);
  EXPECT_NE(arena.renderOffset.x * arena.renderOffset.x + arena.renderOffset.y * arena.renderOffset.y, 0);
  EXPECT_DOUBLE_EQ(find("arenaLayer")["x"], 0);
  EXPECT_DOUBLE_EQ(find("arenaLayer")["y"], 0);
  frames(60);
  EXPECT_DOUBLE_EQ(arena.renderOffset.x, 0);
  EXPECT_DOUBLE_EQ(arena.renderOffset.y, 0);
  // Three in a row say so; a swipe at nothing starts again.
  ASSERT_TRUE(knockOne());
  ASSERT_TRUE(knockOne());
  EXPECT_EQ(scene().hits().streak(), 3);
  frames(1);  // the knock-out came with the physics step, after the effects' frame
  EXPECT_EQ(decor("fx.streak")["text"], "3 in a row");
  EXPECT_GT(decor("fx.streak")["alpha"].get<double>(), 0);
  frames(20);
  swipe(W / 2, H / 2, 0, -60);
  frames(framesFor(200) + 2);
  EXPECT_EQ(scene().hits().streak(), 0);
  EXPECT_EQ(scene().hits().earned(), 3);
}

}  // namespace
}  // namespace playtest
