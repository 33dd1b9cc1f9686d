// Pictures as plain pixel arrays: 8-bit RGBA for everything that is shown, 16-bit grey for
// heightmaps. Rows run from the top-left, with no padding between them. The decoders of io/image
// fill these; the resampler and the exporters read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarrend::core::image {

// Straight (not premultiplied) RGBA, four bytes per pixel: pixels[4 * (x + y * width) + c].
struct Rgba8Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;

  size_t pixel_count() const { return size_t{width} * height; }
  bool operator==(const Rgba8Image&) const = default;
};

// Three bytes per pixel, red, green, blue: pixels[3 * (x + y * width) + c]. The image type of node
// values and of the node graph's image slot, and what colour posterization reads.
struct Rgb8Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;

  size_t pixel_count() const { return size_t{width} * height; }
  bool operator==(const Rgb8Image&) const = default;
};

// One 16-bit grey sample per pixel: pixels[x + y * width].
struct Grey16Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> pixels;

  size_t pixel_count() const { return size_t{width} * height; }
  bool operator==(const Grey16Image&) const = default;
};

// The luminance of a colour in the sample's own range (Rec. 709 weights, rounded). A grey colour
// (r = g = b) gives that grey back exactly, so grey pictures stored as colour lose nothing.
uint16_t luminance16(uint16_t r, uint16_t g, uint16_t b);

// Grey16 from RGBA8: colour reduced to luminance, alpha dropped, each 8-bit value v widened to
// v * 257 so that 0 and 255 map onto 0 and 65535.
Grey16Image grey16_from_rgba8(const Rgba8Image& rgba);

}  // namespace quarrend::core::image
