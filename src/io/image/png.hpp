// PNG encoding: 8-bit RGB, 8-bit RGBA and 16-bit grey, into memory or into a file replaced
// atomically. (PNG decoding is reached through decode.hpp like every other format.)
//
// Stateless: any number of threads may encode at once.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/bytes.hpp"
#include "core/image/image.hpp"
#include "core/result.hpp"

namespace quarrend::io::image {

// `rgb` holds width × height × 3 bytes, rows from the top. A buffer of another length or a zero
// side is refused.
[[nodiscard]] Result<Bytes> encode_png_rgb8(uint32_t width, uint32_t height, ByteSpan rgb);
[[nodiscard]] Result<Bytes> encode_png_rgba8(const core::image::Rgba8Image& image);
[[nodiscard]] Result<Bytes> encode_png_grey16(const core::image::Grey16Image& image);

// The same written to `path` through core::write_file_atomic; errors carry the path.
[[nodiscard]] Status write_png_rgb8(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                    ByteSpan rgb);
[[nodiscard]] Status write_png_rgba8(const std::filesystem::path& path, const core::image::Rgba8Image& image);
[[nodiscard]] Status write_png_grey16(const std::filesystem::path& path, const core::image::Grey16Image& image);

}  // namespace quarrend::io::image
