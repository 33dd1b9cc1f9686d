/*
 * Reduces colour to grey in integer arithmetic, with the picture conversion calling luminance16
 * once per pixel.
 */
#include "core/image/image.hpp"

#include <cassert>

namespace quarrend::core::image {

uint16_t luminance16(uint16_t r, uint16_t g, uint16_t b) {
  // Weights in 1/65536: 0.2126, 0.7152, 0.0722, summing to exactly 65536 so grey maps onto itself.
  constexpr uint64_t kR = 13933, kG = 46871, kB = 4732;
  static_assert(kR + kG + kB == 65536);
  // Adding 32768, half of 65536, makes the shift round to nearest.
  return static_cast<uint16_t>((kR * r + kG * g + kB * b + 32768) >> 16);
}

Grey16Image grey16_from_rgba8(const Rgba8Image& rgba) {
  assert(rgba.pixels.size() >= rgba.pixel_count() * 4 && "RGBA buffer shorter than its size");
  Grey16Image out{rgba.width, rgba.height, std::vector<uint16_t>(rgba.pixel_count())};
  const uint8_t* p = rgba.pixels.data();
  for (size_t i = 0; i < out.pixels.size(); ++i, p += 4) {
    // Pure red (255, 0, 0) reduces to 54, which is stored as 54 * 257 = 13878.
    out.pixels[i] = static_cast<uint16_t>(luminance16(p[0], p[1], p[2]) * 257u);
  }
  return out;
}

}  // namespace quarrend::core::image
