#pragma once
// The seam between the service's connection layer (accepting, reading and bounding requests,
// writing answers) and its handlers (what a request means). Handlers see whole, bounded
// requests and return whole answers; they never see a socket.
#include <functional>
#include <optional>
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

// A JSON error answer: {"error": code, "message": message}.
Response errorResponse(int status, std::string_view code, std::string_view message);

// The value of a hexadecimal digit, either case; -1 for anything else.
inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding of a path segment or of a query name or value ('+' is a space when asked).
// nullopt for a malformed escape.
std::optional<std::string> percentDecode(std::string_view in, bool plusIsSpace);
bool validUtf8(std::string_view s);
// A whole number written plainly: an optional '-', then 1 to 18 digits, nothing else (no
// spaces, no '+'), within [lo, hi].
std::optional<long long> parseInteger(std::string_view s, long long lo, long long hi);

// The parts of a request target ("/a/b%20c?x=1&y"): fills rawPath, path and query. False when
// the target is not an absolute path, an escape is malformed or the decoded path or a query
// field is not UTF-8.
bool parseTarget(std::string_view target, Request& req);

// The route table: a request's method and path to a route, with the "{name}" segments
// decoded into params. Segments are split on the raw path, so an encoded '/' stays inside one.
class Router {
 public:
  explicit Router(std::vector<Route> routes);
  enum class Match { Found, NoPath, NoMethod };
  // The route for req (its method and rawPath); fills req.params on a match.
  Match match(Request& req, const Route** route) const;
  // The methods served on req's path (for an Allow header and CORS preflights).
  std::vector<std::string> methodsFor(const Request& req) const;
  const std::vector<Route>& routes() const { return routes_; }

 private:
  bool matches(const Route& r, const std::vector<std::string_view>& segs, Fields* params) const;
  std::vector<Route> routes_;
  std::vector<std::vector<std::string>> patterns_;  // the routes' segments
};

}  // namespace board::http
