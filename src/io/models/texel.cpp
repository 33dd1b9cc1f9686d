#include "io/models/texel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/numeric.hpp"

namespace quarrend::io::models {

std::array<float, 4> texel_at(const TexelPicture& picture, float u, float v) {
  constexpr std::array<float, 4> kWhite{1, 1, 1, 1};
  if (picture.width <= 0 || picture.height <= 0 || picture.bits != 8 || picture.channels < 1 ||
      picture.channels > 4) {
    return kWhite;
  }
  // Repeat wrapping: 1.25 samples where 0.25 does, 1.0 where 0.0 does; row 0 is the top row.
  const auto cell = [](float c, int size) {
    const float wrapped = c - std::floor(c);
    const auto i = core::saturating_cast<int64_t>(std::floor(wrapped * static_cast<float>(size)));
    return static_cast<size_t>(std::clamp<int64_t>(i, 0, size - 1));
  };
  const size_t x = cell(u, picture.width), y = cell(v, picture.height);
  const size_t channels = static_cast<size_t>(picture.channels);
  const size_t at = (y * static_cast<size_t>(picture.width) + x) * channels;
  const auto byte = [&](size_t c) {
    const size_t i = at + c;
    return (i < picture.data.size() ? picture.data[i] : 255) / 255.0f;
  };
  switch (channels) {
    case 1: return {byte(0), byte(0), byte(0), 1.0f};
    case 2: return {byte(0), byte(0), byte(0), byte(1)};
    case 3: return {byte(0), byte(1), byte(2), 1.0f};
    default: return {byte(0), byte(1), byte(2), byte(3)};
  }
}

}  // namespace quarrend::io::models
