#include "io/heightmap/resample.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/layers/vanilla.hpp"
#include "core/numeric.hpp"

namespace quarrend::io::heightmap {
namespace {

void widen_bounds(core::TerrainProject& project, const ImportedHeightmap& imported) {
  project.min_height = std::min(project.min_height, imported.min_height);
  project.max_height = std::max(project.max_height, imported.max_height);
  core::vanilla::rescale_vanilla_layers(project.resource_layers, project.feature_layers, project.min_height,
                                        project.max_height);
}

}  // namespace

LerpIndex lerp_index(size_t i, size_t d, size_t s) {
  if (d < 2 || s < 2) return {};
  const float pos = static_cast<float>(i) * static_cast<float>(s - 1) / static_cast<float>(d - 1);
  const size_t i0 = std::min(core::saturating_cast<size_t>(std::floor(pos)), s - 1);
  return {i0, std::min(i0 + 1, s - 1), pos - static_cast<float>(i0)};
}

Result<ImportedHeightmap> resample_heightmap(const DecodedHeightmap& decoded, const ResampleOptions& o,
                                             std::atomic<uint64_t>* progress) {
  if (o.pixel_max_height <= o.pixel_min_height) {
    return Error::invalid_data("pixel_max_height must be above pixel_min_height");
  }
  if (decoded.width == 0 || decoded.height == 0) return Error::invalid_data("heightmap image is empty");
  const size_t tw = o.resize_project ? decoded.width : o.width;
  const size_t th = o.resize_project ? decoded.height : o.height;
  const uint16_t lo = o.full_range ? 0 : decoded.min;
  const uint16_t hi = o.full_range ? 65535 : decoded.max;
  const auto span = static_cast<uint16_t>(hi - lo);
  const int32_t blocks = int32_t{o.pixel_max_height} - o.pixel_min_height;

  ImportedHeightmap out;
  std::vector<uint16_t> smoothed;
  std::span<const uint16_t> source = decoded.samples;
  try {
    if (tw != 0 && th > SIZE_MAX / tw) throw std::bad_alloc();
    out.heights.resize(tw * th);
    if (decoded.quantum >= 2 &&
        int64_t{span} < int64_t{blocks} * 8 * int64_t{decoded.quantum}) {
      smoothed = deband_quantized(decoded.samples, decoded.width, decoded.height, decoded.quantum);
      source = smoothed;
    }
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "no memory for a heightmap of " + std::to_string(tw) + " × " +
                                             std::to_string(th) + " cells");
  }

  std::vector<LerpIndex> columns(tw);
  for (size_t x = 0; x < tw; ++x) columns[x] = lerp_index(x, tw, decoded.width);
  const size_t sw = decoded.width;
  const float lo_f = lo, span_f = span, blocks_f = static_cast<float>(blocks), base = o.pixel_min_height;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, th, 1), [&](const tbb::blocked_range<size_t>& rows) {
    for (size_t z = rows.begin(); z != rows.end(); ++z) {
      const LerpIndex r = lerp_index(z, th, decoded.height);
      const uint16_t* upper = source.data() + r.i0 * sw;
      const uint16_t* lower = source.data() + r.i1 * sw;
      float* dst = out.heights.data() + z * tw;
      for (size_t x = 0; x < tw; ++x) {
        const LerpIndex& c = columns[x];
        const float a = float(upper[c.i0]) + (float(upper[c.i1]) - float(upper[c.i0])) * c.t;
        const float b = float(lower[c.i0]) + (float(lower[c.i1]) - float(lower[c.i0])) * c.t;
        const float value = a + (b - a) * r.t;
        const float ratio = span > 0 ? std::clamp((value - lo_f) / span_f, 0.0f, 1.0f) : 0.0f;
        dst[x] = ratio * blocks_f + base;
      }
      if (progress != nullptr) progress->fetch_add(1, std::memory_order_relaxed);
    }
  });

  out.name = decoded.name;
  out.width = tw;
  out.height = th;
  out.min_height = o.min_height;
  out.max_height = o.max_height;
  return out;
}

void apply_imported_heightmap(core::TerrainProject& project, ImportedHeightmap imported) {
  widen_bounds(project, imported);
  const uint64_t cells = uint64_t{imported.width} * imported.height;
  const bool same_size = imported.width == project.width && imported.height == project.depth;
  core::DensePlanes planes = core::DensePlanes::unfilled(0);
  planes.surface.assign(cells, 0);
  planes.biome.assign(cells, 0);
  if (same_size) {
    for (uint64_t i = 0; i < cells; ++i) {
      planes.surface[i] = project.surface_at(i);
      planes.biome[i] = project.biome_at(i);
    }
  }
  planes.water.assign(cells, core::Tile::kNoWater);
  planes.fluid.assign(cells, 0);
  planes.heights = std::move(imported.heights);
  project.width = imported.width;
  project.depth = imported.height;
  project.planes = core::PlaneStorage(std::move(planes));
  for (core::StackGrid& grid : project.stacks) {
    grid.clear();
    grid.fit(static_cast<uint32_t>(project.width), static_cast<uint32_t>(project.depth));
  }
  project.name = std::move(imported.name);
}

void paste_imported_heightmap(core::TerrainProject& project, ImportedHeightmap imported, int64_t x0, int64_t z0) {
  widen_bounds(project, imported);
  using i128 = __int128;
  for (size_t r = 0; r < imported.height; ++r) {
    const i128 z = i128{z0} + static_cast<i128>(r);
    if (z < 0 || z >= static_cast<i128>(project.depth)) continue;
    for (size_t c = 0; c < imported.width; ++c) {
      const i128 x = i128{x0} + static_cast<i128>(c);
      if (x < 0 || x >= static_cast<i128>(project.width)) continue;
      const auto idx = static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * project.width;
      project.set_height_at(idx, imported.heights[c + r * imported.width]);
      project.set_tile_water_at(idx, core::Tile::kNoWater);
    }
  }
}

}  // namespace quarrend::io::heightmap
