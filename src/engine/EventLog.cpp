#include "EventLog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace eng {

EventLog& events() {
  static EventLog log;
  return log;
}

EventLog::~EventLog() { close(); }

bool EventLog::open(const std::string& path) {
  close();
  if (path.empty()) return true;
  if (path == "-") {
    out_ = stdout;
    ownsFile_ = false;
    return true;
  }
  out_ = std::fopen(path.c_str(), "w");
  ownsFile_ = out_ != nullptr;
  return out_ != nullptr;
}

bool EventLog::close() {
  bool ok = healthy();
  if (out_ && ownsFile_) ok = std::fclose(out_) == 0 && ok;
  out_ = nullptr;
  ownsFile_ = false;
  failed_ = false;
  return ok;
}

bool EventLog::healthy() {
  if (out_ && (std::fflush(out_) != 0 || std::ferror(out_))) failed_ = true;
  return !failed_;
}

nlohmann::json EventField::value() const {
  switch (kind_) {
    case Bool: return b_;
    case Int: return i_;
    case Unsigned: return u_;
    case Float: return d_;
    case String: return std::string(s_);
    case Json: return *j_;
    case Owned: break;
  }
  return owned_;
}

void EventLog::emit(std::string_view type, EventFields fields) {
  ++emitted_;
  if (!active() || !wanted(type)) return;
  // Written straight into the reused line when only a file or the tap reads it (the game with
  // --events, record and replay): no JSON document is made.
  if (!keep && (out_ || tap) && formatLine(type, fields)) {
    sendLine(type);
    return;
  }
  // As a JSON object built from the list would be: keys in order, the first of a repeated one.
  nlohmann::json j = nlohmann::json::object();
  for (const EventField& f : fields) j.emplace(std::string(f.key()), f.value());
  write(type, std::move(j));
}

namespace {
// A JSON string as the log's dump writes it, for the plain case (printable ASCII); false for
// anything else, which the JSON library writes.
bool appendPlainString(std::string& out, std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7f) return false;
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return true;
}
template <class T>
void appendNumber(std::string& out, T v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}
}  // namespace

bool EventLog::formatLine(std::string_view type, EventFields fields) {
  // The fields in key order, the first of a repeated key kept (as the JSON object sorts them).
  const EventField* sorted[32];
  size_t n = 0;
  for (const EventField& f : fields) {
    if (n == 32 || f.key() == "frame" || f.key() == "type" || !f.isPlain()) return false;
    bool repeated = false;
    for (size_t i = 0; i < n && !repeated; ++i) repeated = sorted[i]->key() == f.key();
    if (!repeated) sorted[n++] = &f;
  }
  for (size_t i = 1; i < n; ++i)  // a few keys: sorted in place (std::stable_sort takes a buffer)
    for (size_t j = i; j > 0 && sorted[j]->key() < sorted[j - 1]->key(); --j) std::swap(sorted[j], sorted[j - 1]);
  std::string& out = line_;
  out.clear();
  out += "{\"frame\":";
  appendNumber(out, frame);
  out += ",\"type\":";
  if (!appendPlainString(out, type)) return false;
  for (size_t i = 0; i < n; ++i) {
    out += ',';
    if (!appendPlainString(out, sorted[i]->key())) return false;
    out += ':';
    if (!sorted[i]->appendPlain(out)) return false;
  }
  out += '}';
  return true;
}

bool EventField::isPlain() const { return kind_ != Json && kind_ != Owned; }

bool EventField::appendPlain(std::string& out) const {
  switch (kind_) {
    case Bool: out += b_ ? "true" : "false"; return true;
    case Int: appendNumber(out, i_); return true;
    case Unsigned: appendNumber(out, u_); return true;
    case Float: {
      // The JSON library's own shortest form, so the line reads as it always has.
      if (!std::isfinite(d_)) {
        out += "null";
        return true;
      }
      char buf[64];
      char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, d_);
      out.append(buf, end);
      return true;
    }
    case String: return appendPlainString(out, s_);
    case Json:
    case Owned: break;
  }
  return false;
}

void EventLog::sendLine(std::string_view type) {
  if (tap) tap(type, line_);
  if (out_) {
    if (std::fwrite(line_.data(), 1, line_.size(), out_) != line_.size() || std::fputc('\n', out_) == EOF)
      failed_ = true;
    if (out_ == stdout) std::fflush(out_);
  }
}

void EventLog::write(std::string_view type, nlohmann::json fields) {
  nlohmann::ordered_json line;
  line["frame"] = frame;
  line["type"] = type;
  if (fields.is_object())
    for (auto& [k, v] : fields.items()) line[k] = v;
  if (out_ || tap) {
    line_ = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    sendLine(type);
  }
  if (keep && (!keepOnly || keepOnly(type))) {
    if (!fields.is_object()) fields = nlohmann::json::object();
    fields["frame"] = frame;
    fields["type"] = type;
    events_.push_back(std::move(fields));
  }
}

std::vector<nlohmann::json> EventLog::ofType(std::string_view type) const {
  std::vector<nlohmann::json> out;
  for (auto& e : events_)
    if (e.value("type", "") == type) out.push_back(e);
  return out;
}

void console(std::string_view line) {
  // The line in one write (a stream would hand the page's console its characters one by one).
  std::FILE* out = events().writesToStdout() ? stderr : stdout;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
  events().emit("console", {{"text", std::string(line)}});
}

}  // namespace eng
