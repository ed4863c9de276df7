#pragma once
// Small checked accessors for reading skeleton JSON: a wrong type or range throws LoadError
// with a message naming the field, which the reader reports with the file's name.
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "skeleton/AttachmentData.h"

namespace skel::jsonread {

using nlohmann::json;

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

}  // namespace skel::jsonread
