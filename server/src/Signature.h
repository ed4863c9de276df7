#pragma once
// Signed requests: the client signs the path exactly as it sends it, percent-encoded with
// uppercase hex and the unreserved characters (A-Z a-z 0-9 - . _ ~) as they are; the service
// brings the path it received to that same form before checking, so any board id works
// however a client or proxy wrote its escapes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace board {

// The canonical form of a request target's path: every escape's hex in upper case, escapes
// of unreserved characters decoded, every other byte but '/' escaped. Nothing for a path
// with a broken escape.
std::optional<std::string> canonicalPath(std::string_view rawPath);

// A player's secret: derived from the server's key and the player's public id, so the
// database holds no secrets.
std::string playerSecret(const std::string& serverKey, const std::string& publicId);

struct SignedHeaders {
  std::string player, time, nonce, signature;
};

enum class SignatureCheck { Good, Bad, Stale };

// Whether a request's headers sign `method`, the canonical form of `rawPath` and `body` under
// the player's secret, at a time within `skewSeconds` of `now`.
SignatureCheck checkSignature(const std::string& serverKey, const SignedHeaders& h, const std::string& method,
                              std::string_view rawPath, const std::string& body, int64_t now, int skewSeconds);

// Lowercase hexadecimal of lo to hi digits.
bool isLowerHex(std::string_view s, size_t lo, size_t hi);

}  // namespace board
