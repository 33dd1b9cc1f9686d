// The in-memory fingerprint hash: a 64-bit state fed, in order, with 64-bit words and byte strings
// (`WordHasher`), and `HashWriter`, a sink of the record mechanism (record_fixed.hpp) that feeds
// every write into such a state, so any record reaches the hash through its own fixed-width
// encoder without a byte buffer in between.
//
// Every write of the encoder is one item: a record's fields are fed one primitive at a time, a
// text as its length and then its bytes (the bytes skipped when empty). The order of the items
// and their boundaries both count.
//
// The values never leave the running process (no file, no network), so the function may change
// between versions; collisions only cost a missed recomputation. Plain values; one per thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/bytes.hpp"
#include "core/codec/fixed.hpp"

namespace quarrend::core::rec {

class WordHasher {
 public:
  static constexpr uint64_t kAllOnes = ~uint64_t{0};

  void word(uint64_t w) { mix(w ^ 0x9e3779b97f4a7c15ull); }
  void boolean(bool b) { word(b ? 1 : 0); }
  // One item: the bytes eight at a time, then the tail, then the length (so "ab"+"c" ≠ "a"+"bc").
  void bytes(ByteSpan b) {
    size_t i = 0;
    for (; i + 8 <= b.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, b.data() + i, 8);
      mix(w);
    }
    uint64_t tail = 0;
    for (size_t k = 0; i + k < b.size(); ++k) tail |= uint64_t{b[i + k]} << (8 * k);
    mix(tail);
    mix(uint64_t{b.size()} | (uint64_t{1} << 63));
  }
  void text(std::string_view s) { bytes(as_bytes(s)); }
  uint64_t finish() const {
    uint64_t x = h_;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
  }

 private:
  void mix(uint64_t w) {
    h_ ^= w;
    h_ *= 0x100000001b3ull ^ 0x5851f42d4c957f2dull;
    h_ = std::rotl(h_, 29) + 0x632be59bd9b4e019ull;
  }
  uint64_t h_ = 0xcbf29ce484222325ull;
};

// The record sink over a hasher: each write feeds its little-endian bytes as one byte string; an
// empty write feeds nothing. Never fails.
class HashWriter : public fixed::SinkMethods<HashWriter> {
 public:
  explicit HashWriter(WordHasher& h) : h_(h) {}

  template <class U>
  void put(U v) {
    const auto b = fixed::le_bytes(v);
    h_.bytes(ByteSpan(b.data(), b.size()));
  }
  void raw(ByteSpan bytes) {
    if (!bytes.empty()) h_.bytes(bytes);
  }

 private:
  WordHasher& h_;
};

}  // namespace quarrend::core::rec
