// Picture resizing with a Lanczos filter of three lobes, for thumbnails and fitted illustrations.
//
// The filter is separable (rows, then columns) and widens with the reduction when shrinking, so a
// downscale averages every source pixel it covers instead of skipping some. Pixels beyond the
// picture's edges repeat the edge pixel. Colour is filtered weighted by alpha (premultiplied) and
// divided back afterwards, so transparent pixels, whatever colour they store, never bleed a fringe
// into the opaque ones; the result is straight RGBA again.
//
// Pure computation on the caller's thread; any number of calls may run at once.
#pragma once

#include <cstdint>

#include "core/image/image.hpp"

namespace quarrend::core::image {

// `src` resized to width × height. A target with a zero side gives an empty picture of that size;
// an empty source gives a fully transparent target. The source's pixel buffer must hold
// width × height × 4 bytes.
Rgba8Image resize_lanczos3(const Rgba8Image& src, uint32_t width, uint32_t height);

// The Lanczos-3 kernel: sinc(x) · sinc(x / 3) for |x| < 3, else 0.
double lanczos3(double x);

}  // namespace quarrend::core::image
