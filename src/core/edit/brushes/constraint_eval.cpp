/*
 * Decides which map cells an edit may touch, in two stages. `resolve` does the costly work once,
 * turning each saved row into a form that carries its own data, and `cell_passes` then asks cell
 * by cell. The stages meet in Near rows: `near_layer_mask` seeds the cells that carry a layer,
 * runs a distance transform and leaves one flag per cell for `passes_near` to look up. Layer,
 * height and water tests read the project as it is at the call, while Near flags keep the state at
 * the time of `resolve`, so a set has to be resolved again to follow later layer edits.
 */
#include "core/edit/brushes/constraint_eval.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/distance/distance_transform.hpp"
#include "core/project/batched_access.hpp"
#include "core/project/terrain_project.hpp"
#include "core/project/water_level.hpp"

namespace quarrend::core::brush {
namespace {

bool stack_has(const TerrainProject& project, LayerKind kind, uint64_t index, uint8_t id) {
  for (const LayerInst& inst : project.stack_at(kind, static_cast<uint32_t>(index))) {
    if (inst.id == id) return true;
  }
  return false;
}

// Index 0 of a stack category means "nothing in this stack" here, so it matches cells whose stack
// is empty. `cell_carries` answers false for the same target, which is why the case is taken
// before calling it.
bool passes_layer(const TerrainProject& project, uint64_t index, const resolved::Layer& c) {
  bool carries;
  const std::optional<LayerKind> kind = stack_kind(c.target.cat);
  if (kind && c.target.index == 0) {
    carries = project.stack_at(*kind, static_cast<uint32_t>(index)).empty();
  } else {
    carries = cell_carries(project, index, c.target);
  }
  return carries != c.exclude;
}

// A missing mask or an index past its end counts as not near: the row then fails, or passes when
// `beyond` is set.
bool passes_near(const TerrainProject& project, uint64_t index, const resolved::Near& c) {
  const bool near = c.mask && index < c.mask->size() && (*c.mask)[index] != 0;
  if (near == c.beyond) return false;
  // A carrying cell is at distance 0 from itself and so is always flagged near; this last step
  // drops it, leaving only the surrounding ring.
  if (!c.exclude_layer) return true;
  return !cell_carries(project, index, *c.exclude_layer);
}

}  // namespace

bool cell_carries(const TerrainProject& project, uint64_t index, const LayerRef& target) {
  switch (target.cat) {
    case LayerCat::Material: return project.surface_at(index) == target.index;
    case LayerCat::Biome: return project.biome_at(index) == target.index;
    default: break;
  }
  if (target.index == 0) return false;
  // The dereference relies on the plane categories having returned above, so that only categories
  // with a stack grid get here.
  return stack_has(project, *stack_kind(target.cat), index, target.index);
}

bool constraint_passes(const TerrainProject& project, uint64_t x, uint64_t z, const Constraint& c) {
  const uint64_t index = x + z * project.width;
  // The final else takes whatever the earlier branches don't name, which is Near; a new constraint
  // type needs its own branch before it.
  return std::visit(
      [&](const auto& k) -> bool {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, resolved::Altitude>) {
          const int16_t h = project.get(x, z);
          return k.min <= h && h <= k.max;
        } else if constexpr (std::is_same_v<K, resolved::Slope>) {
          // A NaN slope or bound fails both comparisons.
          const float s = project.slope_deg(x, z);
          return k.min <= s && s <= k.max;
        } else if constexpr (std::is_same_v<K, resolved::Layer>) {
          return passes_layer(project, index, k);
        } else if constexpr (std::is_same_v<K, resolved::Water>) {
          return cell_under_water(project, index) != k.exclude;
        } else if constexpr (std::is_same_v<K, resolved::Selection>) {
          // The range check comes before the cast, because a wider index would wrap onto another
          // cell: 2^32 + 5 would be looked up as 5.
          const bool inside = k.cells && index <= UINT32_MAX && k.cells->contains(static_cast<uint32_t>(index));
          return inside != k.exclude;
        } else {
          return passes_near(project, index, k);
        }
      },
      c);
}

bool cell_passes(const TerrainProject& project, uint64_t x, uint64_t z, const ConstraintSet& set) {
  // Without this early answer an empty set joined by "any" would fall through its loop and reject
  // every cell.
  if (set.constraints.empty()) return true;
  if (set.logic == ConstraintLogic::All) {
    for (const Constraint& c : set.constraints) {
      if (!constraint_passes(project, x, z, c)) return false;
    }
    return true;
  }
  for (const Constraint& c : set.constraints) {
    if (constraint_passes(project, x, z, c)) return true;
  }
  return false;
}

std::vector<uint8_t> near_layer_mask(const TerrainProject& project, const LayerRef& target, uint8_t dist) {
  const uint64_t width = project.width;
  const uint64_t depth = project.depth;
  const uint64_t cells = width * depth;
  std::unique_ptr<bool[]> seed(new bool[cells]());
  // Tile by tile, so that a paged project loads each tile once and plane reads pay one lookup
  // and lock per tile.
  const uint64_t tiles_x = (width + Tile::kSide - 1) / Tile::kSide;
  // Rounded up so that a partial tile at the edge is visited too; `x1` and `z1` then cut it to the
  // map.
  const uint64_t tiles_z = (depth + Tile::kSide - 1) / Tile::kSide;
  // Tiles don't overlap, and each bool in the array is its own object, so tasks write their seeds
  // without a lock. Packed bits, as in std::vector<bool>, would make neighbouring cells share a
  // byte.
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, tiles_x * tiles_z, 1), [&](const tbb::blocked_range<uint64_t>& r) {
    std::vector<uint64_t> list;
    for (uint64_t t = r.begin(); t < r.end(); ++t) {
      const uint64_t x0 = (t % tiles_x) * Tile::kSide, z0 = (t / tiles_x) * Tile::kSide;
      const uint64_t x1 = std::min(x0 + Tile::kSide, width), z1 = std::min(z0 + Tile::kSide, depth);
      list.clear();
      for (uint64_t z = z0; z < z1; ++z) {
        for (uint64_t x = x0; x < x1; ++x) list.push_back(x + z * width);
      }
      // `k` is a position in `list`, not a map index, hence the lookup before the store.
      auto mark = [&](size_t k, uint8_t value) { seed[list[k]] = value == target.index; };
      if (target.cat == LayerCat::Material) {
        (void)read_cells<plane_batch::Surface>(project, list, mark);
      } else if (target.cat == LayerCat::Biome) {
        (void)read_cells<plane_batch::Biome>(project, list, mark);
      } else if (target.index != 0) {
        for (uint64_t i : list) seed[i] = stack_has(project, *stack_kind(target.cat), i, target.index);
      }
    }
  });
  // Run over the whole map at once, since a seed in one tile can be the nearest one for cells in
  // another.
  const std::vector<float> distance = distance::distance_transform(std::span<const bool>(seed.get(), cells), width, depth);
  seed.reset();
  std::vector<uint8_t> mask(cells);
  const float limit = static_cast<float>(dist);
  // With `dist` 2 a cell one step away on both axes (1.41) is flagged, and one at two steps by one
  // (2.24) is not. With 0 only the carrying cells are.
  for (uint64_t i = 0; i < cells; ++i) mask[i] = distance[i] <= limit ? 1 : 0;
  return mask;
}

ConstraintSet resolve(const ConstraintPreset& preset, const TerrainProject& project, const SelectionCells& selection) {
  ConstraintSet set;
  set.logic = preset.logic;
  set.constraints.reserve(preset.rows.size());
  for (const ConstraintRow& r : preset.rows) {
    set.constraints.push_back(std::visit(
        [&](const auto& k) -> Constraint {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, row::Altitude>) {
            return resolved::Altitude{k.min, k.max};
          } else if constexpr (std::is_same_v<K, row::Slope>) {
            return resolved::Slope{k.min, k.max};
          } else if constexpr (std::is_same_v<K, row::Layer>) {
            return resolved::Layer{k.target, k.exclude};
          } else if constexpr (std::is_same_v<K, row::Water>) {
            return resolved::Water{k.exclude};
          } else if constexpr (std::is_same_v<K, row::Selection>) {
            SelectionCells cells = selection ? selection : std::make_shared<const SelectionMask>();
            return resolved::Selection{k.exclude, std::move(cells)};
          } else {
            auto mask = std::make_shared<const std::vector<uint8_t>>(near_layer_mask(project, k.target, k.dist));
            std::optional<LayerRef> exclude;
            if (k.exclude_target) exclude = k.target;
            return resolved::Near{k.beyond, exclude, std::move(mask)};
          }
        },
        r));
  }
  return set;
}

}  // namespace quarrend::core::brush
