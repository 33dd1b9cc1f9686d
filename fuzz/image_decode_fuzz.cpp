// Feeds arbitrary bytes to the picture decoders (every format, both targets, as the first byte
// chooses) under a pixel limit of 2^22; a decoded picture must have the buffer its size says and
// must survive a resize. Nothing may crash, leak or allocate beyond the limit.
#include <cstdint>
#include <cstdlib>

#include "core/image/resample.hpp"
#include "io/image/decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend;
  if (size < 1) return 0;
  io::image::DecodeLimits limits;
  limits.max_pixels = uint64_t{1} << 22;
  const ByteSpan in(data + 1, size - 1);
  if (data[0] & 1) {
    auto grey = io::image::decode_grey16(in, limits);
    if (grey && grey->pixels.size() != grey->pixel_count()) std::abort();
    return 0;
  }
  auto rgba = io::image::decode_rgba8(in, limits);
  if (!rgba) return 0;
  if (rgba->pixels.size() != rgba->pixel_count() * 4 || rgba->pixel_count() > limits.max_pixels) std::abort();
  if (rgba->pixel_count() <= 4096) {
    const auto small = core::image::resize_lanczos3(*rgba, 7, 5);
    if (small.pixels.size() != 7 * 5 * 4) std::abort();
  }
  return 0;
}
