// The display colour of a layer definition: red, green, blue. In JSON an array of exactly three
// integers 0..255; in the fixed-width form its three bytes without a count.
#pragma once

#include <array>
#include <cstdint>

namespace quarrend::core {

using Rgb = std::array<uint8_t, 3>;

}  // namespace quarrend::core
