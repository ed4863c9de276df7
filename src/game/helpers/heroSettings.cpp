/*
 * Answers which skin and power-up colour belong to a hero at a stage, from two tables with one
 * layout: row hero - 1, column stage - 1. The skins are written out by hand; the colours are
 * computed during static initialisation, so another file's static initialiser cannot count on
 * them. Lookups by number clamp first, while lookups by name scan the skin table and give 0 for an
 * unknown name.
 */
#include "heroSettings.h"

#include <algorithm>
#include <cmath>

#include "engine/Hsv.h"

namespace heroSettings {

namespace {

using Row = std::array<std::string_view, kStageCount>;

// Row for a hero who looks the same at each stage. The six copies match kStageCount; with a larger
// count the extra columns would silently become empty names.
constexpr Row one(std::string_view s) { return {s, s, s, s, s, s}; }

}  // namespace

// clang-format off
const std::array<Row, kHeroCount> heroes = {{
    {"scrapNormal", "scrapBronze", "scrapSilver", "scrapGold", "scrapRuby", "scrapStar"},  // 1, the starter
    one("brix"),
    one("tundra"),
    {"tusk", "tuskRed", "tuskKing", "tuskKing", "tuskKing", "tuskKing"},
    one("mulch"),
    one("pepper"),
    {"zap", "zapEX", "zapVX", "zapMAX", "zapTX", "zapTX"},
    one("nougat"),
    one("fennel"),
    one("gravel"),                                                                       // 10
    {"tiko", "tikoMax", "tikoMax", "tikoMax", "tikoMax", "tikoMax"},
    one("quint"),
    one("dozer"),
    {"rudd", "ruddHD", "ruddOX", "ruddOX", "ruddOX", "ruddOX"},
    one("marlo"),
    one("sprig"),
    one("kettle"),
    {"pipa", "pipaBronze", "pipaGold", "pipaGold", "pipaGold", "pipaGold"},
    one("thimble"),
    one("tumble"),                                                                       // 20
    one("brisket"),
    {"nell", "nell", "nellFury", "nellFury", "nellFury", "nellFury"},
    one("sable"),
    one("chomp"),
    {"moko", "moko2", "moko3", "moko4", "moko5", "moko5"},
    one("yeti"),
    one("pumice"),
    {"kovo", "kovoHot", "kovoBlaze", "kovoBlaze", "kovoBlaze", "kovoBlaze"},
    one("ferro"),
    one("olive"),                                                                        // 30
    one("parsnip"),
    {"otto", "otto", "otto", "otto", "otto", "ottoOmega"},
    one("taro"),
    one("skiff"),
    {"vexa", "vexaII", "vexaIII", "vexaIII", "vexaIII", "vexaIII"},
    one("mango"),
    one("cobble"),
    one("612"),
    {"grub", "grubGold", "grubGold", "grubGold", "grubGold", "grubGold"},
    one("piston"),                                                                       // 40
    one("rivet"),
    one("juniper"),
    {"dunk", "dunkPro", "dunkAce", "dunkAce", "dunkAce", "dunkAce"},
    one("clover"),
    one("grizzle"),
    one("tofu"),
    one("R"),
    one("dimple"),
    one("zest"),
    one("walnut"),                                                                       // 50
    one("soot"),
    one("58"),
    one("hobnail"),
    one("drizzle"),
    one("saffron"),
    one("tallow"),                                                                       // 56
}};
// clang-format on

namespace {

Color hsv(double hueDeg, double s, double v) {
  const auto rgb = eng::hsvToRgb(hueDeg, s, v);
  auto q = [](double u) { return std::round(u * 100) / 100; };  // two decimals, stable data
  return {q(rgb[0]), q(rgb[1]), q(rgb[2])};
}

// Each hero starts its power-up colours at its own hue and walks a fifth of the
// way round the colour wheel per stage, getting brighter, so consecutive stages
// always differ clearly. Hero 1 climbs the metals of its skins.
std::array<std::array<Color, kStageCount>, kHeroCount> makePowerup() {
  std::array<std::array<Color, kStageCount>, kHeroCount> t{};
  for (int h = 0; h < kHeroCount; ++h) {
    // The golden angle spreads neighbouring heroes around the wheel: h = 3 gives 412.524, so base
    // 52.524. Adding s * 72 can pass 360 again, and stage 6 returns to the hue of stage 1, told
    // apart by saturation 0.57 against 0.25 and brightness 1.0 against 0.8.
    double base = std::fmod(h * 137.508, 360.0);
    for (int s = 0; s < kStageCount; ++s)
      t[h][s] = hsv(base + s * 72.0, s == 0 ? 0.25 : 0.85 - 0.07 * (s - 1), 0.8 + 0.04 * s);
  }
  // Replaces the row the loop computed for hero 1, so this must come after the loop.
  t[0] = {{{1.0, 1.0, 1.0},      // everyday
           {0.86, 0.52, 0.24},   // bronze
           {0.78, 0.88, 1.0},    // silver
           {1.0, 0.84, 0.2},     // gold
           {1.0, 0.22, 0.35},    // ruby
           {0.55, 0.4, 1.0}}};   // star
  return t;
}

}  // namespace

const std::array<std::array<Color, kStageCount>, kHeroCount> powerup = makePowerup();

// Clamping comes before the callers subtract 1: hero 0 becomes 1 and reads row 0, and 99 becomes
// 56 and reads row 55.
static int clampHero(int hero) { return std::clamp(hero, 1, kHeroCount); }
static int clampStage(int stage) { return std::clamp(stage, 1, kStageCount); }

// The view points at a string literal of the table, so it stays valid for the whole program.
std::string_view skin(int hero, int stage) { return heroes[clampHero(hero) - 1][clampStage(stage) - 1]; }

Color powerupColor(int hero, int stage) { return powerup[clampHero(hero) - 1][clampStage(stage) - 1]; }

// Built on the first call and kept, so the returned reference stays valid. Repeats within a row
// are dropped: the tusk row adds three names, not six.
const std::vector<std::string>& skinNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& row : heroes)
      for (auto s : row)
        if (std::find(out.begin(), out.end(), s) == out.end()) out.emplace_back(s);
    return out;
  }();
  return names;
}

std::vector<std::string> heroSkins(int hero) {
  std::vector<std::string> out;
  for (auto s : heroes[clampHero(hero) - 1])
    if (std::find(out.begin(), out.end(), s) == out.end()) out.emplace_back(s);
  return out;
}

// Exact, case-sensitive match, first row wins, so a name must not be shared by two heroes. Digits
// in a name are not a hero number: "612" gives 38.
int heroOfSkin(std::string_view skinName) {
  for (int h = 0; h < kHeroCount; ++h)
    for (auto s : heroes[h])
      if (s == skinName) return h + 1;
  return 0;
}

// Columns are scanned from the left, so a skin worn for several stages gives the earliest:
// "tuskKing" fills stages 3 to 6 and gives 3.
int stageOfSkin(std::string_view skinName) {
  for (const auto& row : heroes)
    for (int s = 0; s < kStageCount; ++s)
      if (row[s] == skinName) return s + 1;
  return 0;
}

}  // namespace heroSettings
