// WebP through libwebp: still pictures, lossy or lossless, with or without alpha. Animated files
// are refused rather than shown as their first frame's rectangle without the canvas behind it.
#include <webp/decode.h>

#include <string>

#include "io/image/formats.hpp"

namespace quarrend::io::image::detail {
namespace {

constexpr std::string_view kWebp = "WebP";

std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK: return "no error";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "corrupt data";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "decoding suspended";
    case VP8_STATUS_USER_ABORT: return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the data ends early (truncated file)";
  }
  return "error " + std::to_string(static_cast<int>(status));
}

}  // namespace

Result<Rgba8Image> decode_webp_rgba8(ByteSpan bytes, const DecodeLimits& limits) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Error(ErrorKind::Other, "WebP: library version mismatch");
  VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
  if (status != VP8_STATUS_OK) return invalid(kWebp, status_text(status));
  if (config.input.has_animation) return Error(ErrorKind::Unsupported, "WebP: animated pictures are not supported");
  QRN_CHECK(check_size(kWebp, static_cast<uint32_t>(config.input.width),
                       static_cast<uint32_t>(config.input.height), limits));
  QRN_TRY(Rgba8Image image, allocate_rgba8(kWebp, static_cast<uint32_t>(config.input.width),
                                           static_cast<uint32_t>(config.input.height)));
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(image.width) * 4;
  config.output.u.RGBA.size = image.pixels.size();
  status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return invalid(kWebp, status_text(status));
  return image;
}

}  // namespace quarrend::io::image::detail
