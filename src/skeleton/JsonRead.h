#pragma once
// Reading helpers shared by the parts of the skeleton reader. Internal to the runtime.
#include <algorithm>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "skeleton/JsonType.h"
#include "skeleton/SkeletonData.h"

namespace skel::jsonread {

struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(const std::string& what) { throw LoadError(what); }

inline float num(const json& obj, const char* key, float def) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return def;
  if (!it->is_number()) fail(std::string("\"") + key + "\" is not a number");
  return it->get<float>();
}

// A whole number in [lo, hi].
inline int integer(const json& obj, const char* key, int def, int lo, int hi) {
  float v = num(obj, key, static_cast<float>(def));
  if (!(v >= lo && v <= hi)) fail(std::string("\"") + key + "\" is out of range");
  return static_cast<int>(v);
}

inline std::string str(const json& obj, const char* key, const std::string& def = {}) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return def;
  if (!it->is_string()) fail(std::string("\"") + key + "\" is not a string");
  return it->get<std::string>();
}

inline const json* member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

inline int hexByte(const std::string& s, size_t at) {
  auto digit = [&](char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    fail("colour \"" + s + "\" is not hexadecimal");
  };
  return digit(s[at]) * 16 + digit(s[at + 1]);
}

// "rrggbbaa" (or "rrggbb" where alpha is not given).
inline Color parseColor(const std::string& s, bool withAlpha) {
  if (s.size() != (withAlpha ? 8u : 6u) && !(withAlpha && s.size() == 6))
    fail("colour \"" + s + "\" has the wrong length");
  Color c;
  c.r = hexByte(s, 0) / 255.f;
  c.g = hexByte(s, 2) / 255.f;
  c.b = hexByte(s, 4) / 255.f;
  c.a = s.size() >= 8 ? hexByte(s, 6) / 255.f : 1.f;
  return c;
}

// Reads the curve of key `frame` for value `channel` (a Bezier has four numbers per channel).
inline void readCurve(const json& curve, Timeline& t, int frame, int channel, float time1, float time2,
                      float value1, float value2, float scale) {
  if (curve.is_string()) {
    if (curve.get<std::string>() == "stepped") t.setStepped(frame);
    return;
  }
  if (!curve.is_array()) fail("a curve is neither \"stepped\" nor a list");
  size_t at = static_cast<size_t>(channel) * 4;
  if (curve.size() < at + 4) fail("a curve has too few numbers");
  auto f = [&](size_t i) {
    if (!curve[i].is_number()) fail("a curve has a value that is not a number");
    return curve[i].get<float>();
  };
  t.setBezier(frame, channel, time1, value1, f(at), f(at + 1) * scale, f(at + 2), f(at + 3) * scale, time2, value2);
}

constexpr int kMaxValues = 8;

// Reads keys of `valueCount` values each, which `values(key, out)` fills, with their curves;
// `curveScale[v]` scales the curve handles of value v as the values were scaled.
// Only the first `curveCount` values (all when -1) have curves; the rest are stepped flags.
// `keep(values)` may change what a key stores (and starts its curves from) before it is set.
struct KeepAll {
  void operator()(float*) const {}
};
template <class Values, class Keep = KeepAll>
void readCurves(const json& keys, Timeline& t, int valueCount, const float* curveScale, Values values,
                int curveCount = -1, Keep keep = {}) {
  if (curveCount < 0) curveCount = valueCount;
  if (valueCount > kMaxValues) fail("a timeline has too many values");
  int n = static_cast<int>(keys.size());
  t.begin(n, valueCount);
  auto read = [&](const json& k, float* out) {
    if (!k.is_object()) fail("a key is not an object");
    values(k, out);
  };
  float cur[kMaxValues], next[kMaxValues];
  read(keys[0], cur);
  float time = num(keys[0], "time", 0);
  for (int frame = 0; frame < n; ++frame) {
    keep(cur);
    t.setFrame(frame, time, cur);
    if (frame + 1 == n) break;
    const json& nk = keys[frame + 1];
    read(nk, next);
    float time2 = num(nk, "time", 0);
    if (const json* curve = member(keys[frame], "curve")) {
      if (curve->is_string()) readCurve(*curve, t, frame, 0, time, time2, 0, 0, 1);
      else
        for (int v = 0; v < curveCount; ++v)
          readCurve(*curve, t, frame, v, time, time2, cur[v], next[v], curveScale ? curveScale[v] : 1.f);
    }
    time = time2;
    std::copy(next, next + valueCount, cur);
  }
}

// Adds a read timeline to its animation: the duration and the keyed properties.
inline void finishTimeline(Animation& a, Timeline&& t) {
  if (t.frames.empty()) return;
  a.duration = std::max(a.duration, t.lastTime());
  for (int k = 0; k < t.propertyCount; ++k) {
    int id = t.propertyIds[k];
    if (id < 0) continue;
    if (id >= static_cast<int>(a.keyed.size())) a.keyed.resize(id + 1, false);
    a.keyed[id] = true;
  }
  a.timelines.push_back(std::move(t));
}

}  // namespace skel::jsonread
