#pragma once
// SHA-256 and HMAC-SHA256 of our own, for the builds that have no system crypto library (the
// browser's): the same digests as the desktop's and the service's.
#include <array>
#include <cstdint>
#include <string_view>

namespace online {

using Digest256 = std::array<uint8_t, 32>;

Digest256 sha256(std::string_view data);
Digest256 hmacSha256(std::string_view key, std::string_view message);

}  // namespace online
