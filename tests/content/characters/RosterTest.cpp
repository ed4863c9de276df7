// The hero roster: its shape, the skin patterns, names and power-up colours.
#include "game/helpers/heroSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace {

// Reduces a hero's six skins to their repetition pattern, with letters given out in order of first
// appearance. Skins x, x, y, y, y, y become "AABBBB", whatever the names are, so heroes can be
// grouped by shape.
std::string patternOf(int hero) {
  std::map<std::string_view, char> letter;
  std::string p;
  for (int s = 1; s <= 6; ++s) {
    auto k = heroSettings::skin(hero, s);
    // The right side of an assignment is evaluated first, so size() is read before letter[k]
    // inserts the key: the first skin gets 'A', the next new one 'B'.
    if (!letter.count(k)) letter[k] = static_cast<char>('A' + letter.size());
    p += letter[k];
  }
  return p;
}

TEST(Roster, HasFiftySixHeroesInTheRequiredSkinPatterns) {
  ASSERT_EQ(heroSettings::heroCount(), 56);
  std::map<std::string, int> patterns;
  for (int h = 1; h <= 56; ++h) patterns[patternOf(h)]++;
  // The counts add up to 56 heroes. Multiplied by the distinct letters they give 43 + 6 + 10 + 18
  // + 4 + 2 + 2 = 85 skins, the number the next test expects, so a changed pattern usually means
  // changing both.
  std::map<std::string, int> expected = {{"AAAAAA", 43}, {"ABCDEF", 1}, {"ABCDEE", 2}, {"ABCCCC", 6},
                                         {"ABBBBB", 2},  {"AABBBB", 1}, {"AAAAAB", 1}};
  EXPECT_EQ(patterns, expected);
}

TEST(Roster, EightyFiveDistinctSkinsNoneSharedBetweenHeroes) {
  const auto& names = heroSettings::skinNames();
  ASSERT_EQ(names.size(), 85u);
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), 85u);
  for (const auto& n : names) {
    int owners = 0;
    for (int h = 1; h <= 56; ++h) {
      auto row = heroSettings::heroSkins(h);
      // The comparison turns the count into 0 or 1, so a skin that fills several stages of one
      // hero still adds a single owner.
      owners += std::count(row.begin(), row.end(), n) > 0;
    }
    EXPECT_EQ(owners, 1) << n;
    EXPECT_EQ(heroSettings::heroOfSkin(n) != 0, true) << n;
  }
  // Zero means "no such skin", which is why the loop above compares the result with 0.
  EXPECT_EQ(heroSettings::heroOfSkin("nobody"), 0);
}

TEST(Roster, SkinNamesHaveTheExpectedShapes) {
  int digitsOnly = 0, singleCapital = 0, lowerStart = 0, tagged = 0;
  for (const auto& n : heroSettings::skinNames()) {
    ASSERT_FALSE(n.empty());
    EXPECT_LE(n.size(), 12u) << n;
    // The cast matters: the cctype functions are undefined for negative values, which a plain char
    // can hold.
    for (char c : n) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << n;
    if (std::all_of(n.begin(), n.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) ++digitsOnly;
    if (n.size() == 1 && std::isupper(static_cast<unsigned char>(n[0]))) ++singleCapital;
    if (std::islower(static_cast<unsigned char>(n[0]))) ++lowerStart;
    // The search starts at the second character, so a leading capital does not count. The
    // non-empty assertion above is what makes begin() + 1 valid.
    if (std::any_of(n.begin() + 1, n.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); })) ++tagged;
  }
  EXPECT_GE(digitsOnly, 1);
  EXPECT_EQ(singleCapital, 1);
  // Integer division gives 42, so at least 43 names must start with a small letter.
  EXPECT_GT(lowerStart, 85 / 2);
  EXPECT_GE(tagged, 5);
}

TEST(Roster, AccessorsAreOneBasedAndClampOutOfRangeNumbers) {
  EXPECT_EQ(heroSettings::skin(1, 1), heroSettings::heroes[0][0]);
  EXPECT_EQ(heroSettings::skin(56, 6), heroSettings::heroes[55][5]);
  // Hero and stage are clamped separately to the nearest valid number: 0, 0 reads as 1, 1 and 99,
  // 9 as 56, 6. isHero does not clamp, so it is the way to tell a real number from a corrected
  // one.
  EXPECT_EQ(heroSettings::skin(0, 0), heroSettings::skin(1, 1));
  EXPECT_EQ(heroSettings::skin(99, 9), heroSettings::skin(56, 6));
  EXPECT_EQ(heroSettings::powerupColor(12, 3), heroSettings::powerup[11][2]);
  EXPECT_TRUE(heroSettings::isHero(1) && heroSettings::isHero(56));
  EXPECT_FALSE(heroSettings::isHero(0) || heroSettings::isHero(57));
}

TEST(Roster, TheStarterEscalatesThroughSixSkins) { EXPECT_EQ(patternOf(1), "ABCDEF"); }

TEST(Roster, PowerUpColoursAreValidAndEachStageClearlyDiffers) {
  for (int h = 1; h <= 56; ++h) {
    for (int s = 1; s <= 6; ++s)
      for (double c : heroSettings::powerupColor(h, s)) {
        EXPECT_GE(c, 0.0);
        EXPECT_LE(c, 1.0);
      }
    // Stage 1 is left out, so it may look like any other stage. The remaining five are compared in
    // ten pairs.
    for (int s = 2; s <= 6; ++s)
      for (int t = s + 1; t <= 6; ++t) {
        auto a = heroSettings::powerupColor(h, s), b = heroSettings::powerupColor(h, t);
        // The distance is the sum of the three channel differences: 0.1 in each channel makes 0.3
        // and passes, while 0.2 in a single channel does not.
        double d = std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
        EXPECT_GT(d, 0.25) << "hero " << h << " stages " << s << " and " << t;
      }
  }
}

}  // namespace
