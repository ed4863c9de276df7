/*
 * Builds the text a request signs, computes its keyed digest, draws random bytes and compares
 * secrets. The build picks one of two sets of function bodies, one on the project's own SHA-256
 * and the browser's random source, the other on OpenSSL; both turn bytes into text through the
 * same hex helper.
 */
#include "online/Sign.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <unistd.h>  // getentropy: the browser's crypto.getRandomValues

#include "online/Sha256.h"
#else
#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#endif

namespace online {

namespace {
std::string hex(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    // High half first, then low: byte 0xaf gives 'a' then 'f'.
    out[2 * i] = digits[p[i] >> 4];
    out[2 * i + 1] = digits[p[i] & 15];
  }
  return out;
}
}  // namespace

std::string signingText(const std::string& method, const std::string& path, int64_t time, const std::string& nonce,
                        const std::string& body) {
  // The fields are joined raw, so signer and checker must build the same bytes.
  return method + "\n" + path + "\n" + std::to_string(time) + "\n" + nonce + "\n" + body;
}

#ifdef __EMSCRIPTEN__
// The browser has no crypto library the program can call at once: our own SHA-256, the same
// digests, and the browser's random source.
std::string hmacHex(const std::string& key, const std::string& message) {
  const Digest256 mac = hmacSha256(key, message);
  return hex(mac.data(), mac.size());
}

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  // getentropy refuses more than 256 bytes per call, so 600 bytes take three calls, of 256, 256
  // and 88.
  for (size_t at = 0; at < bytes; at += 256)
    if (getentropy(b.data() + at, std::min<size_t>(256, bytes - at)) != 0) throw std::runtime_error("no random bytes");
  return hex(b.data(), bytes);
}

bool sameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  // Gathers the differing bits over the whole length; leaving at the first mismatch would let the
  // time taken show where it is.
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}
#else
std::string hmacHex(const std::string& key, const std::string& message) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), mac, &len);
  return hex(mac, len);
}

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(bytes)) != 1) throw std::runtime_error("no random bytes");
  return hex(b.data(), bytes);
}

bool sameSecret(const std::string& a, const std::string& b) {
  // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both strings.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
#endif

}  // namespace online
