#include "io/export/heightmap.hpp"

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/numeric.hpp"
#include "core/project/terrain_project.hpp"
#include "core/project/water_level.hpp"
#include "core/store/tile.hpp"
#include "core/store/tile_store.hpp"
#include "io/image/png.hpp"
#include "io/image/png_parallel.hpp"
#include "io/project_file/progress.hpp"

// In memory, two passes over the map: the value of every cell (4 bytes a cell, with each row's
// lowest and highest value gathered on the way), then the grey samples (2 bytes a cell) that the
// PNG encoder reads directly. Into a file, the same values read again for each pass instead of
// kept: the range from the cells themselves, then a band's samples from its cells.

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

Status check_sides(const core::TerrainProject& project) {
  if (project.width == 0 || project.depth == 0) return Error::invalid_data("project is empty");
  if (project.width > std::numeric_limits<uint32_t>::max() || project.depth > std::numeric_limits<uint32_t>::max()) {
    return Error::invalid_data("building heightmap image");
  }
  return ok();
}

Error memory_refusal(uint64_t width, uint64_t depth, uint64_t needed, uint64_t available) {
  return Error::other("heightmap of " + std::to_string(width) + " x " + std::to_string(depth) + " cells needs " +
                      std::to_string(needed) + " bytes, more than the " + std::to_string(available) + " available");
}

// ---- cells read a rectangle at a time ----

// Cells (x0 + c, z0 + r) of the map at heights[r * stride + c] and water[r * stride + c].
struct CellBlock {
  uint64_t x0 = 0, z0 = 0, w = 0, h = 0;
  const float* heights = nullptr;
  const int16_t* water = nullptr;  // only when water counts
  uint64_t stride = 0;
};

// The value a cell's height and local water give, as fill_row reads it.
float value_of(float height, const int16_t* water, int16_t sea) {
  if (!water) return height;
  return std::max(height, static_cast<float>(core::water_level_of(*water, sea, height)));
}

// Calls f(const CellBlock&) on the pool for blocks covering rows [z0, z0 + rows) of the map once.
// Dense planes are read in place, a few rows a block. Paged planes a tile at a time, read past
// the resident tiles so that a pass over the map evicts none the views keep; a tile that cannot
// be read gives the blank values a cell read gives it.
template <class F>
void for_each_block(const core::TerrainProject& project, uint64_t z0, uint64_t rows, bool water, F&& f) {
  const uint64_t width = project.width;
  if (const core::DensePlanes* d = project.planes.dense()) {
    tbb::parallel_for(tbb::blocked_range<uint64_t>(z0, z0 + rows, 4), [&](const tbb::blocked_range<uint64_t>& r) {
      const uint64_t first = r.begin() * width;
      f(CellBlock{0, r.begin(), width, r.size(), d->heights.data() + first, water ? d->water.data() + first : nullptr,
                  width});
    });
    return;
  }
  core::TileStore& store = *project.planes.store();
  constexpr uint64_t side = core::Tile::kSide;
  const uint64_t tz0 = z0 / side, tz1 = (z0 + rows - 1) / side + 1;
  const uint64_t tiles_x = store.tiles_x();
  struct Copy {
    std::vector<float> heights;
    std::vector<int16_t> water;
  };
  tbb::combinable<Copy> copies;
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, (tz1 - tz0) * tiles_x, 1), [&](const tbb::blocked_range<uint64_t>& r) {
    for (uint64_t t = r.begin(); t < r.end(); ++t) {
      const uint64_t tx = t % tiles_x, tz = tz0 + t / tiles_x;
      // The part of the tile inside the band.
      const uint64_t bx = tx * side, bz = std::max(z0, tz * side);
      const uint64_t w = std::min(side, width - bx);
      const uint64_t h = std::min((tz + 1) * side, z0 + rows) - bz;
      const uint64_t skip = (bz - tz * side) * side;
      if (Result<core::TileHandle> tile = store.get_passing(tx, tz)) {
        std::shared_lock lock((*tile)->lock);
        const core::Tile& cells = (*tile)->tile;
        f(CellBlock{bx, bz, w, h, cells.heights.data() + skip, water ? cells.water.data() + skip : nullptr, side});
        continue;
      }
      Copy& copy = copies.local();
      copy.heights.resize(w * h);
      project.planes.copy_rect<core::Plane::Heights>(width, bx, bz, w, h, copy.heights.data(), w);
      if (water) {
        copy.water.resize(w * h);
        project.planes.copy_rect<core::Plane::Water>(width, bx, bz, w, h, copy.water.data(), w);
      }
      f(CellBlock{bx, bz, w, h, copy.heights.data(), water ? copy.water.data() : nullptr, w});
    }
  });
}

// The lowest and highest value of the map, NaN skipped; 0..0 when every value is NaN.
HeightmapRange value_range(const core::TerrainProject& project, bool water) {
  tbb::combinable<RowRange> ranges;
  const int16_t sea = project.water_level;
  for_each_block(project, 0, project.depth, water, [&](const CellBlock& b) {
    RowRange& mine = ranges.local();
    for (uint64_t r = 0; r < b.h; ++r) {
      const float* heights = b.heights + r * b.stride;
      const int16_t* w = b.water ? b.water + r * b.stride : nullptr;
      for (uint64_t c = 0; c < b.w; ++c) {
        const float v = value_of(heights[c], w ? w + c : nullptr, sea);
        if (v == v) {
          mine.lo = std::min(mine.lo, v);
          mine.hi = std::max(mine.hi, v);
        }
      }
    }
  });
  RowRange all;
  ranges.combine_each([&](const RowRange& part) {
    all.lo = std::min(all.lo, part.lo);
    all.hi = std::max(all.hi, part.hi);
  });
  if (all.lo > all.hi) return {0.0f, 0.0f};
  return {all.lo, all.hi};
}

// The grey samples of rows [z0, z0 + rows) into `grey`, a row of the map's width each.
void band_samples(const core::TerrainProject& project, uint64_t z0, uint64_t rows, bool water, HeightmapRange range,
                  uint16_t* grey) {
  const uint64_t width = project.width;
  const float span = range.hi - range.lo;
  if (!(span > 0.0f)) {
    std::fill(grey, grey + rows * width, uint16_t{0});
    return;
  }
  const int16_t sea = project.water_level;
  for_each_block(project, z0, rows, water, [&](const CellBlock& b) {
    for (uint64_t r = 0; r < b.h; ++r) {
      const float* heights = b.heights + r * b.stride;
      const int16_t* w = b.water ? b.water + r * b.stride : nullptr;
      uint16_t* out = grey + (b.z0 - z0 + r) * width + b.x0;
      for (uint64_t c = 0; c < b.w; ++c) out[c] = grey_of(value_of(heights[c], w ? w + c : nullptr, sea), range.lo, span);
    }
  });
}

}  // namespace

Result<HeightmapSamples> project_heightmap_samples(const core::TerrainProject& project, HeightmapOptions options,
                                                   std::optional<uint64_t> max_bytes) {
  const uint64_t width = project.width;
  const uint64_t depth = project.depth;
  QRN_CHECK(check_sides(project));
  const uint64_t available = max_bytes ? *max_bytes : core::planes::usable_bytes(core::planes::ram_status());
  if (width * depth > available / kBytesPerCell) {
    return memory_refusal(width, depth, width * depth * kBytesPerCell, available);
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

// ---- written in bands ----

uint64_t heightmap_band_bytes(uint64_t width, uint64_t depth, uint64_t rows) {
  const uint64_t row_bytes = width * 2;
  const uint64_t held = std::min(width * depth * 2, image::detail::kPngBandBytes + row_bytes);
  return 4 * rows * row_bytes + 2 * held;
}

uint64_t heightmap_band_rows(const core::TerrainProject& project, uint64_t available) {
  const uint64_t width = project.width, depth = project.depth;
  if (width == 0 || depth == 0) return 0;
  uint64_t rows = std::max<uint64_t>(1, kHeightmapBandBytes / (width * 2));
  if (project.is_paged()) rows = std::max<uint64_t>(1, rows / core::Tile::kSide) * core::Tile::kSide;
  rows = std::min(rows, depth);
  while (rows > 1 && heightmap_band_bytes(width, depth, rows) > available) rows /= 2;
  return heightmap_band_bytes(width, depth, rows) > available ? 0 : rows;
}

Result<HeightmapRange> write_project_heightmap(const core::TerrainProject& project, HeightmapOptions options,
                                               const std::filesystem::path& path,
                                               const HeightmapWriteSettings& settings) {
  QRN_CHECK(check_sides(project));
  const uint64_t width = project.width, depth = project.depth;
  const uint64_t available =
      settings.max_bytes ? *settings.max_bytes : core::planes::usable_bytes(core::planes::ram_status());
  const uint64_t rows = settings.band_rows != 0 ? std::min(settings.band_rows, depth)
                                                : std::max<uint64_t>(1, heightmap_band_rows(project, available));
  if (const uint64_t needed = heightmap_band_bytes(width, depth, rows); needed > available) {
    return memory_refusal(width, depth, needed, available);
  }

  const bool water = options.water_as_elevation;
  const HeightmapRange range =
      options.normalize ? value_range(project, water)
                        : HeightmapRange{static_cast<float>(project.min_height), static_cast<float>(project.max_height)};
  if (settings.on_range) settings.on_range(range);
  if (settings.progress) settings.progress->start(depth);

  QRN_TRY(image::PngStream png, image::PngStream::create(path, static_cast<uint32_t>(width),
                                                         static_cast<uint32_t>(depth), image::PngPixels::Grey16));
  std::vector<uint16_t> grey(rows * width);
  for (uint64_t z0 = 0; z0 < depth; z0 += rows) {
    const uint64_t n = std::min(rows, depth - z0);
    band_samples(project, z0, n, water, range, grey.data());
    QRN_CHECK(png.write_rows(ByteSpan(reinterpret_cast<const uint8_t*>(grey.data()), n * width * 2)));
    if (settings.progress) settings.progress->done.fetch_add(n);
  }
  QRN_CHECK(png.finish());
  return range;
}

}  // namespace quarrend::io::heightmap
