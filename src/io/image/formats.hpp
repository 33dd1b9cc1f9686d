// The per-format decoders behind decode.hpp, and the checks they share. Each decoder reads the
// declared size, calls `check_size`, then allocates with `allocate_*` and fills the pixels.
// Decoders without a grey16 of their own are reduced from RGBA8 by decode.cpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "io/image/image_format.hpp"

namespace quarrend::io::image::detail {

// Refuses a zero side and a pixel count beyond the limit, naming the format.
[[nodiscard]] Status check_size(std::string_view format, uint64_t width, uint64_t height,
                                const DecodeLimits& limits);

// Zeroed pixel buffers of the checked size; a failed allocation is an OutOfMemory error.
[[nodiscard]] Result<Rgba8Image> allocate_rgba8(std::string_view format, uint32_t width, uint32_t height);
[[nodiscard]] Result<Grey16Image> allocate_grey16(std::string_view format, uint32_t width, uint32_t height);

// "<format>: <what>" as an InvalidData error.
Error invalid(std::string_view format, std::string_view what);

[[nodiscard]] Result<Rgba8Image> decode_png_rgba8(ByteSpan bytes, const DecodeLimits& limits);
[[nodiscard]] Result<Grey16Image> decode_png_grey16(ByteSpan bytes, const DecodeLimits& limits);
[[nodiscard]] Result<Rgba8Image> decode_jpeg_rgba8(ByteSpan bytes, const DecodeLimits& limits);
[[nodiscard]] Result<Rgba8Image> decode_webp_rgba8(ByteSpan bytes, const DecodeLimits& limits);
[[nodiscard]] Result<Rgba8Image> decode_tiff_rgba8(ByteSpan bytes, const DecodeLimits& limits);
[[nodiscard]] Result<Grey16Image> decode_tiff_grey16(ByteSpan bytes, const DecodeLimits& limits);
// The first picture's bits per sample; 0 when the file cannot be opened.
uint16_t tiff_bits_per_sample(ByteSpan bytes);
[[nodiscard]] Result<Rgba8Image> decode_gif_rgba8(ByteSpan bytes, const DecodeLimits& limits);
// BMP and TGA.
[[nodiscard]] Result<Rgba8Image> decode_stb_rgba8(ImageFormat format, ByteSpan bytes,
                                                  const DecodeLimits& limits);

}  // namespace quarrend::io::image::detail
