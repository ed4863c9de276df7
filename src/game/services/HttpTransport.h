#pragma once
// The seam between the online provider and the network: one request out, one bounded answer
// back. The native transport runs on the provider's network thread and blocks there, never
// longer than its deadline; nothing it hands back is larger than its body limit. The browser's
// cannot block: it starts an exchange and answers between frames.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gameservices {

struct HttpRequest {
  std::string method = "GET";
  std::string path;  // as sent (and signed): already percent-encoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // JSON, when there is one
};

struct HttpAnswer {
  int status = 0;     // 0: no answer (no connection, cut at the deadline, too large, cancelled)
  std::string body;   // at most the body limit
  std::string error;  // why there is no answer, in a few words
};

struct TransportLimits {
  size_t maxBody = 64 * 1024;    // an answer's body; anything longer is no answer
  double deadlineSeconds = 10;   // the whole exchange, connection to last byte, by the wall clock
  double connectSeconds = 2;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // One exchange, blocking the calling thread for at most the deadline.
  virtual HttpAnswer exchange(const HttpRequest& request) = 0;
  // From any thread: cuts an exchange under way, and every later one fails at once.
  virtual void cancel() = 0;

  // A transport that cannot block (the page's fetch) answers later instead: start() returns at
  // once and `done` runs on the frame thread, between frames, exactly once (never after
  // cancel()). Its exchange() is not called.
  virtual bool answersLater() const { return false; }
  virtual void start(const HttpRequest& request, std::function<void(HttpAnswer)> done) { done(exchange(request)); }
};

// The transport the online provider uses where it runs: the native one on the desktop, the
// page's fetch in the browser.
std::unique_ptr<HttpTransport> boardTransport(const std::string& origin, const TransportLimits& limits);

// "http://host:port" (no path): the board's origin.
std::unique_ptr<HttpTransport> nativeTransport(const std::string& origin, const TransportLimits& limits = {});

}  // namespace gameservices
