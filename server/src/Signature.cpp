/*
 * Checks a signed request by computing its HMAC anew and comparing it with the one sent.
 * checkSignature() first tests the shape of the headers, then derives the player's secret from the
 * server's key, brings the path to canonical form and signs the same parts the client signed.
 * Nothing is looked up or stored, so the outcome depends on the arguments alone.
 */
#include "Signature.h"

#include <cstdlib>

#include "Http.h"
#include "online/Sign.h"

namespace board {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> canonicalPath(std::string_view raw) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(raw[i]);
    // A literal slash passes as it is. An escaped one is decoded below and escaped again, so "%2f"
    // becomes "%2F" and does not turn into a separator, while "%7e" becomes "~".
    if (b == '/') {
      out += '/';
      continue;
    }
    if (b == '%') {
      // Both digits must be there: in "a%4" the escape starts at 1, and 1 + 2 reaches the size of
      // 3, so the path is refused.
      if (i + 2 >= raw.size()) return std::nullopt;
      const int hi = http::hexValue(raw[i + 1]), lo = http::hexValue(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      b = static_cast<unsigned char>(hi * 16 + lo);
      i += 2;
    }
    if (unreserved(b)) {
      out += static_cast<char>(b);
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string playerSecret(const std::string& serverKey, const std::string& publicId) {
  // The same key and id give the same secret each time; changing the server's key therefore voids
  // the secrets players already hold.
  return online::hmacHex(serverKey, "player:" + publicId);
}

bool isLowerHex(std::string_view s, size_t lo, size_t hi) {
  if (s.size() < lo || s.size() > hi) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

SignatureCheck checkSignature(const std::string& serverKey, const SignedHeaders& h, const std::string& method,
                              std::string_view rawPath, const std::string& body, int64_t now, int skewSeconds) {
  if (!isLowerHex(h.player, 32, 32) || !isLowerHex(h.nonce, 16, 64) || !isLowerHex(h.signature, 64, 64))
    return SignatureCheck::Bad;
  // Digits alone rule out signs and spaces, and at most 12 of them keep strtoll far from overflow.
  if (h.time.empty() || h.time.size() > 12 || h.time.find_first_not_of("0123456789") != std::string::npos)
    return SignatureCheck::Bad;
  const int64_t t = std::strtoll(h.time.c_str(), nullptr, 10);
  auto path = canonicalPath(rawPath);
  if (!path) return SignatureCheck::Bad;
  const std::string expect =
      online::hmacHex(playerSecret(serverKey, h.player), online::signingText(method, *path, t, h.nonce, body));
  if (!online::sameSecret(expect, h.signature)) return SignatureCheck::Bad;
  // The time is checked once the signature holds, so a stale answer tells nothing to a forger.
  if (t - now > skewSeconds || now - t > skewSeconds) return SignatureCheck::Stale;
  return SignatureCheck::Good;
}

}  // namespace board
