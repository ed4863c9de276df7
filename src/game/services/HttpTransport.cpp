/*
 * Performs blocking HTTP exchanges with cpp-httplib under a deadline for the whole exchange.
 * exchange() sets the deadline and wakes a watchdog thread, which stops the client if the time
 * runs out first. The flags and the deadline are shared under m_, which is not held during the
 * network call, so cancel() and the watchdog can step in. There is one deadline and one busy flag,
 * so exchanges must come one at a time.
 */
#include "game/services/HttpTransport.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace gameservices {

namespace {

using Clock = std::chrono::steady_clock;

// cpp-httplib's timeouts count per read, so a peer sending a byte now and then holds a request
// for ever: a watchdog thread cuts the connection at the exchange's deadline.
class NativeTransport : public HttpTransport {
 public:
  NativeTransport(const std::string& origin, const TransportLimits& limits) : limits_(limits), cli_(origin) {
    // Split into whole seconds and leftover microseconds: 2.5 s becomes 2500000, passed as 2 and
    // 500000.
    const auto connectUs = static_cast<long>(limits.connectSeconds * 1e6);
    cli_.set_connection_timeout(connectUs / 1000000, connectUs % 1000000);
    const auto readUs = static_cast<long>(limits.deadlineSeconds * 1e6);
    cli_.set_read_timeout(readUs / 1000000, readUs % 1000000);
    cli_.set_write_timeout(readUs / 1000000, readUs % 1000000);
    cli_.set_keep_alive(true);
    cli_.set_follow_location(false);
    // Started last, when all that watch() uses has been constructed.
    watchdog_ = std::thread([this] { watch(); });
  }

  ~NativeTransport() override {
    {
      std::lock_guard<std::mutex> lock(m_);
      // Set under the lock, so the watchdog cannot miss it between testing quit_ and going to
      // sleep.
      quit_ = true;
    }
    cv_.notify_all();
    watchdog_.join();
  }

  HttpAnswer exchange(const HttpRequest& r) override {
    HttpAnswer a;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (cancelled_) return {0, "", "cancelled"};
      deadline_ = Clock::now() + std::chrono::microseconds(static_cast<long>(limits_.deadlineSeconds * 1e6));
      busy_ = true;
      cut_ = false;
    }
    cv_.notify_all();
    httplib::Request req;
    req.method = r.method;
    req.path = r.path;
    for (auto& [k, v] : r.headers) req.headers.emplace(k, v);
    if (r.method != "GET") {
      req.body = r.body;
      req.headers.emplace("Content-Type", "application/json");
    }
    bool tooLarge = false;
    std::string body;
    req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
      // Checked before appending, so the buffer never exceeds the limit: with 65536 allowed and
      // 65000 held, a chunk of 1000 is refused. Returning false aborts the transfer.
      if (body.size() + n > limits_.maxBody) {
        tooLarge = true;
        return false;
      }
      body.append(data, n);
      return true;
    };
    httplib::Response res;
    httplib::Error err = httplib::Error::Success;
    const bool ok = cli_.send(req, res, err);
    bool cut;
    {
      std::lock_guard<std::mutex> lock(m_);
      busy_ = false;
      cut = cut_;
    }
    // An oversized body or a cut also makes send() fail, so these two are tested first to report
    // the real cause.
    if (tooLarge) return {0, "", "the answer is too large"};
    if (cut) return {0, "", "no answer within the deadline"};
    if (!ok) return {0, "", httplib::to_string(err)};
    a.status = res.status;
    a.body = std::move(body);
    return a;
  }

  void cancel() override {
    {
      std::lock_guard<std::mutex> lock(m_);
      cancelled_ = true;
    }
    cli_.stop();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(m_);
    while (!quit_) {
      if (!busy_) {
        cv_.wait(lock);
        continue;
      }
      // Waits can end early or for a newer exchange, so the loop rereads the state and deadline
      // each time.
      if (Clock::now() < deadline_) {
        cv_.wait_until(lock, deadline_);
        continue;
      }
      cut_ = true;
      busy_ = false;
      // Released while stopping, so that exchange() can take m_ and finish.
      lock.unlock();
      cli_.stop();
      lock.lock();
    }
  }

  TransportLimits limits_;
  httplib::Client cli_;
  std::mutex m_;
  std::condition_variable cv_;
  bool quit_ = false, busy_ = false, cut_ = false, cancelled_ = false;
  Clock::time_point deadline_;
  std::thread watchdog_;
};

}  // namespace

std::unique_ptr<HttpTransport> nativeTransport(const std::string& origin, const TransportLimits& limits) {
  return std::make_unique<NativeTransport>(origin, limits);
}

std::unique_ptr<HttpTransport> boardTransport(const std::string& origin, const TransportLimits& limits) {
  return nativeTransport(origin, limits);
}

}  // namespace gameservices
