#include "core/project/map_transforms.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/layers/vanilla.hpp"
#include "core/numeric.hpp"
#include "core/project/passes.hpp"
#include "core/store/dense_planes.hpp"

namespace quarrend::core {
namespace {

using i128 = __int128;

void bump(std::atomic<uint64_t>* progress) {
  if (progress != nullptr) progress->fetch_add(1, std::memory_order_relaxed);
}

// v clamped into [lo, hi]; NaN stays NaN (std::clamp and std::max would turn it into a bound).
float clamp_keep_nan(float v, float lo, float hi) {
  if (std::isnan(v)) return v;
  return std::min(hi, std::max(lo, v));
}

// Blank planes of `cells` cells whose heights are `height`. The size comes from a dialog or an
// agent call, so a failed allocation is an answer, not a crash.
Result<DensePlanes> planes_of(uint64_t cells, float height) {
  try {
    DensePlanes planes = DensePlanes::new_flat(cells);
    std::fill(planes.heights.begin(), planes.heights.end(), height);
    return planes;
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "no memory for the planes of " + std::to_string(cells) + " cells");
  }
}

// Fails when reads of paged planes met tiles that could not be loaded since `faults_before`.
Status check_read_faults(const TerrainProject& project, uint64_t faults_before, std::string_view operation) {
  if (project.paging_faults() == faults_before) return ok();
  return Error(ErrorKind::Io, std::string(operation) + ": tiles that could not be loaded were taken as blank");
}

// Copies the five planes of old cell `from` into new cell `to`, through the cell accessors so
// that paged planes fault their tiles in.
void copy_cell(const TerrainProject& project, uint64_t from, DensePlanes& planes, uint64_t to) {
  planes.heights[to] = project.height_at(from);
  planes.surface[to] = project.surface_at(from);
  planes.water[to] = project.tile_water_at(from);
  planes.fluid[to] = project.fluid_at(from);
  planes.biome[to] = project.biome_at(from);
}

std::array<StackGrid, kLayerKindCount> fitted_grids(uint64_t width, uint64_t depth) {
  std::array<StackGrid, kLayerKindCount> grids;
  for (StackGrid& grid : grids) grid.fit(static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
  return grids;
}

// Every height h + offset clamped into [lo, hi], through the pass of either plane form. Without
// an offset nothing is added, so a height of -0.0 keeps its sign.
Status clamp_heights(TerrainProject& project, float lo, float hi, std::optional<float> offset) {
  if (offset) return for_each_height_mut(project, [=](float& h) { h = clamp_keep_nan(h + *offset, lo, hi); });
  return for_each_height_mut(project, [=](float& h) { h = clamp_keep_nan(h, lo, hi); });
}

void shift_paths(PathSet& paths, float dx, float dz) {
  for (PathBranch& branch : paths.branches) {
    for (PathPoint& point : branch.points) {
      point.x -= dx;
      point.z -= dz;
    }
  }
}

// The cropped coordinate of a spawn: the signed difference, then into [0, len - 1].
uint64_t crop_spawn(uint64_t spawn, int64_t origin, uint64_t len) {
  const i128 moved = i128{spawn} - origin;
  if (moved < 0) return 0;
  return static_cast<uint64_t>(std::min<i128>(moved, len - 1));
}

uint64_t resample_spawn(uint64_t spawn, uint64_t old_len, uint64_t new_len) {
  if (old_len < 2) return 0;
  const float scaled = static_cast<float>(spawn) / static_cast<float>(old_len - 1) * static_cast<float>(new_len - 1);
  return std::min(round_saturating<uint64_t>(scaled), new_len - 1);
}

}  // namespace

Status offset_heights(TerrainProject& project, int16_t offset) {
  if (offset == 0) return ok();
  Status st = clamp_heights(project, project.min_height, project.max_height, offset);
  project.range_dirty = true;
  return st;
}

Status set_height_bounds(TerrainProject& project, int16_t min, int16_t max) {
  const int16_t new_min = min <= max ? min : max;
  project.min_height = new_min;
  project.max_height = max;
  Status st = clamp_heights(project, new_min, max, std::nullopt);
  project.water_level = std::clamp(project.water_level, new_min, max);
  vanilla::rescale_vanilla_layers(project.resource_layers, project.feature_layers, new_min, max);
  project.range_dirty = true;
  return st;
}

Status crop_with_progress(TerrainProject& project, uint64_t width, uint64_t depth, int64_t x0, int64_t z0,
                          int16_t fill, std::atomic<uint64_t>* progress) {
  const uint64_t old_w = project.width, old_d = project.depth;
  const uint64_t w = std::max<uint64_t>(width, 1), d = std::max<uint64_t>(depth, 1);
  if (w == old_w && d == old_d && x0 == 0 && z0 == 0) return ok();
  QRN_CHECK(TerrainProject::check_size(w, d));
  // Not std::clamp: a loaded project may hold a minimum above its maximum, and the fill must
  // still land somewhere sensible rather than be undefined.
  const int16_t lo = project.min_height, hi = project.max_height;
  const float f = static_cast<float>(std::min(hi, std::max(lo, fill)));
  QRN_TRY(DensePlanes planes, planes_of(w * d, f));

  // The new columns that have an old cell: [nx_begin, nx_end), possibly empty.
  const i128 nx_begin = std::min<i128>(std::max<i128>(0, -i128{x0}), w);
  const i128 nx_end = std::min<i128>(i128{old_w} - x0, w);
  const uint64_t faults_before = project.paging_faults();
  for (uint64_t nz = 0; nz < d; ++nz) {
    const i128 oz = i128{nz} + z0;
    if (oz >= 0 && oz < old_d) {
      for (i128 nx = nx_begin; nx < nx_end; ++nx) {
        const uint64_t from = static_cast<uint64_t>(nx + x0) + static_cast<uint64_t>(oz) * old_w;
        copy_cell(project, from, planes, nz * w + static_cast<uint64_t>(nx));
      }
    }
    bump(progress);
  }
  Status faults = check_read_faults(project, faults_before, "crop_with_progress");

  std::array<StackGrid, kLayerKindCount> grids = fitted_grids(w, d);
  for (size_t k = 0; k < kLayerKindCount; ++k) {
    for (const GridCell& c : project.stacks[k].iter()) {
      const i128 nx = i128{c.cell % old_w} - x0;
      const i128 nz = i128{c.cell / old_w} - z0;
      if (nx < 0 || nx >= w || nz < 0 || nz >= d) continue;
      grids[k].insert(static_cast<uint32_t>(nz * w + nx), LayerStack(c.stack));
    }
  }

  std::erase_if(project.placed_objects, [&](PlacedObject& o) {
    const i128 nx = i128{o.x} - x0;
    const i128 nz = i128{o.z} - z0;
    // A map wider than 2^31 cells could hold cells an object's 32-bit coordinates cannot name.
    if (nx < 0 || nx >= w || nz < 0 || nz >= d || nx > INT32_MAX || nz > INT32_MAX) return true;
    o.x = static_cast<int32_t>(nx);
    o.z = static_cast<int32_t>(nz);
    return false;
  });

  const float dx = static_cast<float>(x0), dz = static_cast<float>(z0);
  shift_paths(project.curve_paths, dx, dz);
  shift_paths(project.river_paths, dx, dz);
  for (std::optional<StandPoint>& sp : project.stand_points) {
    if (!sp) continue;
    sp->x -= dx;
    sp->z -= dz;
  }
  project.spawn_x = crop_spawn(project.spawn_x, x0, w);
  project.spawn_z = crop_spawn(project.spawn_z, z0, d);

  project.width = w;
  project.depth = d;
  project.stacks = std::move(grids);
  project.planes = PlaneStorage(std::move(planes));
  project.range_dirty = true;
  return faults;
}

uint64_t resample_source(uint64_t n, uint64_t new_len, uint64_t old_len) {
  if (new_len < 2 || old_len < 2) return 0;
  const float t = static_cast<float>(n) / static_cast<float>(new_len - 1) * static_cast<float>(old_len - 1);
  return std::min(round_saturating<uint64_t>(t), old_len - 1);
}

Status resample_with_progress(TerrainProject& project, uint64_t width, uint64_t depth,
                              std::atomic<uint64_t>* progress) {
  const uint64_t old_w = project.width, old_d = project.depth;
  const uint64_t w = std::max<uint64_t>(width, 1), d = std::max<uint64_t>(depth, 1);
  if (w == old_w && d == old_d) return ok();
  QRN_CHECK(TerrainProject::check_size(w, d));
  QRN_TRY(DensePlanes planes, planes_of(w * d, Tile::kBlankHeight));
  std::array<StackGrid, kLayerKindCount> grids = fitted_grids(w, d);

  // The source column of every new column, once.
  std::vector<uint64_t> source_x(w);
  for (uint64_t nx = 0; nx < w; ++nx) source_x[nx] = resample_source(nx, w, old_w);
  const uint64_t faults_before = project.paging_faults();
  for (uint64_t nz = 0; nz < d; ++nz) {
    const uint64_t row = resample_source(nz, d, old_d) * old_w;
    for (uint64_t nx = 0; nx < w; ++nx) {
      const uint64_t from = source_x[nx] + row;
      const uint64_t to = nz * w + nx;
      copy_cell(project, from, planes, to);
      for (size_t k = 0; k < kLayerKindCount; ++k) {
        if (project.stacks[k].entries() == 0) continue;  // nothing to read: every stack is empty
        const StackSpan stack = project.stacks[k].get(static_cast<uint32_t>(from));
        if (!stack.empty()) grids[k].insert(static_cast<uint32_t>(to), LayerStack(stack));
      }
    }
    bump(progress);
  }
  Status faults = check_read_faults(project, faults_before, "resample_with_progress");

  project.width = w;
  project.depth = d;
  project.spawn_x = resample_spawn(project.spawn_x, old_w, w);
  project.spawn_z = resample_spawn(project.spawn_z, old_d, d);
  project.stacks = std::move(grids);
  project.planes = PlaneStorage(std::move(planes));
  project.range_dirty = true;
  return faults;
}

}  // namespace quarrend::core
