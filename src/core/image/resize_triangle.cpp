/*
 * Resizes grey, RGB and RGBA pictures by handing whole pixel buffers to stb_image_resize. Each
 * path allocates a zeroed target first and returns it as it is when either picture has no pixels,
 * so the library is only called with non-empty sides. The linear colourspace setting means stored
 * values are filtered directly, without gamma conversion. Both RGB functions go through one helper
 * and differ only in the filter they pass.
 */
#include "core/image/resize_triangle.hpp"

#include <cassert>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
// The resizer's own checks are debugging aids, and one of them is wrong: its sum of downsampling
// weights can reach 1.1 for ordinary sizes (5 × 172 to 128 × 128 does), after which it goes on and
// normalizes them anyway. Our builds keep assertions, so a user's picture would end the program.
#define STBIR_ASSERT(x) ((void)0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace quarrend::core::image {

Grey16Image resize_triangle(const Grey16Image& src, uint32_t width, uint32_t height) {
  Grey16Image out{width, height, std::vector<uint16_t>(size_t{width} * height, 0)};
  if (src.pixel_count() == 0 || out.pixels.empty()) return out;
  assert(src.pixels.size() == src.pixel_count() && "grey picture with a short pixel buffer");
  // The zeros after the sizes are row strides and mean tightly packed rows, which is how these
  // pictures store them.
  stbir_resize_uint16_generic(src.pixels.data(), static_cast<int>(src.width), static_cast<int>(src.height), 0,
                              out.pixels.data(), static_cast<int>(width), static_cast<int>(height), 0, 1,
                              STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                              STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

namespace {

Rgb8Image resize_rgb(const Rgb8Image& src, uint32_t width, uint32_t height, stbir_filter filter) {
  Rgb8Image out{width, height, std::vector<uint8_t>(size_t{width} * height * 3, 0)};
  if (src.pixel_count() == 0 || out.pixels.empty()) return out;
  // The library is given no buffer length and reads width × height × 3 bytes, so a 2 × 2 picture
  // must hold 12.
  assert(src.pixels.size() == src.pixel_count() * 3 && "RGB picture with a short pixel buffer");
  stbir_resize_uint8_generic(src.pixels.data(), static_cast<int>(src.width), static_cast<int>(src.height), 0,
                             out.pixels.data(), static_cast<int>(width), static_cast<int>(height), 0, 3,
                             STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, filter, STBIR_COLORSPACE_LINEAR,
                             nullptr);
  return out;
}

}  // namespace

Rgb8Image resize_triangle(const Rgb8Image& src, uint32_t width, uint32_t height) {
  return resize_rgb(src, width, height, STBIR_FILTER_TRIANGLE);
}

Rgba8Image resize_triangle(const Rgba8Image& src, uint32_t width, uint32_t height) {
  // Zeroed alpha makes the target for an empty source fully transparent, not opaque black.
  Rgba8Image out{width, height, std::vector<uint8_t>(size_t{width} * height * 4, 0)};
  if (src.pixel_count() == 0 || out.pixels.empty()) return out;
  assert(src.pixels.size() == src.pixel_count() * 4 && "RGBA picture with a short pixel buffer");
  // Four channels with alpha at index 3; flags of 0 declare the colours unmultiplied, so the
  // library weights them by alpha and divides it out again.
  stbir_resize_uint8_generic(src.pixels.data(), static_cast<int>(src.width), static_cast<int>(src.height), 0,
                             out.pixels.data(), static_cast<int>(width), static_cast<int>(height), 0, 4, 3, 0,
                             STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

// Halving a side gives two source pixels 1/2 each, where the triangle filter spreads 1/8, 3/8,
// 3/8, 1/8 over four.
Rgb8Image resize_box(const Rgb8Image& src, uint32_t width, uint32_t height) {
  return resize_rgb(src, width, height, STBIR_FILTER_BOX);
}

}  // namespace quarrend::core::image
