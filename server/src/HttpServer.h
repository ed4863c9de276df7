#pragma once
// The service's connection layer: an event-driven HTTP/1.1 server (a few I/O threads for every
// connection) that reads whole, bounded requests, runs their routes' handlers on bounded pools
// and writes each answer in one send. Slow, idle or many clients cost memory and a timer each,
// never a thread:
// - the request line and headers must arrive within a deadline, and the body within another;
//   a kept-alive connection may idle between requests for a while, then it is closed;
// - at most `maxConnections` are open; one more is answered 503 and closed at once;
// - headers are bounded in bytes and in count (431), the body in bytes whatever its transfer
//   encoding (413 as soon as the limit is passed, nothing more is read), compressed bodies are
//   refused (415: nothing is ever inflated);
// - `Quick` and `Blocking` routes have pools of their own, each with a bounded queue: past it
//   a request is answered 503 at once, so waiting submissions never hold up reads or health.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Http.h"

namespace board::http {

struct ServerConfig {
  size_t maxBody = 1 << 20;
  size_t maxHeaderBytes = 16 << 10;  // the request line and every header together
  size_t maxHeaderCount = 100;
  std::chrono::milliseconds headerTimeout{10000};  // from a request's first byte (a new connection's
                                                   // start) to its last header
  std::chrono::milliseconds bodyTimeout{10000};    // from the last header to the body's end
  std::chrono::milliseconds idleTimeout{30000};    // a kept-alive connection between requests
  std::chrono::milliseconds writeTimeout{10000};   // an answer's send
  size_t maxConnections = 4096;
  int ioThreads = 2;
  int quickThreads = 8, blockingThreads = 24;
  size_t quickQueue = 4096, blockingQueue = 96;  // waiting requests past the busy threads
  std::vector<std::string> corsOrigins;          // exact origins, e.g. "https://play.example.org"
  std::vector<std::string> trustedProxies;       // peer addresses whose X-Real-IP / X-Forwarded-For count
};

// How the service may bind: "HOST:PORT", "[V6]:PORT" or ":PORT" (every address, v4 and v6).
struct ListenAddress {
  std::string host;  // empty: every address
  unsigned short port = 0;
};
// nullopt with *why set when the text is none of those forms, the host is no IP address (or
// "localhost") or the port is not 1..65535 (0: any free port).
std::optional<ListenAddress> parseListen(std::string_view text, std::string* why);

bool isIpAddress(std::string_view text);

class HttpServer {
 public:
  HttpServer(Router router, ServerConfig config);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; returns the port (the one chosen when port is 0). Throws
  // std::system_error when the address cannot be bound.
  unsigned short listen(const ListenAddress& where);
  // Serves until stop(): the answers under way are finished first.
  void run();
  // From any thread.
  void stop();

  // For tests and logs.
  size_t openConnections() const;

  struct Impl;  // the insides, seen by the connections

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace board::http
