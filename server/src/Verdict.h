#pragma once
// A replay worker's verdict on a run, as the service reads it (the worker sends it as JSON
// over its socket; nothing past the socket sees that JSON).
#include <string>

#include <nlohmann/json.hpp>

namespace board {

struct Verdict {
  enum Kind {
    Replayed,  // the run replayed to its end: `score` is what it reached
    Refused,   // the run cannot be replayed (it left the game suspended, took too long, ...)
    NoVerdict  // no worker could give one (killed from outside, stuck): the run is not at fault
  } kind = NoVerdict;
  long score = -1, frames = 0;
  double cpuMs = 0;
  std::string error;     // why a run was refused
  std::string spoiled;   // the worker's state after the run differed from its warm one: how
  bool confirms(long claimed) const { return kind == Replayed && score == claimed; }

  nlohmann::json toJson() const;
  static Verdict fromJson(const nlohmann::json& j);
};

}  // namespace board
