/*
 * Turns a stored run into the body a watcher gets, and keeps such bodies in a cache bounded in
 * bytes. The cache pairs a list, latest use first, with a map from run id to list node; both
 * change together with the byte count under one mutex. Bodies are shared pointers, so one handed
 * out by find() outlives its eviction.
 */
#include "Records.h"

#include <nlohmann/json.hpp>

#include "Signature.h"
#include "online/RunCheck.h"

namespace board {

bool isRunId(const std::string& id) { return isLowerHex(id, 64, 64); }

std::optional<std::string> runAnswer(const StoredRun& s) {
  // The database keeps the record as JSON of its own spelling: it goes out in its canonical
  // form again, the text its id is the hash of.
  auto j = nlohmann::json::parse(s.run, nullptr, false);
  std::string why;
  auto run = j.is_discarded() ? std::nullopt : online::checkRun(j, &why);
  if (!run) return std::nullopt;
  const nlohmann::json head = {{"name", s.name}, {"score", s.score}, {"board", s.board}};
  std::string out = head.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The head's closing brace goes, so the run can be appended as text; passing it through the JSON
  // library again could respell it.
  out.pop_back();
  out += ",\"run\":" + online::canonicalRun(*run) + "}";
  return out;
}

RecordCache::Body RecordCache::find(const std::string& id) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = where_.find(id);
  if (it == where_.end()) return nullptr;
  // splice relinks the node without copying it, so the iterator kept in the map stays valid.
  order_.splice(order_.begin(), order_, it->second);
  return it->second->second;
}

void RecordCache::put(const std::string& id, Body body) {
  if (!body) return;
  const size_t c = cost(id, body);
  std::lock_guard<std::mutex> lock(m_);
  // An entry under the same id leaves first, or its bytes would be counted twice. It goes even
  // when the new body then proves too large to keep.
  if (auto it = where_.find(id); it != where_.end()) {
    bytes_ -= cost(it->first, it->second->second);
    order_.erase(it->second);
    where_.erase(it);
  }
  if (c > budget_) return;
  // With a budget of 1000 and c = 200, entries leave from the back until at most 800 bytes are
  // held.
  while (bytes_ + c > budget_ && !order_.empty()) {
    bytes_ -= cost(order_.back().first, order_.back().second);
    // The map entry goes before pop_back, since its key is read from the node.
    where_.erase(order_.back().first);
    order_.pop_back();
  }
  order_.emplace_front(id, std::move(body));
  where_[id] = order_.begin();
  bytes_ += c;
}

size_t RecordCache::bytes() const {
  std::lock_guard<std::mutex> lock(m_);
  return bytes_;
}

size_t RecordCache::size() const {
  std::lock_guard<std::mutex> lock(m_);
  return order_.size();
}

}  // namespace board
