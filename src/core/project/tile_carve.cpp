#include "core/project/tile_carve.hpp"

#include <cassert>
#include <string>
#include <vector>

#include "core/store/residency.hpp"

namespace quarrend::core {
namespace {

Error tile_context(Error e, const char* what, uint64_t col, uint64_t row) {
  return std::move(e.context(std::string(what) + " tile (" + std::to_string(col) + ", " + std::to_string(row) + ")"));
}

}  // namespace

Result<Tile> carve_planes(const TerrainProject& project, uint64_t col, uint64_t row) {
  if (const DensePlanes* d = project.planes.dense()) return d->carve_tile(project.width, project.depth, col, row);
  Result<Tile> copy = project.planes.store()->with_tile_read(col, row, [](const Tile& t) { return t; });
  if (!copy) {
    residency::report_fault("carve", copy.error());
    return tile_context(std::move(copy).error(), "carving", col, row);
  }
  Tile t = std::move(copy).value();
  for (TileStackMap& m : t.stacks) m.clear();
  t.dirty = false;
  t.minmax = t.compute_minmax();
  return t;
}

Result<Tile> carve(const TerrainProject& project, uint64_t col, uint64_t row) {
  QRN_TRY(Tile t, carve_planes(project, col, row));
  const uint64_t x0 = col << Tile::kShift;
  const uint64_t z0 = row << Tile::kShift;
  const auto [w, d] = tile_extent(project.width, project.depth, col, row);
  for (size_t k = 0; k < kLayerKindCount; ++k) {
    const StackGrid& grid = project.stacks[k];
    const uint64_t gw = grid.width();
    for (const GridCell& c : grid.iter_rect(static_cast<uint32_t>(x0), static_cast<uint32_t>(w),
                                            static_cast<uint32_t>(z0), static_cast<uint32_t>(d))) {
      const uint64_t x = c.cell % gw;
      const uint64_t z = c.cell / gw;
      t.stacks[k][Tile::index(x - x0, z - z0)] = LayerStack(c.stack);
    }
  }
  return t;
}

Status blit_planes_into(const Tile& tile, TerrainProject& project, uint64_t col, uint64_t row) {
  if (DensePlanes* d = project.planes.dense()) {
    d->blit_tile(tile, project.width, project.depth, col, row);
    return ok();
  }
  assert(tile.heights.size() == Tile::kCells && "tile planes shorter than a tile");
  Status st = project.planes.store()->with_tile_write(col, row, [&](Tile& t) {
    t.heights = tile.heights;
    t.surface = tile.surface;
    t.water = tile.water;
    t.fluid = tile.fluid;
    t.biome = tile.biome;
  });
  if (!st) {
    residency::report_fault("blit", st.error());
    return tile_context(std::move(st).error(), "writing back", col, row);
  }
  return ok();
}

void blit_stacks_into(const Tile& tile, TerrainProject& project, uint64_t col, uint64_t row) {
  const uint64_t x0 = col << Tile::kShift;
  const uint64_t z0 = row << Tile::kShift;
  const auto [w, d] = tile_extent(project.width, project.depth, col, row);
  for (size_t k = 0; k < kLayerKindCount; ++k) {
    StackGrid& grid = project.stack_grid_mut(static_cast<LayerKind>(k));
    std::vector<uint32_t> occupied;
    for (const GridCell& c : grid.iter_rect(static_cast<uint32_t>(x0), static_cast<uint32_t>(w),
                                            static_cast<uint32_t>(z0), static_cast<uint32_t>(d))) {
      occupied.push_back(c.cell);
    }
    for (const uint32_t cell : occupied) grid.insert(cell, LayerStack());
    for (const auto& [i, stack] : tile.stacks[k]) {
      const uint64_t cell = (z0 + (i >> Tile::kShift)) * project.width + x0 + (i & (Tile::kSide - 1));
      // Empty stacks on a grid that holds nothing yet leave it unallocated (insert skips them).
      grid.insert(static_cast<uint32_t>(cell), stack);
    }
  }
}

Status blit_into(const Tile& tile, TerrainProject& project, uint64_t col, uint64_t row) {
  Status planes_written = blit_planes_into(tile, project, col, row);
  blit_stacks_into(tile, project, col, row);
  return planes_written;
}

}  // namespace quarrend::core
