#pragma once
// The schema's migrations, embedded from server/migrations at build time, in version order.
#include <string>
#include <vector>

namespace board {
struct Migration {
  int version;
  const char* file;
  const char* sql;
};
const std::vector<Migration>& migrations();
}  // namespace board
