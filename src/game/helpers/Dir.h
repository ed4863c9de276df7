#pragma once
// The four directions of the game: the sides enemies come from and the punches that answer
// them. One table holds what each direction means; the text ("up", ...) is only for the
// names the outside sees (events, dumps, tap zones' myName).
#include <array>
#include <optional>
#include <string_view>

enum class Dir { Up, Right, Down, Left };

namespace dir {

struct Row {
  Dir dir;
  std::string_view name;
  double dx, dy;    // one step that way, in content units (y grows downward)
  bool horizontal;  // on the x axis
};

inline constexpr std::array<Row, 4> kTable = {{{Dir::Up, "up", 0, -1, false},
                                               {Dir::Right, "right", 1, 0, true},
                                               {Dir::Down, "down", 0, 1, false},
                                               {Dir::Left, "left", -1, 0, true}}};

// Up, right, down, left: the order of the sides (1 to 4 where a number stands for one).
inline constexpr std::array<Dir, 4> kAll = {Dir::Up, Dir::Right, Dir::Down, Dir::Left};

constexpr const Row& row(Dir d) { return kTable[static_cast<size_t>(d)]; }
constexpr std::string_view name(Dir d) { return row(d).name; }
constexpr int number(Dir d) { return static_cast<int>(d) + 1; }
// 1 up, 2 right, 3 down, 4 left.
constexpr Dir fromNumber(int n) { return kAll[static_cast<size_t>((n - 1) % 4)]; }
constexpr std::optional<Dir> fromName(std::string_view text) {
  for (const Row& r : kTable)
    if (r.name == text) return r.dir;
  return std::nullopt;
}

}  // namespace dir
