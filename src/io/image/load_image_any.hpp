// Pictures as floating-point RGBA for the voxelizer and the schematic library: any format the
// decoders recognise (by content), every channel divided by 255.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/image/image.hpp"
#include "core/result.hpp"
#include "io/image/decode.hpp"

namespace quarrend::io::images {

struct LoadedImage {
  std::vector<std::array<float, 4>> pixels;  // RGBA 0..1, row-major from the top-left
  uint32_t width = 0;
  uint32_t height = 0;
};

// Straight RGBA8 to floats.
[[nodiscard]] LoadedImage image_from_rgba8(const core::image::Rgba8Image& rgba);

// Reads and decodes the file; any failure carries the context "lecture image <path>".
[[nodiscard]] Result<LoadedImage> load_image_any(const std::filesystem::path& path,
                                                 const image::DecodeLimits& limits = {});

}  // namespace quarrend::io::images
