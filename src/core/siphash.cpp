// SipHash-1-3.
#include "core/siphash.hpp"

#include <bit>

namespace quarrend::core {
namespace {

struct SipState {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void absorb(uint64_t m) {
    // Each word enters v3 before the round and v0 after it; changing this order changes every
    // hash.
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

uint64_t siphash13(std::span<const uint8_t> bytes, uint64_t k0, uint64_t k1) {
  SipState s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
             k1 ^ 0x7465646279746573ull};
  const size_t whole = bytes.size() / 8 * 8;
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t m = 0;
    // Bytes are assembled lowest first by shifts, so the result depends on neither the machine's
    // byte order nor the data's alignment.
    for (size_t b = 0; b < 8; ++b) m |= uint64_t{bytes[i + b]} << (8 * b);
    s.absorb(m);
  }
  // The last word: the remaining bytes, with the length's low byte on top.
  uint64_t last = uint64_t{static_cast<uint8_t>(bytes.size())} << 56;
  // At most seven bytes remain, so the length byte is never overwritten. Ten bytes leave two here,
  // under a top byte of 10.
  for (size_t b = 0; whole + b < bytes.size(); ++b) last |= uint64_t{bytes[whole + b]} << (8 * b);
  s.absorb(last);
  s.v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace quarrend::core
