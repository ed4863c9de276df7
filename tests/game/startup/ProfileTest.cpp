// The saved profile across launches: first-run contents, migrations, broken files.
#include <gtest/gtest.h>

#include "Launch.h"
#include "game/Profile.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/playerSelect.h"
#include "game/startup.h"

namespace {

// Builds a JSON list of 0/1 flags with the ones at the front, so flags(4, 11) is four ones
// followed by seven zeros. If ones exceeds total, the list is simply all ones.
nlohmann::json flags(int ones, int total) {
  nlohmann::json a = nlohmann::json::array();
  for (int i = 0; i < total; ++i) a.push_back(i < ones ? 1 : 0);
  return a;
}

}  // namespace

// Both launches share one folder, and the inner blocks matter: the first Launch shuts the game
// down in its destructor before the second one starts on the files it left.
TEST(Profile, FirstLaunchWritesTheFirstRunContentsInOrderAndTheSecondWritesNothing) {
  fs::path docs = freshDocuments("first");
  {
    Launch l(docs);
    ASSERT_TRUE(l.ok);
    std::vector<std::string> order;
    for (auto& w : l.writes()) order.push_back(w["file"]);
    EXPECT_EQ(order, (std::vector<std::string>{"boughtCharacters.json", "boughtCharacters.json",
                                               "boughtCharacters.json", "boughtArenas.json",
                                               "boughtArenas.json", "controls.json", "defSet.json",
                                               "defSet.json", "m.data"}));
    // The indexes follow the order checked above: w[0] and w[1] are the first two saves of the
    // hero list, with 15 and then 47 entries, and w[3] is the first save of the arena list, with
    // 8. The final lengths, 56 and 11, are checked on the files themselves.
    auto w = l.writes();
    EXPECT_EQ(nlohmann::json::parse(w[0]["text"].get<std::string>()).size(), 15u);
    EXPECT_EQ(nlohmann::json::parse(w[1]["text"].get<std::string>()).size(), 47u);
    EXPECT_EQ(nlohmann::json::parse(w[3]["text"].get<std::string>()).size(), 8u);

    EXPECT_EQ(l.json("boughtCharacters.json"), flags(1, 56));
    EXPECT_EQ(l.json("boughtArenas.json"), flags(4, 11));
    EXPECT_EQ(l.json("controls.json"), (nlohmann::json{{"swipe", 1}}));
    EXPECT_EQ(l.json("defSet.json"), (nlohmann::json{{"adCounter", 3}, {"appID", 0}}));
    EXPECT_EQ(l.text("m.data"), "0");
    // m.data holds 0 at this point, yet the hero shown is number 1.
    EXPECT_EQ(startup::figures().hero.front->skinName(), heroSettings::skin(1, 1));
  }
  {
    Launch again(docs);
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(again.writes().empty());
  }
}

// One table row: a file's content before a launch and the content expected after it. Both are JSON
// values, so spacing and key order in the saved text do not affect the comparison.
struct Migration {
  const char* file;
  nlohmann::json before;
  nlohmann::json after;
};

class ProfileMigration : public testing::TestWithParam<Migration> {};

// The file under test is the only one put in the folder, so the rest of the profile goes through
// its first-run path in the same launch.
TEST_P(ProfileMigration, KeepsWhatWasThereAndGrowsToTheCurrentShape) {
  const Migration& m = GetParam();
  fs::path docs = freshDocuments("migrate");
  writeText(docs / m.file, m.before.dump());
  Launch l(docs);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.json(m.file), m.after);
}

// Hero numbers count from 1 while the list counts from 0, hence h - 1. The list is taken by value,
// so the caller's copy stays as it was. Keep the numbers within the list: past its end,
// nlohmann::json pads with null instead of failing.
nlohmann::json withOwned(nlohmann::json a, std::initializer_list<int> heroes) {
  for (int h : heroes) a[h - 1] = 1;
  return a;
}

// In the 20-entry row hero 2 survives but hero 18 does not, because growing the list sets the
// range that 18 falls in back to 0. The 47-entry row keeps both 20 and 47.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileMigration,
    testing::Values(
        Migration{"boughtCharacters.json", withOwned(flags(1, 15), {3, 15}), withOwned(flags(1, 56), {3, 15})},
        Migration{"boughtCharacters.json", withOwned(flags(1, 47), {20, 47}), withOwned(flags(1, 56), {20, 47})},
        Migration{"boughtArenas.json", withOwned(flags(4, 8), {7, 8}), withOwned(flags(4, 11), {7, 8})},
        Migration{"defSet.json", nlohmann::json{{"adCounter", 5}}, nlohmann::json{{"adCounter", 5}, {"appID", 0}}},
        // Lists of a length no version wrote: the named ranges are set as for any short list,
        // and a longer one is left alone (the game reads its first 56 entries).
        Migration{"boughtCharacters.json", withOwned(flags(1, 20), {2, 18}), withOwned(flags(1, 56), {2})},
        Migration{"boughtCharacters.json", withOwned(flags(1, 60), {56, 58}), withOwned(flags(1, 60), {56, 58})},
        // Not what the game reads: treated like a missing file.
        Migration{"boughtCharacters.json", nlohmann::json{{"hero", 1}}, flags(1, 56)},
        Migration{"controls.json", nlohmann::json{{"tap", 1}}, nlohmann::json{{"swipe", 1}}},
        Migration{"defSet.json", nlohmann::json::array({3}), nlohmann::json{{"adCounter", 3}, {"appID", 0}}}));

// The arena list is cut off in the middle of the array, so it cannot be parsed and returns to four
// owned out of eleven. Hero 9 is marked as owned because a selected hero that is not owned would
// show as hero 1.
TEST(Profile, InvalidJsonIsRewrittenAndNothingElseIsLost) {
  fs::path docs = freshDocuments("broken");
  writeText(docs / "boughtArenas.json", "[1, 1, 1, 1, 0, ");
  writeText(docs / "boughtCharacters.json", withOwned(flags(1, 56), {9}).dump());
  writeText(docs / "hits.data", "1500");
  writeText(docs / "m.data", "9");
  Launch l(docs);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.json("boughtArenas.json"), flags(4, 11));
  EXPECT_EQ(l.json("boughtCharacters.json"), withOwned(flags(1, 56), {9}));
  EXPECT_EQ(l.text("hits.data"), "1500");
  EXPECT_EQ(startup::figures().hero.front->skinName(), heroSettings::skin(9, 1));
}

class BrokenHeroFile : public testing::TestWithParam<std::string> {};

// Two things must hold together: all four figures wear hero 1's skin, and m.data keeps its exact
// text.
TEST_P(BrokenHeroFile, ReadsAsHeroOneWithoutRewritingOrStopping) {
  fs::path docs = freshDocuments("mdata");
  writeText(docs / "m.data", GetParam());
  Launch l(docs);
  ASSERT_TRUE(l.ok);
  l.frames(3);
  for (auto* actor : {startup::figures().hero.front.get(), startup::figures().hero.back.get(), startup::figures().hero.side.get(),
                      startup::figures().hero.player.get()})
    EXPECT_EQ(actor->skinName(), heroSettings::skin(1, 1));
  EXPECT_EQ(l.text("m.data"), GetParam());
}

// 57 is one past the last hero, and 12abc shows that a number followed by other characters is not
// read as 12.
INSTANTIATE_TEST_SUITE_P(Table, BrokenHeroFile,
                         testing::Values("", "abc", "-5", "99", "57", "3.5", "12abc"));

TEST(Profile, TheSelectedHeroIsReadFromItsFile) {
  fs::path docs = freshDocuments("hero12");
  // The space and the newline around the number are deliberate: they must not stop it from being
  // read as 12.
  writeText(docs / "m.data", " 12\n");
  writeText(docs / "boughtCharacters.json", withOwned(flags(1, 56), {12}).dump());
  Launch l(docs, 1080, 1920);
  ASSERT_TRUE(l.ok);
  l.frames(1);
  // The content is 320 units wide, and its height follows the screen's shape: 320 * 1920 / 1080 is
  // about 568.9, rounded to 569.
  const double W = 320, H = 569;
  for (auto* actor : {startup::figures().hero.front.get(), startup::figures().hero.back.get(), startup::figures().hero.side.get(),
                      startup::figures().hero.player.get()})
    EXPECT_EQ(actor->skinName(), heroSettings::skin(12, 1));
  // All three views wear the skin, but only the front one is opaque at the start.
  EXPECT_EQ(startup::figures().hero.front->alpha, 1);
  EXPECT_EQ(startup::figures().hero.back->alpha, 0);
  EXPECT_EQ(startup::figures().hero.side->alpha, 0);
  EXPECT_DOUBLE_EQ(startup::figures().hero.front->x, W / 2);
  EXPECT_DOUBLE_EQ(startup::figures().hero.front->y, H / 2 + 22);
  EXPECT_DOUBLE_EQ(startup::figures().hero.player->y, H / 2);
  EXPECT_EQ(startup::figures().hero.player->returnSkeleton()->parent(), startup::figures().hero.playerSelectGroup.get());
  EXPECT_EQ(startup::figures().hero.front->returnSkeleton()->parent(), startup::figures().hero.playerGroup.get());
}

TEST(Profile, AnArenaIndexOutOfRangeReadsAsArenaOne) {
  fs::path docs = freshDocuments("arena");
  Launch l(docs);
  ASSERT_TRUE(l.ok);
  // An index outside 1 to 11 falls back to 1 and is not clamped to the nearest end, so 12 gives 1,
  // not 11. One launch serves every row because the file is read again on each call.
  for (auto [text, arena] : std::vector<std::pair<std::string, int>>{{"12", 1}, {"0", 1}, {"11", 11}, {"x", 1}, {"4\n", 4}}) {
    writeText(docs / "selectedArena.data", text);
    EXPECT_EQ(profile::readSelectedArena(), arena) << text;
  }
}

TEST(Profile, ATableThatCannotBeReadAtCreateStandsAtItsFirstRunContent) {
  fs::path docs = freshDocuments("reload");
  Launch l(docs);
  ASSERT_TRUE(l.ok);
  // Damaged after start-up shaped it, before the scene reads it again.
  writeText(docs / "boughtCharacters.json", "[1, 0, ");
  // This is valid JSON with its key absent, unlike the cut-off hero list above; the counter still
  // reads as 3.
  writeText(docs / "defSet.json", "{}");
  profile::load();
  EXPECT_TRUE(profile::ownedHeroes().owns(1));
  EXPECT_FALSE(profile::ownedHeroes().owns(2));
  EXPECT_EQ(profile::adCounter(), 3);
  // The purchase saves the whole table held in memory, so the damaged file becomes a full list of
  // 56 again, with heroes 1 and 2 owned. The second argument is what ends up in hits.data.
  profile::buyHero(2, 40);
  EXPECT_EQ(l.json("boughtCharacters.json"), withOwned(flags(1, 56), {2}));
  EXPECT_EQ(l.text("hits.data"), "40");
  EXPECT_TRUE(profile::ownedHeroes().owns(2));
}
