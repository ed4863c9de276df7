#pragma once
// Stored runs to watch: `GET /v1/runs/{runId}` answers with a run's canonical record, the
// player's name, the score and the board, and nothing private (no player id, secret or
// submission id). A run never changes once stored, so its answers are kept in a small cache
// in memory, least recently used first out, bounded in bytes.
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace board {

// A stored run as the database holds it.
struct StoredRun {
  std::string run;  // the record's JSON as stored
  long score = 0;
  std::string name, board;
};

// A run's id: the hex of its canonical record's SHA-256, as the entries of a board name it.
bool isRunId(const std::string& id);

// The answer's body for a stored run: {"run": <canonical record>, "name", "score", "board"};
// nothing when the stored record is not a run record of this service.
std::optional<std::string> runAnswer(const StoredRun& s);

class RecordCache {
 public:
  explicit RecordCache(size_t budgetBytes) : budget_(budgetBytes) {}
  using Body = std::shared_ptr<const std::string>;
  // The answer kept for a run, made the most recently used.
  Body find(const std::string& id);
  // Keep an answer, dropping the least recently used ones beyond the budget (an answer larger
  // than the whole budget is not kept).
  void put(const std::string& id, Body body);
  size_t bytes() const;
  size_t size() const;

 private:
  static size_t cost(const std::string& id, const Body& b) { return id.size() + b->size() + kOverhead; }
  static constexpr size_t kOverhead = 128;  // the list node, the map entry and the string headers
  using Item = std::pair<std::string, Body>;
  size_t budget_, bytes_ = 0;
  mutable std::mutex m_;
  std::list<Item> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Item>::iterator> where_;
};

}  // namespace board
