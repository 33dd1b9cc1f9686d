// The 32-bit FNV-1a hash of a byte string: the stable colour seed of names that come without a
// colour of their own (imported layers and biomes), so one name gets one colour on every run.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarrend::core {

inline uint32_t fnv1a32(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace quarrend::core
