/*
 * Gives each UTC day one seed and decides whether a run belongs to its day's board. today() and
 * accepts() look a seed up in a small cache under a mutex, then in the store; only today() draws a
 * missing one.
 */
#include "Daily.h"

#include <chrono>
#include <cstdio>

#include "online/Daily.h"
#include "online/Sign.h"

namespace board {

namespace {

using namespace std::chrono;

// Rounds down where C++ division rounds toward zero: second -1 gives day -1, 1969-12-31, not day
// 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

std::string dayOf(int64_t unixSeconds) {
  const year_month_day d{sys_days{days{floorDiv(unixSeconds, 86400)}}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}

std::optional<int64_t> dayStart(const std::string& day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (day[i] < '0' || day[i] > '9') return std::nullopt;
  // The digits were checked above, so stoi cannot throw; ok() then refuses dates such as
  // 2023-02-30.
  const year_month_day d{year{std::stoi(day.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(day.substr(5, 2)))},
                         std::chrono::day{static_cast<unsigned>(std::stoi(day.substr(8, 2)))}};
  if (!d.ok() || d.year() < year{2000}) return std::nullopt;
  return static_cast<int64_t>(sys_days{d}.time_since_epoch().count()) * 86400;
}

DailySeeds::DailySeeds(DailyStore& store, Clock now) : store_(store), now_(std::move(now)) {}

DailySeeds::Today DailySeeds::today() {
  Today t;
  t.day = dayOf(now_());
  t.board = kDailyPrefix + t.day;
  t.ends = *dayStart(t.day) + 86400;
  if (auto s = seedOf(t.day)) {
    t.seed = *s;
    return t;
  }
  // The first to ask draws it; a copy of the service that drew first wins.
  const int64_t candidate = 1 + static_cast<int64_t>(std::stoull(online::randomHex(4), nullptr, 16) % 2147483647ull);
  // The store returns the seed that holds, perhaps another copy's, so that one is cached and not
  // the candidate.
  t.seed = store_.drawDailySeed(t.day, candidate);
  std::lock_guard<std::mutex> lock(m_);
  known_[t.day] = t.seed;
  while (known_.size() > 4) known_.erase(known_.begin());  // the oldest day first: the keys sort as dates
  return t;
}

bool DailySeeds::open(const std::string& day) const {
  const auto start = dayStart(day);
  if (!start) return false;
  const int64_t now = now_();
  return now >= *start && now < *start + 86400 + kGraceSeconds;
}

std::optional<int64_t> DailySeeds::seedOf(const std::string& day) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (auto it = known_.find(day); it != known_.end()) return it->second;
  }
  // Queried without the lock, so a slow store does not block other threads. A missing seed is not
  // cached, so a later draw is seen.
  auto s = store_.dailySeed(day);
  if (s) {
    std::lock_guard<std::mutex> lock(m_);
    known_[day] = *s;
    while (known_.size() > 4) known_.erase(known_.begin());
  }
  return s;
}

bool DailySeeds::accepts(const std::string& board, const online::RunRecord& run) {
  if (!isDailyBoard(board)) return false;
  const std::string day = board.substr(std::char_traits<char>::length(kDailyPrefix));
  // Closed days are refused before any seed lookup.
  if (!open(day) || run.daily != day) return false;
  const auto seed = seedOf(day);
  return seed && run.seed == static_cast<uint64_t>(*seed) && run.pool == online::dailyPool(run.seed);
}

}  // namespace board
