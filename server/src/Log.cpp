/*
 * Writes each entry to standard error as one flushed JSON line, under a mutex so that lines from
 * different threads don't mix.
 */
#include "Log.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace board {

void log(const std::string& level, const std::string& msg, nlohmann::json fields) {
  using namespace std::chrono;
  double t = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1e6;
  nlohmann::json line = {{"ts", t}, {"level", level}, {"msg", msg}};
  for (auto& [k, v] : fields.items()) line[k] = v;
  // Invalid UTF-8 is replaced here; the library's default would throw.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace board
