// The hero roster: for each of the 56 heroes the skin worn at each of the six
// power stages, and the colour of the power-up particles at each stage.
//
// Pure data, shared by the game and the content generator (which draws every
// skin named here). Rows are hero indexes 1..56 and are never reordered or
// removed: saved profiles store hero numbers. Heroes are only ever appended.
// Hero 1 is owned from the start. Stage 1 is the everyday skin, also worn by
// every enemy.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace heroSettings {

inline constexpr int kHeroCount = 56;
inline constexpr int kStageCount = 6;

/// A particle colour: red, green, blue, each 0..1.
using Color = std::array<double, 3>;

/// Skin names by hero (row 0 is hero 1) and stage (column 0 is stage 1).
extern const std::array<std::array<std::string_view, kStageCount>, kHeroCount> heroes;
/// Power-up particle colours by hero and stage, indexed like `heroes`.
extern const std::array<std::array<Color, kStageCount>, kHeroCount> powerup;

/// 56.
constexpr int heroCount() { return kHeroCount; }
/// True for 1..56.
constexpr bool isHero(int hero) { return hero >= 1 && hero <= kHeroCount; }

/// Skin of `hero` (1..56) at power `stage` (1..6). Out-of-range numbers are
/// clamped to the nearest valid one, so a damaged profile still shows a hero.
std::string_view skin(int hero, int stage);
/// Power-up colour of `hero` at `stage`, both 1-based and clamped like `skin`.
Color powerupColor(int hero, int stage);

/// The distinct skin names (85), in order of first appearance in the roster.
const std::vector<std::string>& skinNames();
/// The distinct skins of one hero, in stage order (1 to 6 entries).
std::vector<std::string> heroSkins(int hero);
/// The hero (1..56) wearing `skinName`, or 0 when no hero does.
int heroOfSkin(std::string_view skinName);
/// First stage (1..6) at which `skinName` is worn, or 0 when no hero wears it.
int stageOfSkin(std::string_view skinName);

}  // namespace heroSettings
