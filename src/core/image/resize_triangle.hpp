// Picture resizing with the triangle (linear) filter, widened with the reduction when shrinking so
// every source pixel counts: brush masks are brought to their fixed side with it, and colour
// posterization reduces a picture larger than the map's grid with it. Pixels beyond the edges
// repeat the edge pixel. The aspect ratio is not kept: the target size is exact.
//
// `resize_box` is the area-averaging (box) reduction the posterize thumbnails use.
//
// Pure computation on the caller's thread; any number of calls may run at once.
#pragma once

#include <cstdint>

#include "core/image/image.hpp"

namespace quarrend::core::image {

// `src` resized to width × height (both at least 1); an empty source gives a black target.
Grey16Image resize_triangle(const Grey16Image& src, uint32_t width, uint32_t height);
Rgb8Image resize_triangle(const Rgb8Image& src, uint32_t width, uint32_t height);
// Unmultiplied RGBA: colours are weighted by their alpha, so transparent pixels lend no colour.
Rgba8Image resize_triangle(const Rgba8Image& src, uint32_t width, uint32_t height);
// The same with the box filter: each target pixel averages the source pixels it covers.
Rgb8Image resize_box(const Rgb8Image& src, uint32_t width, uint32_t height);

}  // namespace quarrend::core::image
