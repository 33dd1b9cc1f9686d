// SHA-256 in hexadecimal (sha256.hpp).
#include "core/codec/sha256.hpp"

#include <openssl/evp.h>

namespace quarrend::core {

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int k = 0; k < size; ++k) {
    // High nibble first: byte 0xA5 (165) gives 165 >> 4 = 10, 'a', then 165 & 15 = 5, '5', so the
    // 32 digest bytes become 64 digits.
    out.push_back(kHex[digest[k] >> 4]);
    out.push_back(kHex[digest[k] & 15]);
  }
  return out;
}

}  // namespace quarrend::core
