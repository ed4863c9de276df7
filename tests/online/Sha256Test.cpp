// Our SHA-256 and HMAC (the browser build's) give the system library's digests, at every
// length around the block boundaries and with keys shorter and longer than a block.
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "online/Sha256.h"

namespace {

// Writes two digits a byte, high half first, so 0xba becomes "ba".
std::string hex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += std::string{d[p[i] >> 4], d[p[i] & 15]};
  return s;
}
std::string hex(const online::Digest256& d) { return hex(d.data(), d.size()); }

}  // namespace

TEST(Sha256, MatchesTheSystemLibrary) {
  EXPECT_EQ(hex(online::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(online::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The fixed seed gives the same data and keys on each run, so a failing length can be repeated.
  std::mt19937 rng(7);
  std::string data;
  // data gains one byte at the end of each pass, so its size equals n here. Lengths 0 to 300 cross
  // several 64-byte block ends and the step from 55 to 56, where the padding first needs another
  // block.
  for (size_t n = 0; n <= 300; ++n) {
    SCOPED_TRACE(n);
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    EXPECT_EQ(hex(online::sha256(data)), hex(md, sizeof md));
    // HMAC hashes a key longer than 64 bytes first and pads a shorter one, so 63, 64 and 65 sit
    // around that switch.
    for (size_t keyLen : {0, 6, 63, 64, 65, 200}) {
      std::string key(keyLen, '\0');
      for (auto& c : key) c = static_cast<char>(rng());
      unsigned int len = 0;
      unsigned char mac[EVP_MAX_MD_SIZE];
      HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
           data.size(), mac, &len);
      EXPECT_EQ(hex(online::hmacSha256(key, data)), hex(mac, len));
    }
    data += static_cast<char>(rng());
  }
}
