/*
 * Makes verdicts of the three kinds and carries them to JSON and back. The kind itself is not
 * written: ok marks a replayed run, and internal tells a failure from a refusal, so toJson and
 * verdictFromJson must change together.
 */
#include "online/Verdict.h"

namespace online {

Verdict Verdict::replayed(long score, long frames, unsigned long long eventHash) {
  Verdict v;
  v.kind = Kind::Replayed;
  v.score = score;
  v.frames = frames;
  v.eventHash = eventHash;
  return v;
}

Verdict Verdict::refused(std::string reason) {
  Verdict v;
  v.kind = Kind::Refused;
  v.reason = std::move(reason);
  return v;
}

Verdict Verdict::failed(std::string reason) {
  Verdict v;
  v.kind = Kind::Failed;
  v.reason = std::move(reason);
  return v;
}

nlohmann::json toJson(const Verdict& v) {
  const bool ok = v.kind == Verdict::Kind::Replayed;
  nlohmann::json j = {{"ok", ok},
                      {"score", ok ? v.score : 0},
                      {"frames", ok ? v.frames : 0},
                      {"error", ok ? std::string() : v.reason},
                      {"cpuMs", v.cpuMs}};
  // A zero hash is left out, and reading gives 0 for an absent one, so 0 stands for no hash in
  // both directions.
  if (ok && v.eventHash) j["eventHash"] = v.eventHash;
  if (v.kind == Verdict::Kind::Failed) j["internal"] = true;
  if (v.spoiled) j["spoiled"] = *v.spoiled;
  return j;
}

std::optional<Verdict> verdictFromJson(const nlohmann::json& j, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Verdict> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!j.is_object() || !j.contains("ok") || !j["ok"].is_boolean()) return fail("a verdict needs ok");
  auto text = [&](const char* k) { return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string(); };
  auto whole = [&](const char* k, long& out) {
    // An absent number passes and leaves out at its starting 0; only one that is present and not
    // whole fails.
    if (!j.contains(k)) return true;
    if (!j[k].is_number_integer()) return false;
    out = j[k].get<long>();
    return true;
  };
  Verdict v;
  if (j["ok"].get<bool>()) {
    long score = 0, frames = 0;
    if (!whole("score", score) || !whole("frames", frames)) return fail("a verdict's score and frames are whole numbers");
    unsigned long long hash = 0;
    if (j.contains("eventHash")) {
      if (!j["eventHash"].is_number_unsigned()) return fail("a verdict's eventHash is an unsigned number");
      hash = j["eventHash"].get<unsigned long long>();
    }
    v = Verdict::replayed(score, frames, hash);
  } else if (j.value("internal", false)) {
    v = Verdict::failed(text("error"));
  } else {
    v = Verdict::refused(text("error"));
  }
  // Read after the kind is settled, since the assignments above replace the whole of v.
  if (j.contains("cpuMs")) {
    if (!j["cpuMs"].is_number()) return fail("a verdict's cpuMs is a number");
    v.cpuMs = j["cpuMs"].get<double>();
  }
  // The key's presence is what counts: a value that is not a string still marks the worker
  // spoiled, with empty text.
  if (j.contains("spoiled")) v.spoiled = text("spoiled");
  return v;
}

}  // namespace online
