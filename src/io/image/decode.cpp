/*
 * Turns the bytes of a picture into RGBA8 or Grey16 by recognising the format from its leading
 * bytes and handing the whole span to that format's decoder. The file variants read the file
 * within the byte limit, call the in-memory variants and add the path to whatever error results.
 * The `detail` part at the end works in the other direction: the format decoders call back into it
 * for error wording, size checks and pixel buffers. Control therefore enters at the top, passes
 * through a decoder and returns here before any pixel memory is allocated. No state is kept
 * between calls.
 */
#include "io/image/decode.hpp"

#include <algorithm>
#include <new>
#include <string>

#include "core/platform/file.hpp"
#include "io/image/formats.hpp"

namespace quarrend::io::image {
namespace {

bool starts_with(ByteSpan bytes, std::string_view magic, size_t at = 0) {
  // The length test must come first: it keeps the comparison from reading past the end, so short
  // or empty input simply fails to match.
  return bytes.size() >= at + magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
}

// TGA's 18-byte header: colour-map type (byte 1) 0 or 1, image type (byte 2) colour-mapped (1, 9)
// only with a colour map, true-colour (2, 10) or grey (3, 11), a non-zero size (bytes 12..15) and
// a pixel depth (byte 16) TGA defines.
bool looks_like_tga(ByteSpan b) {
  // The highest index read below is 16, so this test covers every access.
  if (b.size() < 18) return false;
  const uint8_t map_type = b[1], type = b[2], depth = b[16];
  if (map_type > 1) return false;
  const bool mapped = type == 1 || type == 9;
  const bool direct = type == 2 || type == 10 || type == 3 || type == 11;
  // A colour-mapped type needs map type 1, while a direct type may carry a map or not. Type 0 and
  // unknown types are neither, so they fail here.
  if (!(mapped ? map_type == 1 : direct)) return false;
  // Each side is two bytes, low byte first, and is zero only when both are. A width of 256 is
  // stored as 0, 1 and passes because the OR gives 1.
  if ((b[12] | b[13]) == 0 || (b[14] | b[15]) == 0) return false;
  return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

Result<Rgba8Image> decode_rgba8_as(ImageFormat format, ByteSpan bytes, const DecodeLimits& limits) {
  switch (format) {
    case ImageFormat::Png: return detail::decode_png_rgba8(bytes, limits);
    case ImageFormat::Jpeg: return detail::decode_jpeg_rgba8(bytes, limits);
    case ImageFormat::Webp: return detail::decode_webp_rgba8(bytes, limits);
    case ImageFormat::Tiff: return detail::decode_tiff_rgba8(bytes, limits);
    case ImageFormat::Gif: return detail::decode_gif_rgba8(bytes, limits);
    case ImageFormat::Bmp:
    case ImageFormat::Tga: return detail::decode_stb_rgba8(format, bytes, limits);
  }
  // Reached only when `format` holds a value outside the enumerators, since every case above
  // returns.
  return Error(ErrorKind::Unsupported, "unknown picture format");
}

Error unrecognised() {
  return Error(ErrorKind::Unsupported,
               "not a picture this program reads (PNG, JPEG, WebP, TIFF, GIF, BMP or TGA)");
}

}  // namespace

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Webp: return "WebP";
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Tga: return "TGA";
  }
  return "?";
}

// A header accepted by `looks_like_tga` has 0 or 1 as its second byte, and every signature tested
// before it has a larger one there, so the two kinds of test cannot both match.
std::optional<ImageFormat> detect_format(ByteSpan b) {
  if (starts_with(b, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (starts_with(b, "\xff\xd8\xff")) return ImageFormat::Jpeg;
  // Bytes 4 to 7 hold the RIFF chunk size, which varies, so the tag is checked in two pieces
  // around it.
  if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) return ImageFormat::Webp;
  // The explicit length 4 is needed because the signatures contain a zero byte; built from the
  // bare literal, the view would end there and "MM" alone would match. "*" (42) marks classic TIFF
  // and "+" (43) BigTIFF, in either byte order.
  if (starts_with(b, std::string_view("II*\0", 4)) || starts_with(b, std::string_view("MM\0*", 4)) ||
      starts_with(b, std::string_view("II+\0", 4)) || starts_with(b, std::string_view("MM\0+", 4))) {
    return ImageFormat::Tiff;
  }
  if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) return ImageFormat::Gif;
  if (starts_with(b, "BM")) return ImageFormat::Bmp;
  if (looks_like_tga(b)) return ImageFormat::Tga;
  return std::nullopt;
}

bool has_16bit_channels(ByteSpan bytes) {
  const auto format = detect_format(bytes);
  // PNG: the IHDR chunk comes first; its bit depth follows the signature, the chunk's length and
  // type, and the width and height.
  if (format == ImageFormat::Png) return bytes.size() > 24 && starts_with(bytes, "IHDR", 12) && bytes[24] == 16;
  // Unlike the PNG test, this goes through the TIFF module, because a TIFF directory can lie
  // anywhere in the file.
  if (format == ImageFormat::Tiff) return detail::tiff_bits_per_sample(bytes) == 16;
  return false;
}

Result<Rgba8Image> decode_rgba8(ByteSpan bytes, const DecodeLimits& limits) {
  const auto format = detect_format(bytes);
  if (!format) return unrecognised();
  return decode_rgba8_as(*format, bytes, limits);
}

Result<Grey16Image> decode_grey16(ByteSpan bytes, const DecodeLimits& limits) {
  const auto format = detect_format(bytes);
  if (!format) return unrecognised();
  // PNG and TIFF must branch off before the RGBA8 path below, which would already have cut 16-bit
  // samples down to 8 bits.
  if (*format == ImageFormat::Png) return detail::decode_png_grey16(bytes, limits);
  if (*format == ImageFormat::Tiff) return detail::decode_tiff_grey16(bytes, limits);
  QRN_TRY(Rgba8Image rgba, decode_rgba8_as(*format, bytes, limits));
  // The conversion allocates a second picture while the RGBA one is still alive, so it can run out
  // of memory even after decoding succeeded.
  try {
    return core::image::grey16_from_rgba8(rgba);
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory,
                 std::string(format_name(*format)) + ": no memory for the grey picture");
  }
}

Result<Rgba8Image> decode_rgba8_file(const std::filesystem::path& path, const DecodeLimits& limits) {
  auto bytes = core::read_whole_file(path, limits.max_file_bytes);
  if (!bytes) return std::move(bytes).error().context(path.string());
  // The context is attached to the finished result, so decoding errors name the file just as read
  // errors do.
  return decode_rgba8(*bytes, limits).context(path.string());
}

Result<Grey16Image> decode_grey16_file(const std::filesystem::path& path, const DecodeLimits& limits) {
  auto bytes = core::read_whole_file(path, limits.max_file_bytes);
  if (!bytes) return std::move(bytes).error().context(path.string());
  return decode_grey16(*bytes, limits).context(path.string());
}

namespace detail {

Error invalid(std::string_view format, std::string_view what) {
  return Error::invalid_data(std::string(format) + ": " + std::string(what));
}

Status check_size(std::string_view format, uint64_t width, uint64_t height, const DecodeLimits& limits) {
  if (width == 0 || height == 0) {
    return invalid(format, "empty picture (" + std::to_string(width) + " × " + std::to_string(height) + " pixels)");
  }
  // Both sides come from at most 32-bit fields, so the product cannot overflow 64 bits.
  if (width > UINT32_MAX || height > UINT32_MAX || width * height > limits.max_pixels) {
    return invalid(format, std::to_string(width) + " × " + std::to_string(height) +
                               " pixels exceed the limit of " + std::to_string(limits.max_pixels) + " pixels");
  }
  // A separate test, because a long thin picture can stay within the pixel count: 1,000,000 × 1 is
  // only a million pixels but may still have too long a side.
  if (width > limits.max_side || height > limits.max_side) {
    return invalid(format, std::to_string(width) + " × " + std::to_string(height) +
                               " pixels: a side exceeds the limit of " + std::to_string(limits.max_side) + " pixels");
  }
  return ok();
}

namespace {
template <class Image>
Result<Image> allocate(std::string_view format, uint32_t width, uint32_t height, size_t samples_per_pixel) {
  try {
    Image img{width, height, {}};
    // Widening `width` first makes the whole product `size_t`. In 32 bits, 65536 × 65536 would
    // wrap to 0 and leave an empty buffer for the decoder to fill.
    img.pixels.resize(size_t{width} * height * samples_per_pixel);
    return img;
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, std::string(format) + ": no memory for " + std::to_string(width) +
                                             " × " + std::to_string(height) + " pixels");
  }
}
}  // namespace

Result<Rgba8Image> allocate_rgba8(std::string_view format, uint32_t width, uint32_t height) {
  // Four samples per pixel of one byte each; the grey variant below has one 16-bit sample, so its
  // count is in samples, not bytes.
  return allocate<Rgba8Image>(format, width, height, 4);
}

Result<Grey16Image> allocate_grey16(std::string_view format, uint32_t width, uint32_t height) {
  return allocate<Grey16Image>(format, width, height, 1);
}

}  // namespace detail
}  // namespace quarrend::io::image
