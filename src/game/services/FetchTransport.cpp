/*
 * Runs HTTP exchanges through the page's fetch without blocking the frame thread. start() files
 * the callback under a fresh id and hands the request to JavaScript, which later calls
 * brawlorix_fetch_done with that id. The shared waiting() map links the two, and each transport
 * also keeps its own ids so that cancel() can withdraw just those.
 */
#include "game/services/FetchTransport.h"

#include <emscripten.h>

#include <cstdlib>
#include <map>
#include <set>

extern "C" {
// FetchTransport.js
void brawlorix_fetch_start(int id, const char* method, const char* url, const char* headers, const char* body,
                           int maxBody, int deadlineMs);
void brawlorix_fetch_cancel(int id);
char* brawlorix_board_url(const char* fallback);
}

namespace gameservices {

namespace {

class FetchTransport;

struct Waiting {
  // Not owned: the transport's destructor cancels its exchanges, so no entry outlives its owner.
  FetchTransport* owner;
  std::function<void(HttpAnswer)> done;
};

// Exchanges under way, by the id the page answers with.
std::map<int, Waiting>& waiting() {
  static std::map<int, Waiting> w;
  return w;
}
int lastId = 0;

class FetchTransport : public HttpTransport {
 public:
  FetchTransport(std::string origin, const TransportLimits& limits) : origin_(std::move(origin)), limits_(limits) {}
  ~FetchTransport() override { cancel(); }

  HttpAnswer exchange(const HttpRequest&) override { return {0, "", "the page's transport answers later"}; }
  bool answersLater() const override { return true; }

  void start(const HttpRequest& r, std::function<void(HttpAnswer)> done) override {
    if (cancelled_) {
      // After cancel() nothing reaches the page; the callback gets its failure inside this call,
      // before start() returns.
      done({0, "", "cancelled"});
      return;
    }
    const int id = ++lastId;
    // Filed before the fetch starts, so the id is already known whenever the page answers.
    waiting()[id] = {this, std::move(done)};
    mine_.insert(id);
    std::string headers;
    for (auto& [k, v] : r.headers) headers += k + ": " + v + "\n";
    const bool withBody = r.method != "GET";
    if (withBody) headers += "Content-Type: application/json\n";
    brawlorix_fetch_start(id, r.method.c_str(), (origin_ + r.path).c_str(), headers.c_str(),
                          withBody ? r.body.c_str() : nullptr, static_cast<int>(limits_.maxBody),
                          static_cast<int>(limits_.deadlineSeconds * 1000));
  }

  void cancel() override {
    cancelled_ = true;
    for (int id : mine_) {
      brawlorix_fetch_cancel(id);
      // Dropping the entry destroys the callback unrun, and a late answer for this id then finds
      // nothing.
      waiting().erase(id);
    }
    mine_.clear();
  }

  void answered(int id) { mine_.erase(id); }
  size_t maxBody() const { return limits_.maxBody; }

 private:
  std::string origin_;
  TransportLimits limits_;
  bool cancelled_ = false;
  std::set<int> mine_;
};

}  // namespace

std::unique_ptr<HttpTransport> fetchTransport(const std::string& origin, const TransportLimits& limits) {
  return std::make_unique<FetchTransport>(origin, limits);
}

std::unique_ptr<HttpTransport> boardTransport(const std::string& origin, const TransportLimits& limits) {
  return fetchTransport(origin, limits);
}

std::string pageBoardUrl(const std::string& fallback) {
  char* chosen = brawlorix_board_url(fallback.c_str());
  std::string url = chosen ? chosen : "";
  // The string the page returns is the caller's to free; null is accepted and gives an empty
  // address.
  std::free(chosen);
  return url;
}

}  // namespace gameservices

// The page's answer to an exchange: a status and the body (at most the limit), or status 0
// and why there is none. Runs between frames.
extern "C" EMSCRIPTEN_KEEPALIVE void brawlorix_fetch_done(int id, int status, const char* body, int length, const char* error) {
  using namespace gameservices;
  auto it = waiting().find(id);
  if (it == waiting().end()) return;  // cancelled meanwhile
  // Taken out of the map before the callback runs, since that callback may start or cancel
  // exchanges itself.
  Waiting w = std::move(it->second);
  waiting().erase(it);
  w.owner->answered(id);
  HttpAnswer a;
  // The owner is last used here: the callback below may destroy it. A body of exactly maxBody()
  // bytes still passes.
  if (status > 0 && length >= 0 && static_cast<size_t>(length) <= w.owner->maxBody()) {
    a.status = status;
    if (body && length > 0) a.body.assign(body, static_cast<size_t>(length));
  } else {
    a.error = status > 0 ? "the answer is too large" : error ? error : "no answer";
  }
  w.done(std::move(a));
}
