#pragma once
// Players' names: 1 to 16 characters (Unicode letters and digits, space, '_', '-', '.'), no
// space at either end, in valid UTF-8. Names are unique per service regardless of case: a
// name's key (each character in lower case) is what must be unique.
#include <optional>
#include <string>
#include <string_view>

namespace board {

bool validName(std::string_view name);
// The key two names that differ only in case share; nothing for an invalid name.
std::optional<std::string> nameKey(std::string_view name);
// Whether `text` is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool validUtf8(std::string_view text);

}  // namespace board
