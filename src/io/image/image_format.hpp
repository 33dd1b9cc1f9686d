// What every picture decoder shares: the formats recognised (`ImageFormat`), the limits each
// decoder checks before it allocates (`DecodeLimits`) and the two pixel forms they decode into.
// The decoding entry points are in decode.hpp, the per-format decoders in formats.hpp.
//
// Plain values; any thread.
#pragma once

#include <cstdint>

#include "core/image/image.hpp"

namespace quarrend::io::image {

using core::image::Grey16Image;
using core::image::Rgba8Image;

enum class ImageFormat { Png, Jpeg, Webp, Tiff, Gif, Bmp, Tga };

struct DecodeLimits {
  // The most pixels (width × height) a picture may declare: 2^28 is 16384², 1 GiB of RGBA.
  uint64_t max_pixels = uint64_t{1} << 28;
  // The longest side a picture may declare. A picture within the pixel count but millions of
  // pixels long on one side would make a resize to a small square take minutes.
  uint64_t max_side = UINT32_MAX;
  // The largest file the path-taking functions read.
  uint64_t max_file_bytes = uint64_t{1} << 30;
};

}  // namespace quarrend::io::image
