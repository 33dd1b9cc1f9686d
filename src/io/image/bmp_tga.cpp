// BMP and TGA through stb_image. stb reads zeros past the end of its input instead of failing, so
// the uncompressed layouts are checked here to fit in the bytes before it runs; stb's own limit
// on a side (2^24) stands beside ours on the pixel count.
#include <stb/stb_image.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "io/image/decode.hpp"
#include "io/image/formats.hpp"

namespace quarrend::io::image::detail {
namespace {

uint32_t le32(ByteSpan b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t le16(ByteSpan b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Bytes an uncompressed picture needs, or 0 when its layout is compressed or not ours to judge.
uint64_t uncompressed_bytes(ImageFormat format, ByteSpan b) {
  if (format == ImageFormat::Bmp) {
    // File header (14 bytes: "BM", size, reserved, pixel offset), then an info header of 40 bytes
    // or more: size, width, height (negative: top-down), planes, bits per pixel, compression.
    if (b.size() < 34 || le32(b, 14) < 40) return 0;
    const uint32_t compression = le32(b, 30);
    if (compression != 0 && compression != 3) return 0;  // RLE and others
    const uint64_t width = le32(b, 18), bits = le16(b, 28);
    const auto height = static_cast<int32_t>(le32(b, 22));
    const uint64_t rows = height < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{height}) : static_cast<uint64_t>(height);
    return le32(b, 10) + (width * bits + 31) / 32 * 4 * rows;
  }
  // TGA: id length (byte 0), colour-map length and entry bits (5..7), size (12..15), depth (16).
  const uint8_t type = b[2];
  if (type != 1 && type != 2 && type != 3) return 0;  // 9..11 are run-length encoded
  const uint64_t map_bytes = b[1] ? uint64_t{le16(b, 5)} * ((b[7] + 7u) / 8) : 0;
  return 18 + b[0] + map_bytes + uint64_t{le16(b, 12)} * le16(b, 14) * ((b[16] + 7u) / 8);
}

struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

}  // namespace

Result<Rgba8Image> decode_stb_rgba8(ImageFormat format, ByteSpan bytes, const DecodeLimits& limits) {
  const std::string_view name = format_name(format);
  if (bytes.size() > INT_MAX) return invalid(name, "file too large");
  const int size = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), size, &w, &h, &channels)) {
    return invalid(name, stbi_failure_reason() ? stbi_failure_reason() : "unreadable header");
  }
  QRN_CHECK(check_size(name, static_cast<uint64_t>(std::max(w, 0)), static_cast<uint64_t>(std::max(h, 0)), limits));
  if (uncompressed_bytes(format, bytes) > bytes.size()) return invalid(name, "the data ends early (truncated file)");
  std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, 4));
  if (!pixels) return invalid(name, stbi_failure_reason() ? stbi_failure_reason() : "unreadable picture data");
  QRN_TRY(Rgba8Image image, allocate_rgba8(name, static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
  std::memcpy(image.pixels.data(), pixels.get(), image.pixels.size());
  return image;
}

}  // namespace quarrend::io::image::detail
