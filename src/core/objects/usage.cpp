// Counting how a project's map is used, in parallel with per-thread counters summed at the end.
#include "core/objects/usage.hpp"

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>

#include <algorithm>

namespace quarrend::core::objects {
namespace {

void add_into(Counts256& total, const Counts256& part) {
  for (size_t i = 0; i < total.size(); ++i) total[i] += part[i];
}

struct PlaneCounts {
  Counts256 materials{};
  Counts256 biomes{};
};

void count_planes(const TerrainProject& project, Usage& out) {
  const uint64_t width = project.width;
  const uint64_t depth = project.depth;
  tbb::combinable<PlaneCounts> local;
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, depth, 16), [&](const tbb::blocked_range<uint64_t>& rows) {
    PlaneCounts& mine = local.local();
    for (uint64_t z = rows.begin(); z < rows.end(); ++z) {
      const uint64_t row = z * width;
      for (uint64_t x = 0; x < width; ++x) {
        ++mine.materials[project.surface_at(row + x)];
        ++mine.biomes[project.biome_at(row + x)];
      }
    }
  });
  local.combine_each([&](const PlaneCounts& part) {
    add_into(out.materials, part.materials);
    add_into(out.biomes, part.biomes);
  });
}

// The cells of block b that lie inside the grid's map (fewer than 256 along its right and bottom
// edges).
uint64_t cells_inside(const StackGrid& grid, size_t b) {
  const uint64_t side = StackGrid::kBlockSide;
  const uint64_t bx = b % grid.blocks_per_row();
  const uint64_t bz = b / grid.blocks_per_row();
  const uint64_t w = std::min<uint64_t>(side, grid.width() - std::min<uint64_t>(grid.width(), bx * side));
  const uint64_t h = std::min<uint64_t>(side, grid.depth() - std::min<uint64_t>(grid.depth(), bz * side));
  return w * h;
}

void count_grid(const StackGrid& grid, Counts256& out) {
  const std::vector<Block>& blocks = grid.blocks();
  if (blocks.empty() || grid.blocks_per_row() == 0) return;
  tbb::combinable<Counts256> local([] { return Counts256{}; });
  tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks.size(), 64), [&](const tbb::blocked_range<size_t>& r) {
    Counts256& mine = local.local();
    for (size_t b = r.begin(); b < r.end(); ++b) {
      const Block& block = blocks[b];
      if (const Slot* shared = block.uniform()) {
        const uint64_t cells = cells_inside(grid, b);
        for (uint8_t i = 0; i < shared->len && i < shared->data.size(); ++i) mine[shared->data[i].id] += cells;
        continue;
      }
      BlockIter it(block);
      while (std::optional<BlockCell> cell = it.next()) {
        for (const LayerInst& inst : cell->stack) ++mine[inst.id];
      }
    }
  });
  local.combine_each([&](const Counts256& part) { add_into(out, part); });
}

}  // namespace

Usage usage(const TerrainProject& project) {
  Usage out;
  count_planes(project, out);
  for (LayerKind kind : kLayerKinds) count_grid(project.stacks[index_of(kind)], out.layers[index_of(kind)]);
  return out;
}

}  // namespace quarrend::core::objects
