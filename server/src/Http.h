#pragma once
// The seam between the service's connection layer (accepting, reading and bounding requests,
// writing answers) and its handlers (what a request means). Handlers see whole, bounded
// requests and return whole answers; they never see a socket.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace board::http {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;      // "GET", "POST", "PUT", "OPTIONS"
  std::string rawPath;     // the target's path exactly as sent (percent-encoded), no query
  std::string path;        // the same, percent-decoded
  Fields query;            // decoded names and values, in order
  Fields params;           // the route's "{name}" segments, decoded
  Fields headers;          // names in lower case
  std::string body;        // at most the configured limit, whatever the transfer encoding
  std::string remoteAddress;  // the peer; behind a trusted proxy, the client the proxy names

  // The first header / query value / route parameter of that name, or nullptr.
  const std::string* header(std::string_view lowerName) const { return find(headers, lowerName); }
  const std::string* queryValue(std::string_view name) const { return find(query, name); }
  const std::string* param(std::string_view name) const { return find(params, name); }

 private:
  static const std::string* find(const Fields& f, std::string_view name) {
    for (const auto& [k, v] : f)
      if (k == name) return &v;
    return nullptr;
  }
};

struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  Fields headers;  // extra answer headers
};

using Handler = std::function<Response(const Request&)>;

// How a route's handler may spend its time: `Quick` answers from memory or one short query and
// runs beside the I/O; `Blocking` may wait (a submission waits for its replay) and runs on a
// bounded pool of its own, so waiting submissions never hold up reads or health.
enum class Cost { Quick, Blocking };

struct Route {
  std::string method;
  std::string pattern;  // "/v1/boards/{board}/top": literal segments and "{name}" segments
  Cost cost = Cost::Quick;
  Handler handler;
};

}  // namespace board::http
