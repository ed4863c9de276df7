/*
 * Turns the text of a request target into decoded, checked fields and finds the route that serves
 * it. parseTarget() cuts the target at '?', decodes both sides and also keeps the path as sent,
 * because Router splits that raw form and decodes a segment only afterwards. It must therefore run
 * before match() and methodsFor(), which read rawPath. Malformed input comes back as nullopt,
 * false or a Match value.
 */
#include "Http.h"

#include <nlohmann/json.hpp>

namespace board::http {

Response errorResponse(int status, std::string_view code, std::string_view message) {
  Response r;
  r.status = status;
  // dump() escapes quotes and control characters, but throws on text that is not UTF-8, so both
  // arguments must be UTF-8.
  r.body = nlohmann::json{{"error", code}, {"message", message}}.dump();
  return r;
}

namespace {

// n separators give n + 1 parts, empty ones included: "a//b" gives "a", "" and "b". The parts
// point into the text of `s`, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view in, bool plusIsSpace) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // A digit past the end counts as -1, so a trailing "%4" is refused; "%2F" gives 2 * 16 + 15
      // = 47, a '/'.
      int hi = i + 1 < in.size() ? hexValue(in[i + 1]) : -1;
      int lo = i + 2 < in.size() ? hexValue(in[i + 2]) : -1;
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    unsigned cp;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: for C3 A9, 3 << 6 | 0x29 = 233, which is U+00E9.
      cp = cp << 6 | (d & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::optional<long long> parseInteger(std::string_view s, long long lo, long long hi) {
  bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  // Eighteen digits cannot overflow a long long, so the loop needs no check; leading zeros count,
  // and a lone '-' ends here.
  if (s.empty() || s.size() > 18) return std::nullopt;
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (negative) n = -n;
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

bool parseTarget(std::string_view target, Request& req) {
  size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  if (path.empty() || path.front() != '/') return false;
  auto decoded = percentDecode(path, false);
  if (!decoded || !validUtf8(*decoded)) return false;
  req.rawPath = std::string(path);
  req.path = std::move(*decoded);
  req.query.clear();
  if (q == std::string_view::npos) return true;
  for (std::string_view field : split(target.substr(q + 1), '&')) {
    if (field.empty()) continue;
    size_t eq = field.find('=');
    auto name = percentDecode(field.substr(0, eq), true);
    // The value starts after the first '=', so "x=a=b" gives "a=b"; a bare "y" gets an empty
    // value.
    auto value = percentDecode(eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1), true);
    if (!name || !value || !validUtf8(*name) || !validUtf8(*value)) return false;
    req.query.emplace_back(std::move(*name), std::move(*value));
  }
  return true;
}

Router::Router(std::vector<Route> routes) : routes_(std::move(routes)) {
  for (const Route& r : routes_) {
    std::vector<std::string> segs;
    for (std::string_view s : split(std::string_view(r.pattern).substr(1), '/')) segs.emplace_back(s);
    patterns_.push_back(std::move(segs));
  }
}

bool Router::matches(const Route& r, const std::vector<std::string_view>& segs, Fields* params) const {
  // The index comes from the address of `r`, so it must be an element of routes_, not a copy;
  // patterns_ keeps the same order.
  const auto& pat = patterns_[static_cast<size_t>(&r - routes_.data())];
  if (pat.size() != segs.size()) return false;
  Fields found;
  for (size_t i = 0; i < pat.size(); ++i) {
    const std::string& p = pat[i];
    if (p.size() >= 2 && p.front() == '{' && p.back() == '}') {
      if (segs[i].empty()) return false;
      auto v = percentDecode(segs[i], false);
      if (!v) return false;
      found.emplace_back(p.substr(1, p.size() - 2), std::move(*v));
    } else if (segs[i] != p) {
      return false;
    }
  }
  // Written only on a full match, so a failed candidate leaves no half-filled params.
  if (params) *params = std::move(found);
  return true;
}

Router::Match Router::match(Request& req, const Route** route) const {
  auto segs = split(std::string_view(req.rawPath).substr(req.rawPath.empty() ? 0 : 1), '/');
  bool pathKnown = false;
  for (const Route& r : routes_) {
    if (r.method != req.method) {
      // Another method's route on this path turns a final NoPath into NoMethod; the search goes
      // on, and the first full match in table order wins.
      if (!pathKnown && matches(r, segs, nullptr)) pathKnown = true;
      continue;
    }
    if (matches(r, segs, &req.params)) {
      *route = &r;
      return Match::Found;
    }
  }
  return pathKnown ? Match::NoMethod : Match::NoPath;
}

std::vector<std::string> Router::methodsFor(const Request& req) const {
  auto segs = split(std::string_view(req.rawPath).substr(req.rawPath.empty() ? 0 : 1), '/');
  std::vector<std::string> out;
  for (const Route& r : routes_)
    if (matches(r, segs, nullptr)) out.push_back(r.method);
  return out;
}

}  // namespace board::http
