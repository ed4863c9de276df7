#pragma once
// Signing of online requests: HMAC-SHA256 keyed by the player's secret over the method, the
// path, the time, a one-off nonce and the body, so a request cannot be altered, and (the
// server remembers nonces) cannot be sent twice.
#include <cstdint>
#include <string>

namespace online {

// Lowercase hexadecimal HMAC-SHA256 of `message` under `key`.
std::string hmacHex(const std::string& key, const std::string& message);
// What is signed: "METHOD\nPATH\nTIME\nNONCE\nBODY".
std::string signingText(const std::string& method, const std::string& path, int64_t time, const std::string& nonce,
                        const std::string& body);
// `bytes` random bytes from the system's generator, as hexadecimal.
std::string randomHex(size_t bytes);
// Equal strings, compared in time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b);

}  // namespace online
