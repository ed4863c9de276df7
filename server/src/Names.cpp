/*
 * Decodes a name from UTF-8 into code points, checks them, and for a key lowers and re-encodes
 * each one. validName and nameKey both go through nameChars, so a key exists exactly for the names
 * that pass. Character classes come from a locale object made once, so setlocale elsewhere changes
 * nothing here.
 */
#include "Names.h"

#include <locale.h>
#include <wctype.h>

#include <vector>

namespace board {

namespace {

// The code points of valid UTF-8, or nothing.
std::optional<std::vector<char32_t>> decode(std::string_view s) {
  // The least code point for each count of continuation bytes; a smaller one is an overlong form.
  // C0 80 decodes to 0, below 0x80, and is refused.
  static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // n counts continuation bytes, so i + n is the sequence's last index; one cut short by the end
    // is refused before it is read.
    if (n < 0 || i + static_cast<size_t>(n) >= s.size()) return std::nullopt;
    char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1Fu) : n == 2 ? (c & 0x0Fu) : (c & 0x07u);
    for (int k = 1; k <= n; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      // C3 89 starts as 3, then 3 * 64 + 9 = 201, which is U+00C9.
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += static_cast<size_t>(n) + 1;
  }
  return out;
}

// Checks nothing itself: surrogates and values past U+10FFFF must be ruled out beforehand.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Unicode character classes from the C library's UTF-8 locale, whatever the process's own.
locale_t utf8() {
  static locale_t l = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return made ? made : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return l;
}

std::optional<std::vector<char32_t>> nameChars(std::string_view name) {
  auto cps = decode(name);
  // The 16 counts code points, not bytes.
  if (!cps || cps->empty() || cps->size() > 16 || cps->front() == U' ' || cps->back() == U' ') return std::nullopt;
  for (char32_t cp : *cps) {
    // ASCII is judged by explicit ranges, so only characters from 0x80 up depend on the locale.
    const bool ok = cp == U' ' || cp == U'_' || cp == U'-' || cp == U'.' ||
                    (cp >= 0x80 ? iswalnum_l(static_cast<wint_t>(cp), utf8()) != 0
                                : ((cp >= U'0' && cp <= U'9') || (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z')));
    if (!ok) return std::nullopt;
  }
  return cps;
}

}  // namespace

bool validUtf8(std::string_view text) { return decode(text).has_value(); }

bool validName(std::string_view name) { return nameChars(name).has_value(); }

std::optional<std::string> nameKey(std::string_view name) {
  auto cps = nameChars(name);
  if (!cps) return std::nullopt;
  std::string key;
  for (char32_t cp : *cps) encode(static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8())), key);
  return key;
}

}  // namespace board
