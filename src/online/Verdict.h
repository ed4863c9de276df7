#pragma once
// A replay worker's verdict on one run. Inside the service it is this type; it becomes JSON
// only on the socket between the service and its replay workers (toJson, verdictFromJson).
//
//   Replayed  the run reached the score screen: its score, its frames (from the press of play)
//             and, when asked for, the hash of its event log
//   Refused   the run does not replay (a bad input line, no score screen, too much CPU): why
//   Failed    no verdict at all (the worker died or could not start): the run is not judged
//
// Whatever the kind, `spoiled` tells that the worker's state after the run differs from the
// state it started from (it must replay nothing more), and `cpuMs` what the replay cost.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace online {

struct Verdict {
  enum class Kind { Replayed, Refused, Failed };
  Kind kind = Kind::Failed;
  long score = 0, frames = 0;        // Replayed
  unsigned long long eventHash = 0;  // Replayed, when the worker hashes events (0 otherwise)
  std::string reason;                // Refused and Failed
  double cpuMs = 0;
  std::optional<std::string> spoiled;  // what differs in the worker after the run

  static Verdict replayed(long score, long frames, unsigned long long eventHash = 0);
  static Verdict refused(std::string reason);
  static Verdict failed(std::string reason);

  // The run replayed to exactly `claimed`.
  bool confirms(long claimed) const { return kind == Kind::Replayed && score == claimed; }
};

// {"ok", "score", "frames", "error", "cpuMs"}, plus "eventHash" when there is one, "internal"
// for a failure and "spoiled" when the worker is spoiled.
nlohmann::json toJson(const Verdict& v);
// Nothing for anything that is not a verdict, with the reason in `error`.
std::optional<Verdict> verdictFromJson(const nlohmann::json& j, std::string* error = nullptr);

}  // namespace online
