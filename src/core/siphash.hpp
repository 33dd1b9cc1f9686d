// SipHash-1-3: a keyed 64-bit hash of a byte string, stable across runs and platforms, for
// fingerprints that are stored or compared from one frame to the next.
//
// Pure function; any thread.
#pragma once

#include <cstdint>
#include <span>

namespace quarrend::core {

// One compression round per 8-byte word and three finishing rounds, under the key (k0, k1).
uint64_t siphash13(std::span<const uint8_t> bytes, uint64_t k0 = 0, uint64_t k1 = 0);

}  // namespace quarrend::core
