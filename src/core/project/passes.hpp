// Whole-map passes that rewrite one plane of every cell with a per-cell rule, hiding whether the
// planes are whole-map arrays or paged tiles: the surface bytes in parallel, the heights in order
// on the calling thread. On paged planes every visited tile becomes dirty (but for the height pass
// over a store that still holds one height, which stores its tiles directly).
//
// A tile that cannot be loaded is reported once per process (residency::report_fault) and the pass
// returns its error: the caller learns that part of the map kept its old values instead of
// taking the pass for complete.
//
// Concurrency: both passes take the project exclusively. `map_surface_par` calls its function
// from the TBB pool's workers at once; `for_each_height_mut` only from the calling thread.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "core/store/dense_planes.hpp"
#include "core/store/residency.hpp"

namespace quarrend::core {

namespace tile_pass {

// Every valid cell's surface byte s of tile (col, row) of a map `map_width` wide becomes
// f(cell index, s), row by row.
template <class F>
void map_surface(Tile& tile, uint64_t col, uint64_t row, uint64_t map_width, F&& f) {
  for (uint64_t zl = 0; zl < tile.depth; ++zl) {
    const uint64_t base = (row * Tile::kSide + zl) * map_width + col * Tile::kSide;
    uint8_t* line = tile.surface.data() + (zl << Tile::kShift);
    for (uint64_t xl = 0; xl < tile.width; ++xl) line[xl] = f(base + xl, line[xl]);
  }
}

// g(height&) on every valid cell's height of the tile, row by row.
template <class G>
void for_each_height_local_mut(Tile& tile, G&& g) {
  for (uint64_t zl = 0; zl < tile.depth; ++zl) {
    float* line = tile.heights.data() + (zl << Tile::kShift);
    for (uint64_t xl = 0; xl < tile.width; ++xl) g(line[xl]);
  }
}

}  // namespace tile_pass

// Every cell's surface byte s becomes f(cell index, s); f is called from several threads at once
// and depends only on its arguments and on data nobody writes meanwhile. A tile that cannot be
// loaded keeps its surface; the others are still rewritten, and the error of the lowest such tile
// is returned.
template <class F>
[[nodiscard]] Status map_surface_par(TerrainProject& project, F&& f) {
  if (DensePlanes* d = project.planes.dense()) {
    uint8_t* surface = d->surface.data();
    tbb::parallel_for(tbb::blocked_range<uint64_t>(0, d->surface.size()), [&](const tbb::blocked_range<uint64_t>& r) {
      for (uint64_t i = r.begin(); i != r.end(); ++i) surface[i] = f(i, surface[i]);
    });
    return ok();
  }
  TileStore& store = *project.planes.store();
  const uint64_t width = project.width;
  std::mutex failure_mutex;
  std::optional<std::pair<uint64_t, Error>> failure;  // the lowest failing tile, whatever the schedule
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, store.tile_count()), [&](const tbb::blocked_range<uint64_t>& r) {
    for (uint64_t t = r.begin(); t != r.end(); ++t) {
      const uint64_t col = t % store.tiles_x(), row = t / store.tiles_x();
      Status st = store.with_tile_write(col, row, [&](Tile& tile) { tile_pass::map_surface(tile, col, row, width, f); });
      if (st.has_value()) continue;
      residency::report_fault("map_surface_par", st.error());
      std::lock_guard lock(failure_mutex);
      if (!failure || t < failure->first) failure.emplace(t, st.error());
    }
  });
  if (failure) return std::move(failure->second).context("map_surface_par");
  return ok();
}

// g(height&) on every cell's height from the calling thread: in cell index order on whole-map
// planes, tile by tile (row-major tiles, each row-major) on paged planes. g must depend on the
// height alone: on paged planes that still hold one height everywhere (a new project's) it is
// called once and its answer stored into every tile without loading any (nothing is written when
// the height stays the same). The first tile that cannot be loaded or stored ends the pass with
// its error; the tiles before it keep their change.
template <class G>
[[nodiscard]] Status for_each_height_mut(TerrainProject& project, G&& g) {
  if (DensePlanes* d = project.planes.dense()) {
    for (float& h : d->heights) g(h);
    return ok();
  }
  TileStore& store = *project.planes.store();
  if (const std::optional<float> level = store.uniform_height()) {
    float h = *level;
    g(h);
    if (std::bit_cast<uint32_t>(h) == std::bit_cast<uint32_t>(*level)) return ok();
    // A write that fails is the scratch file's (a full disk), not a tile read back as blank.
    Status filled = store.fill_uniform(h);
    if (filled.has_value()) return ok();
    return std::move(filled.error()).context("for_each_height_mut");
  }
  Status st = store.for_each_tile_write([&](Tile& tile) { tile_pass::for_each_height_local_mut(tile, g); });
  if (st.has_value()) return ok();
  residency::report_fault("for_each_height_mut", st.error());
  return std::move(st.error()).context("for_each_height_mut");
}

}  // namespace quarrend::core
