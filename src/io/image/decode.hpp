// Picture decoding: PNG (8 and 16 bits), JPEG, WebP, TIFF, GIF (first frame), BMP and TGA, each
// recognised by its content, never by a file name, into 8-bit RGBA or 16-bit grey.
//
// Every decoder reads the picture's declared size first and refuses it, before allocating any
// pixel, when width × height exceeds `DecodeLimits::max_pixels`; truncated data and corrupt
// headers come back as InvalidData errors naming the format, and an allocation that fails as
// OutOfMemory. Errors of the C libraries (their longjmp handlers included) end inside the
// format's own module; no jump or exception crosses our frames.
//
// Grey16 keeps the 16-bit precision of 16-bit PNG and TIFF pictures; 8-bit data is widened
// (v × 257), colour reduced to luminance (core::image::luminance16) and alpha dropped.
//
// Stateless: any number of threads may decode at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/bytes.hpp"
#include "core/image/image.hpp"
#include "core/result.hpp"
#include "io/image/image_format.hpp"

namespace quarrend::io::image {

// "PNG", "JPEG", ...: the name errors carry.
std::string_view format_name(ImageFormat format);

// The format the bytes start like, or nothing. TGA has no signature: bytes that match no other
// format are taken as TGA when its header's fixed fields hold values TGA allows.
std::optional<ImageFormat> detect_format(ByteSpan bytes);

// Whether the picture stores 16 bits per channel (16-bit PNG and TIFF), read from its header: what
// the 8-bit decoding leaves out and what the callers that resample such pictures need to know.
// False for every other picture and for bytes that are none.
bool has_16bit_channels(ByteSpan bytes);

[[nodiscard]] Result<Rgba8Image> decode_rgba8(ByteSpan bytes, const DecodeLimits& limits = {});
[[nodiscard]] Result<Grey16Image> decode_grey16(ByteSpan bytes, const DecodeLimits& limits = {});

// The same from a file; errors carry the path as context.
[[nodiscard]] Result<Rgba8Image> decode_rgba8_file(const std::filesystem::path& path,
                                                   const DecodeLimits& limits = {});
[[nodiscard]] Result<Grey16Image> decode_grey16_file(const std::filesystem::path& path,
                                                     const DecodeLimits& limits = {});

}  // namespace quarrend::io::image
