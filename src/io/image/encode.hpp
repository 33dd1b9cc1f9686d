// Writing 8-bit RGB pictures in the format a file name's extension names: PNG, JPEG (quality 95),
// TIFF (deflate) or lossless WebP. Any other extension is refused.
//
// Stateless: any number of threads may encode at once.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace quarrend::io::image {

enum class RgbFormat : uint8_t { Png, Jpeg, Tiff, Webp };

// By the extension, case ignored: .png, .jpg/.jpeg, .tif/.tiff, .webp; else an error naming it.
[[nodiscard]] Result<RgbFormat> rgb_format_for(const std::filesystem::path& path);

// `rgb` holds width × height × 3 bytes, rows from the top. A buffer of another length, a zero side
// or a side beyond the format's limit is refused.
[[nodiscard]] Result<Bytes> encode_rgb8(RgbFormat format, uint32_t width, uint32_t height, ByteSpan rgb);

// Encoded in the extension's format and written through core::write_file_atomic; errors carry the
// path.
[[nodiscard]] Status write_rgb8(const std::filesystem::path& path, uint32_t width, uint32_t height, ByteSpan rgb);

}  // namespace quarrend::io::image
