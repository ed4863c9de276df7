#include "EventLog.h"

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
  // As a JSON object built from the list would be: keys in order, the first of a repeated one.
  nlohmann::json j = nlohmann::json::object();
  for (const EventField& f : fields) j.emplace(std::string(f.key()), f.value());
  write(type, std::move(j));
}

void EventLog::write(std::string_view type, nlohmann::json fields) {
  nlohmann::ordered_json line;
  line["frame"] = frame;
  line["type"] = type;
  if (fields.is_object())
    for (auto& [k, v] : fields.items()) line[k] = v;
  if (out_ || tap) {
    std::string s = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (tap) tap(type, s);
    if (out_) {
      if (std::fputs(s.c_str(), out_) < 0 || std::fputc('\n', out_) == EOF) failed_ = true;
      if (out_ == stdout) std::fflush(out_);
    }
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
  (events().writesToStdout() ? std::cerr : std::cout) << line << std::endl;
  events().emit("console", {{"text", std::string(line)}});
}

}  // namespace eng
