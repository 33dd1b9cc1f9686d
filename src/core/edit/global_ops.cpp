#include "core/edit/global_ops.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/edit/brushes/constraint_eval.hpp"
#include "core/edit/compact_stacks.hpp"
#include "core/project/batched_access.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::global_ops {
namespace {

// Cells per scan run: large enough that joining the runs costs nothing, small enough to balance.
constexpr uint64_t kRun = uint64_t{1} << 16;

// test(i, out) for every eligible cell i, over runs scanned in parallel and joined in run order.
template <class Change, class Test>
ChangeList<Change> scan(const TerrainProject& p, const brush::ConstraintSet& constraints, const CellMask& mask,
                        Test&& test) {
  const uint64_t n = p.cells();
  const size_t runs = static_cast<size_t>((n + kRun - 1) / kRun);
  std::vector<std::vector<Change>> parts(runs);
  std::atomic<uint64_t> faulted{0};
  tbb::parallel_for(tbb::blocked_range<size_t>(0, runs, 1), [&](const tbb::blocked_range<size_t>& r) {
    TileReadability readable(p);
    for (size_t run = r.begin(); run != r.end(); ++run) {
      uint64_t lost = 0;
      const uint64_t end = std::min(n, (run + 1) * kRun);
      for (uint64_t i = run * kRun; i < end; ++i) {
        if (mask && (i >= mask->size() || (*mask)[i] == 0)) continue;
        if (!readable(i)) {
          ++lost;
          continue;
        }
        if (!brush::cell_passes(p, i % p.width, i / p.width, constraints)) continue;
        test(i, parts[run]);
      }
      faulted.fetch_add(lost, std::memory_order_relaxed);
    }
  });
  ChangeList<Change> out;
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  out.changes.reserve(total);
  for (const auto& part : parts) out.changes.insert(out.changes.end(), part.begin(), part.end());
  out.faulted_cells = faulted.load();
  return out;
}

template <class P, class Read>
ChangeList<ByteChange> paint_byte(TerrainProject& p, uint8_t value, const brush::ConstraintSet& constraints,
                                  const CellMask& mask, Read&& read) {
  ChangeList<ByteChange> list =
      scan<ByteChange>(p, constraints, mask, [&](uint64_t i, std::vector<ByteChange>& out) {
        const uint8_t old = read(i);
        if (old != value) out.push_back({static_cast<uint32_t>(i), old, value});
      });
  const std::vector<ByteChange>& c = list.changes;
  list.faulted_cells += write_cells<P>(p, c.size(), [&](size_t k) {
    return std::pair<uint64_t, uint8_t>(c[k].cell, c[k].new_value);
  });
  return list;
}

}  // namespace

ChangeList<ByteChange> apply_global_paint(TerrainProject& project, uint8_t material,
                                          const brush::ConstraintSet& constraints, CellMask mask) {
  return paint_byte<plane_batch::Surface>(project, material, constraints, mask,
                                          [&](uint64_t i) { return project.surface_at(i); });
}

ChangeList<ByteChange> apply_global_biome(TerrainProject& project, uint8_t biome,
                                          const brush::ConstraintSet& constraints, CellMask mask) {
  return paint_byte<plane_batch::Biome>(project, biome, constraints, mask,
                                        [&](uint64_t i) { return project.biome_at(i); });
}

ChangeList<LayerChange> apply_global_layer(TerrainProject& project, LayerKind kind, uint8_t id, bool remove,
                                           const brush::ConstraintSet& constraints, CellMask mask) {
  if (id == 0) return {};
  ChangeList<LayerChange> list =
      scan<LayerChange>(project, constraints, mask, [&](uint64_t i, std::vector<LayerChange>& out) {
        const StackSpan stack = project.stack_at(kind, static_cast<uint32_t>(i));
        const auto found = std::find_if(stack.begin(), stack.end(), [&](const LayerInst& l) { return l.id == id; });
        const uint32_t cell = static_cast<uint32_t>(i);
        if (found == stack.end()) {
          if (!remove) out.push_back({cell, false, 0});
        } else if (remove || found->alpha < 255) {
          out.push_back({cell, true, found->alpha, static_cast<uint16_t>(found - stack.begin())});
        }
      });
  if (!list.changes.empty()) {
    StackGrid& grid = project.stack_grid_mut(kind);
    for (const LayerChange& c : list.changes) {
      if (remove) {
        grid.remove_layer(c.cell, id);
      } else {
        grid.add_layer(c.cell, id, 255);
      }
    }
  }
  compact_stacks(project);
  return list;
}

}  // namespace quarrend::core::global_ops
