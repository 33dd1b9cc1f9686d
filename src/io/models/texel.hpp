// How a model's texture is sampled at a vertex: one texel below the texture coordinate, with
// repeat wrapping and no filtering.
//
// Stateless; any thread.
#pragma once

#include <array>

#include "core/bytes.hpp"

namespace quarrend::io::models {

// A decoded picture as the reader holds it: `channels` samples of `bits` bits per pixel, rows
// from the top.
struct TexelPicture {
  int width = 0;
  int height = 0;
  int channels = 0;
  int bits = 0;
  ByteSpan data;
};

// The colour below texture coordinate (u, v) with repeat wrapping and no filtering: 8-bit grey,
// grey-alpha, RGB and RGBA give their colour (a missing byte reads as 255); any other layout and
// an empty picture give opaque white.
std::array<float, 4> texel_at(const TexelPicture& picture, float u, float v);

}  // namespace quarrend::io::models
