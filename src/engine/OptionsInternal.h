#pragma once
// The game's own command-line options, shared by the parser and the usage text.
#include <functional>
#include <map>
#include <string>

namespace eng {
struct GameOption {
  std::string usage;
  std::function<std::string(const std::string&)> check;
  bool flag = false;  // takes no value
};
std::map<std::string, GameOption>& gameOptions();
}  // namespace eng
