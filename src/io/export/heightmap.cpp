#include "io/export/heightmap.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/numeric.hpp"
#include "core/project/terrain_project.hpp"
#include "core/project/water_level.hpp"
#include "io/image/png.hpp"

// Two passes over the map: the value of every cell (4 bytes a cell, with each row's lowest and
// highest value gathered on the way), then the grey samples (2 bytes a cell) that the PNG encoder
// reads directly.

namespace quarrend::io::heightmap {
namespace {

struct RowRange {
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
};

// The values of row z into `out` (width entries), returning the row's finite range.
RowRange fill_row(const core::TerrainProject& project, uint64_t z, bool water, float* out) {
  const uint64_t width = project.width;
  const std::vector<float> heights = project.heights_rect(0, z, width, 1);
  RowRange range;
  for (uint64_t x = 0; x < width; ++x) {
    float v = heights[x];
    // The same reading of local water as the water tools: a drained cell gives its own floor.
    if (water) v = std::max(v, static_cast<float>(core::cell_water_level(project, x + z * width)));
    out[x] = v;
    if (v == v) {
      range.lo = std::min(range.lo, v);
      range.hi = std::max(range.hi, v);
    }
  }
  return range;
}

uint16_t grey_of(float v, float lo, float span) {
  const float t = std::clamp((v - lo) / span, 0.0f, 1.0f);
  return core::round_saturating<uint16_t>(t * 65535.0f);
}

}  // namespace

Result<HeightmapSamples> project_heightmap_samples(const core::TerrainProject& project, HeightmapOptions options,
                                                   std::optional<uint64_t> max_bytes) {
  const uint64_t width = project.width;
  const uint64_t depth = project.depth;
  if (width == 0 || depth == 0) return Error::invalid_data("project is empty");
  if (width > std::numeric_limits<uint32_t>::max() || depth > std::numeric_limits<uint32_t>::max()) {
    return Error::invalid_data("building heightmap image");
  }
  const uint64_t available = max_bytes ? *max_bytes : core::planes::usable_bytes(core::planes::ram_status());
  if (width * depth > available / kBytesPerCell) {
    return Error::other("heightmap of " + std::to_string(width) + " x " + std::to_string(depth) + " cells needs " +
                        std::to_string(width * depth * kBytesPerCell) + " bytes, more than the " +
                        std::to_string(available) + " available");
  }

  std::vector<float> values(width * depth);
  std::vector<RowRange> rows(depth);
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, depth, 1), [&](const tbb::blocked_range<uint64_t>& r) {
    for (uint64_t z = r.begin(); z < r.end(); ++z) {
      rows[z] = fill_row(project, z, options.water_as_elevation, values.data() + z * width);
    }
  });

  HeightmapSamples out;
  if (options.normalize) {
    RowRange all;
    for (const RowRange& row : rows) {
      all.lo = std::min(all.lo, row.lo);
      all.hi = std::max(all.hi, row.hi);
    }
    // Every value not a number: no range at all, so every cell is grey 0 with a 0..0 report.
    if (all.lo > all.hi) all = {0.0f, 0.0f};
    out.lo = all.lo;
    out.hi = all.hi;
  } else {
    out.lo = static_cast<float>(project.min_height);
    out.hi = static_cast<float>(project.max_height);
  }

  out.image.width = static_cast<uint32_t>(width);
  out.image.height = static_cast<uint32_t>(depth);
  out.image.pixels.assign(width * depth, 0);
  const float span = out.hi - out.lo;
  if (span > 0.0f) {
    const float lo = out.lo;
    uint16_t* grey = out.image.pixels.data();
    tbb::parallel_for(tbb::blocked_range<uint64_t>(0, depth, 1), [&](const tbb::blocked_range<uint64_t>& r) {
      for (uint64_t i = r.begin() * width; i < r.end() * width; ++i) grey[i] = grey_of(values[i], lo, span);
    });
  }
  return out;
}

Result<EncodedHeightmap> encode_project_heightmap(const core::TerrainProject& project, HeightmapOptions options,
                                                 std::optional<uint64_t> max_bytes) {
  Result<HeightmapSamples> samples = project_heightmap_samples(project, options, max_bytes);
  if (!samples) return std::move(samples).error();
  Result<Bytes> png = image::encode_png_grey16(samples->image);
  if (!png) return std::move(png).error().context("encoding heightmap PNG");
  return EncodedHeightmap{std::move(*png), samples->lo, samples->hi};
}

}  // namespace quarrend::io::heightmap
