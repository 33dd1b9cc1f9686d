// Byte buffers and views used by every codec.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quarrend {

using Bytes = std::vector<uint8_t>;
using ByteSpan = std::span<const uint8_t>;

inline ByteSpan as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace quarrend
