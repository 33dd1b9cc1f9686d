// A decoded heightmap turned into block heights on a project's grid (`resample_heightmap`:
// optional debanding, bilinear resampling, grey range mapped onto a height range), then made the
// whole terrain of a project (`apply_imported_heightmap`) or written into part of it
// (`paste_imported_heightmap`).
//
// Apply and paste leave the project's cached height range as it was: callers mark it stale and
// may then change the water level, page a large project or restore its name. Undo, zones and the
// choice of the grey range are the callers' business.
//
// Concurrency: resample_heightmap runs on the caller's thread and spreads the target rows over
// the shared TBB pool, one task per row, each writing only its own row; the progress counter gains
// 1 per finished row, atomically. Apply and paste need the project alone (the interface thread).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "core/store/dense_planes.hpp"
#include "io/heightmap/decode.hpp"

namespace quarrend::io::heightmap {

// A heightmap on its target grid, consumed by apply or paste.
struct ImportedHeightmap {
  core::PlaneArray<float> heights;  // block heights, x + z × width, not rounded
  std::string name;
  size_t width = 0;
  size_t height = 0;
  int16_t min_height = 0;  // height bounds of the project that is to receive it
  int16_t max_height = 0;
};

// One sampling position along an axis: source cells i0 and i1 (= i0 + 1, clamped) and the weight
// t of i1.
struct LerpIndex {
  size_t i0 = 0;
  size_t i1 = 0;
  float t = 0;
};

// The position of destination index i of d cells in a source of s cells: i × (s − 1) / (d − 1)
// in 32-bit floats; a side of a single cell samples source cell 0 everywhere.
LerpIndex lerp_index(size_t i, size_t d, size_t s);

struct ResampleOptions {
  int16_t pixel_min_height = 0;  // heights of the low and high ends of the grey range
  int16_t pixel_max_height = 0;
  int16_t min_height = 0;  // bounds of the receiving project, stored in the result unchanged
  int16_t max_height = 0;
  bool resize_project = false;  // target grid = the picture's size; width and height ignored
  bool full_range = false;      // grey range 0..65535 instead of the picture's min..max
  size_t width = 0;
  size_t height = 0;
};

// Fails with "pixel_max_height must be above pixel_min_height", "heightmap image is empty", or
// for want of memory for the result (4 bytes a target cell). Smooths the picture's terraces first
// when one grey step would be taller than an eighth of a block. `progress`, when given, gains 1 per
// finished target row.
[[nodiscard]] Result<ImportedHeightmap> resample_heightmap(const DecodedHeightmap& decoded,
                                                           const ResampleOptions& options,
                                                           std::atomic<uint64_t>* progress);

// Makes the heightmap the whole terrain: bounds widened (never narrowed) and the preset layers
// rescaled to them; surface and biome kept only when the size is unchanged, else 0; water none,
// fluid 0; dense planes of the heightmap's size (the heights moved in); every layer stack
// emptied; the project named after the heightmap. The caller has made sure the planes fit.
void apply_imported_heightmap(core::TerrainProject& project, ImportedHeightmap imported);

// Writes the heights into the cells from (x, z) on, clearing their local water; cells outside the
// map are skipped, nothing else changes. Bounds are widened and layers rescaled as by apply.
void paste_imported_heightmap(core::TerrainProject& project, ImportedHeightmap imported, int64_t x, int64_t z);

}  // namespace quarrend::io::heightmap
