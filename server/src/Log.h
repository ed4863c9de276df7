#pragma once
// The service's log: one JSON object a line on standard error, with the time and a level.
// Secrets, signatures and nonces are never passed here.
#include <string>

#include <nlohmann/json.hpp>

namespace board {
void log(const std::string& level, const std::string& msg, nlohmann::json fields = nlohmann::json::object());
}  // namespace board
