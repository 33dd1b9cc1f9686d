#include "core/edit/water_ops.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

#include "core/numeric.hpp"
#include "core/project/batched_access.hpp"
#include "core/project/terrain_project.hpp"
#include "core/project/water_level.hpp"

namespace quarrend::core::water_ops {
namespace {

int16_t block_height(const TerrainProject& p, uint64_t i) { return round_saturating<int16_t>(p.height_at(i)); }

bool drained(int16_t v) { return v >= kDrainedLow && v <= kDrainedHigh; }

// One bit per cell: a walk over the largest map needs an eighth of a byte per cell, not a byte.
class VisitedBits {
 public:
  explicit VisitedBits(uint64_t cells) : words_((cells + 63) / 64, 0) {}
  // Marks the cell; false when it was marked already.
  bool mark(uint64_t i) {
    uint64_t& w = words_[i >> 6];
    const uint64_t bit = uint64_t{1} << (i & 63);
    if (w & bit) return false;
    w |= bit;
    return true;
  }

 private:
  std::vector<uint64_t> words_;
};

struct Bounds {
  uint64_t x0 = std::numeric_limits<uint64_t>::max(), z0 = std::numeric_limits<uint64_t>::max();
  uint64_t x1 = 0, z1 = 0;
  void take(uint64_t x, uint64_t z) {
    x0 = std::min(x0, x);
    z0 = std::min(z0, z);
    x1 = std::max(x1, x);
    z1 = std::max(z1, z);
  }
  bool empty() const { return x0 > x1; }
};

// Records and writes one cell's water value and fluid when either differs.
void change(TerrainProject& p, std::vector<WaterEdit>& out, uint64_t i, int16_t water, uint8_t fluid) {
  const int16_t old_water = p.tile_water_at(i);
  const uint8_t old_fluid = p.fluid_at(i);
  if (old_water == water && old_fluid == fluid) return;
  out.push_back({static_cast<uint32_t>(i), old_water, water, old_fluid, fluid});
  p.set_tile_water_at(i, water);
  p.set_fluid_at(i, fluid);
}

// A click off the map (a stale or hostile position) does nothing; inside the map x + z × width
// cannot overflow.
bool on_map(const TerrainProject& p, uint64_t x, uint64_t z) { return x < p.width && z < p.depth; }

// The breadth-first walk shared by the connected edits: `visit(i)` examines a cell taken from the
// queue, `follow(i)` tells whether a neighbour is queued. Cells of unreadable tiles are marked and
// counted, never examined or followed.
template <class Visit, class Follow>
WaterResult walk(TerrainProject& p, uint64_t x, uint64_t z, Visit&& visit, Follow&& follow) {
  WaterResult result;
  TileReadability readable(p);
  const uint64_t w = p.width, d = p.depth;
  VisitedBits marks(p.cells());
  std::deque<uint64_t> queue;
  Bounds bounds;
  std::vector<WaterEdit> edits;
  marks.mark(x + z * w);
  queue.push_back(x + z * w);
  while (!queue.empty()) {
    const uint64_t i = queue.front();
    queue.pop_front();
    const uint64_t cx = i % w, cz = i / w;
    bounds.take(cx, cz);
    visit(i, edits);
    const auto offer = [&](uint64_t n) {
      if (!marks.mark(n)) return;
      if (!readable(n)) {
        ++result.faulted_cells;
      } else if (follow(n)) {
        queue.push_back(n);
      }
    };
    if (cx > 0) offer(i - 1);
    if (cx + 1 < w) offer(i + 1);
    if (cz > 0) offer(i - w);
    if (cz + 1 < d) offer(i + w);
  }
  result.journal = WaterJournal{bounds.x0, bounds.z0, bounds.x1, bounds.z1, std::move(edits)};
  return result;
}

}  // namespace

int16_t next_fill_level(const TerrainProject& project, uint64_t x, uint64_t z) {
  if (!on_map(project, x, z)) return project.water_level;
  const uint64_t i = x + z * project.width;
  const int16_t level = cell_water_level(project, i);
  const int16_t r = block_height(project, i);
  if (level < r) return r;
  return level == std::numeric_limits<int16_t>::max() ? level : static_cast<int16_t>(level + 1);
}

WaterResult flood_fill_journaled(TerrainProject& project, uint64_t x, uint64_t z, int16_t level, uint8_t fluid) {
  if (!on_map(project, x, z)) return {};
  const uint64_t start = x + z * project.width;
  if (!cell_tile_readable(project, start)) return {std::nullopt, 1};
  // Bounds given the wrong way round pin the level to the lower one rather than failing.
  const int16_t lv = std::max(project.min_height, std::min(level, project.max_height));
  WaterResult r = walk(
      project, x, z,
      [&](uint64_t i, std::vector<WaterEdit>& out) {
        if (block_height(project, i) <= lv) change(project, out, i, lv, fluid);
      },
      [&](uint64_t n) { return block_height(project, n) <= lv; });
  if (r.journal->cells.empty()) r.journal.reset();
  return r;
}

WaterResult lower_water_journaled(TerrainProject& project, uint64_t x, uint64_t z) {
  if (!on_map(project, x, z)) return {};
  const uint64_t start = x + z * project.width;
  if (!cell_tile_readable(project, start)) return {std::nullopt, 1};
  const int16_t v0 = project.tile_water_at(start);
  if (drained(v0)) return {};
  const int16_t sea = project.water_level;
  if (v0 == kNoLocalWater) {
    if (block_height(project, start) >= sea || sea == std::numeric_limits<int16_t>::min()) return {};
    project.water_level = static_cast<int16_t>(sea - 1);
    return {WaterJournal{0, 0, project.width - 1, project.depth - 1, {}}, 0};
  }
  return walk(
      project, x, z,
      [&](uint64_t i, std::vector<WaterEdit>& out) {
        const int32_t n = int32_t{project.tile_water_at(i)} - 1;
        if (n >= sea && n > block_height(project, i)) {
          change(project, out, i, static_cast<int16_t>(n), project.fluid_at(i));
        } else {
          change(project, out, i, kNoLocalWater, 0);
        }
      },
      [&](uint64_t n) {
        const int16_t v = project.tile_water_at(n);
        return v != kNoLocalWater && !drained(v);
      });
}

WaterResult drain_water_journaled(TerrainProject& project, uint64_t x, uint64_t z) {
  if (!on_map(project, x, z)) return {};
  const uint64_t start = x + z * project.width;
  if (!cell_tile_readable(project, start)) return {std::nullopt, 1};
  if (block_height(project, start) >= cell_water_level(project, start)) return {};
  const auto fluid_of = [&](uint64_t i) -> uint8_t {
    return project.tile_water_at(i) == kNoLocalWater ? 0 : project.fluid_at(i);
  };
  const uint8_t f0 = fluid_of(start);
  const int16_t sea = project.water_level;
  const int16_t marker = static_cast<int16_t>(kDrainedBase - std::clamp<int32_t>(sea, -5000, 5000));
  return walk(
      project, x, z,
      [&](uint64_t i, std::vector<WaterEdit>& out) {
        change(project, out, i, block_height(project, i) < sea ? marker : kNoLocalWater, 0);
      },
      [&](uint64_t n) { return cell_under_water(project, n) && fluid_of(n) == f0; });
}

WaterResult rewet_water_journaled(TerrainProject& project, uint64_t x, uint64_t z) {
  if (!on_map(project, x, z)) return {};
  const uint64_t start = x + z * project.width;
  if (!cell_tile_readable(project, start)) return {std::nullopt, 1};
  if (!drained(project.tile_water_at(start))) return {};
  return walk(
      project, x, z, [&](uint64_t i, std::vector<WaterEdit>& out) { change(project, out, i, kNoLocalWater, 0); },
      [&](uint64_t n) { return drained(project.tile_water_at(n)); });
}

WaterResult clear_dry_water_journaled(TerrainProject& project) {
  WaterResult result;
  TileReadability readable(project);
  Bounds bounds;
  std::vector<WaterEdit> edits;
  const uint64_t w = project.width, d = project.depth;
  // Tile by tile: on a paged map a walk along whole rows loads every tile of a band once per row,
  // and a map wider than the tiles the budget keeps took minutes, the window held the while.
  for (uint64_t tz = 0; tz < tiles_along(d); ++tz) {
    for (uint64_t tx = 0; tx < tiles_along(w); ++tx) {
      const uint64_t z_end = std::min(tz * Tile::kSide + Tile::kSide, d);
      const uint64_t x_end = std::min(tx * Tile::kSide + Tile::kSide, w);
      for (uint64_t z = tz * Tile::kSide; z < z_end; ++z) {
        for (uint64_t x = tx * Tile::kSide; x < x_end; ++x) {
          const uint64_t i = x + z * w;
          if (!readable(i)) {
            ++result.faulted_cells;
            continue;
          }
          if (!drained(project.tile_water_at(i))) continue;
          change(project, edits, i, kNoLocalWater, 0);
          bounds.take(x, z);
        }
      }
    }
  }
  // The journal lists the cells in map order, whatever order the walk took.
  std::sort(edits.begin(), edits.end(), [](const WaterEdit& a, const WaterEdit& b) { return a.cell < b.cell; });
  if (!edits.empty()) result.journal = WaterJournal{bounds.x0, bounds.z0, bounds.x1, bounds.z1, std::move(edits)};
  return result;
}

}  // namespace quarrend::core::water_ops
