// The integer mix several export passes draw their choices from (wrapping unsigned 32-bit
// arithmetic): the same function of position everywhere, so a pass decides alike on every thread.
#pragma once

#include <cstdint>

namespace quarrend::core::worldgen::pass_hash {

// (h ^ (h >> 16)) * 0x85EBCA6B.
constexpr uint32_t mix(uint32_t h) { return (h ^ (h >> 16)) * 0x85EBCA6Bu; }
// mix(h) as the nearest float, times 2^-32: a value in [0, 1].
inline float unit(uint32_t h) { return static_cast<float>(mix(h)) * 0x1p-32f; }

}  // namespace quarrend::core::worldgen::pass_hash
