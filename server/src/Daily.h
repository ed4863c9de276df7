#pragma once
// The daily challenge on the service's side: one seed a UTC day, drawn at random the first time
// the day is asked for and kept in the database (every copy of the service hands out the same
// one, and nobody can know it before the day), and the rule for the day's board,
// "daily-YYYY-MM-DD": it takes only runs of its own day, while the day lasts (and a few minutes
// after its midnight, for a run that ended just after it), played on the day's seed with the
// day's enemy pool, and needs no seed ticket.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "online/Run.h"

namespace board {

// Days as the daily names them, "YYYY-MM-DD" in UTC.
// The day of a moment (Unix seconds).
std::string dayOf(int64_t unixSeconds);
// The midnight that starts a day (Unix seconds); nothing for a text that is not a real day.
std::optional<int64_t> dayStart(const std::string& day);

inline constexpr const char* kDailyPrefix = "daily-";
inline bool isDailyBoard(const std::string& board) { return board.rfind(kDailyPrefix, 0) == 0; }

// Where the days' seeds are kept (the service's is the database).
class DailyStore {
 public:
  virtual ~DailyStore() = default;
  // The seed drawn for a day, if one was.
  virtual std::optional<int64_t> dailySeed(const std::string& day) = 0;
  // Keep `candidate` as the day's seed unless one is kept already (another copy of the service
  // may have drawn it first) and make the day's board; the day's seed either way.
  virtual int64_t drawDailySeed(const std::string& day, int64_t candidate) = 0;
};

class DailySeeds {
 public:
  using Clock = std::function<int64_t()>;  // now, in Unix seconds
  // Runs of a day are taken for this long after its end.
  static constexpr int kGraceSeconds = 10 * 60;

  DailySeeds(DailyStore& store, Clock now);

  struct Today {
    std::string day, board;
    int64_t seed = 0;
    int64_t ends = 0;  // the next midnight, Unix seconds
  };
  // Today's daily, its seed drawn now if nobody asked for it before.
  Today today();
  // Whether the board of `day` takes runs now: the day is today, or yesterday within the grace.
  bool open(const std::string& day) const;
  // Whether `run` may go to the board named `board` (a daily board): its day's board, open now,
  // the run of that day, on its seed, with that seed's enemy pool.
  bool accepts(const std::string& board, const online::RunRecord& run);
  int64_t now() const { return now_(); }

 private:
  std::optional<int64_t> seedOf(const std::string& day);
  DailyStore& store_;
  Clock now_;
  std::mutex m_;
  std::map<std::string, int64_t> known_;  // seeds of the last few days: kept once drawn
};

}  // namespace board
