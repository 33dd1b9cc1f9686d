#include "core/project/terrain_project.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/layers/cave_layers.hpp"
#include "core/layers/defaults.hpp"
#include "core/numeric.hpp"
#include "core/store/tile.hpp"

namespace quarrend::core {

// A tile keeps one stack slot per layer kind, in kind order.
static_assert(Tile::kStackSlotCount == kLayerKindCount);

namespace {

std::vector<uint64_t> iota_order(size_t n) {
  std::vector<uint64_t> order(n);
  std::iota(order.begin(), order.end(), uint64_t{0});
  return order;
}

std::string pair_text(uint64_t a, uint64_t b) { return "(" + std::to_string(a) + ", " + std::to_string(b) + ")"; }

}  // namespace

// ---- creation and copies --------------------------------------------------------------------------

void copy_definitions(const ProjectDefinitions& from, ProjectDefinitions& to, CopyScope scope) {
  ProjectDefinitions::definitions([&](std::string_view, auto member, rec::Presence, Stored stored) {
    if (scope == CopyScope::Stored && stored == Stored::Nowhere) return;
    to.*member = copy_of(from.*member);
  });
}

Status TerrainProject::check_size(uint64_t width, uint64_t depth) {
  constexpr uint64_t kMaxSide = std::numeric_limits<uint32_t>::max();
  const unsigned __int128 cells = static_cast<unsigned __int128>(width) * depth;
  if (width > kMaxSide || depth > kMaxSide || cells > kMaxCells) {
    return Error(ErrorKind::Unsupported, "a project of " + std::to_string(width) + " x " + std::to_string(depth) +
                                             " cells is too large: at most 4294967296 cells (65536 x 65536) "
                                             "and 4294967295 cells along a side");
  }
  return ok();
}

Result<TerrainProject> TerrainProject::new_flat(uint64_t width, uint64_t depth) {
  QRN_CHECK(check_size(width, depth));
  TerrainProject p;
  p.width = width;
  p.depth = depth;
  p.planes = PlaneStorage(DensePlanes::new_flat(width * depth));
  p.materials = layers::default_materials();
  p.ground_covers = layers::default_ground_covers();
  p.biome_defs = layers::default_biomes();
  p.resource_layers = layers::default_resource_layers();
  p.feature_layers.push_back(cave_layers::vanilla_cave_layer());
  for (StackGrid& grid : p.stacks) grid.fit(static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
  p.material_order = iota_order(p.materials.size());
  p.cover_order = iota_order(p.ground_covers.size());
  p.biome_order = iota_order(p.biome_defs.size());
  // One entry although there are two resource layers: new projects have always listed only the
  // first, and the layers panel completes the order itself.
  p.resource_order = {0};
  p.feature_order = {0};
  p.annotation_order = iota_order(16);
  p.spawn_x = width / 2;
  p.spawn_z = depth / 2;
  p.seed = seed_from_clock();
  return p;
}

int64_t TerrainProject::seed_from_time(std::optional<std::chrono::nanoseconds> since_epoch) {
  if (!since_epoch || since_epoch->count() < 0) return kSeedMin;
  using u128 = unsigned __int128;
  const u128 t = static_cast<u128>(static_cast<uint64_t>(since_epoch->count()));
  const u128 p = t * u128{0x9E3779B97F4A7C15ull};
  const u128 rotated = (p << 17) | (p >> (128 - 17));
  const uint64_t x = static_cast<uint64_t>(rotated);
  const int64_t y = static_cast<int64_t>(x * 0xBF58476D1CE4E5B9ull);
  int64_t r = y % kSeedSpan;
  if (r < 0) r += kSeedSpan;
  return r + kSeedMin;
}

int64_t TerrainProject::seed_from_clock() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  if (now.count() < 0) return seed_from_time(std::nullopt);
  return seed_from_time(std::chrono::duration_cast<std::chrono::nanoseconds>(now));
}

Result<TerrainProject> TerrainProject::clone() const {
  QRN_TRY(PlaneStorage planes_copy, planes.clone());
  TerrainProject c;
  copy_definitions(*this, c, CopyScope::All);
  c.planes = std::move(planes_copy);
  c.stacks = stacks;
  c.cached_range = cached_range;
  c.range_dirty = range_dirty;
  // A paged original's copy is dense without tile ranges: its first marked tile rescans it whole.
  if (planes.dense()) c.tile_ranges = tile_ranges;
  c.stale_tiles = stale_tiles;
  c.tile_stale = tile_stale;
  c.placed_revision = placed_revision;
  return c;
}

Status TerrainProject::validate() const {
  if (width == 0 || depth == 0) return Error::invalid_data("project dimensions must be greater than zero");
  QRN_CHECK(check_size(width, depth));
  const uint64_t expected = width * depth;
  if (const DensePlanes* d = planes.dense()) {
    if (d->heights.size() != expected) {
      return Error::invalid_data("height buffer has " + std::to_string(d->heights.size()) + " cells, expected " +
                                 std::to_string(expected));
    }
    if (d->surface.size() != expected) {
      return Error::invalid_data("surface buffer has " + std::to_string(d->surface.size()) + " cells, expected " +
                                 std::to_string(expected));
    }
  } else if (const TileStore* s = planes.store(); s->width() != width || s->depth() != depth) {
    return Error::invalid_data("paged store dims " + pair_text(s->width(), s->depth()) + " != project dims " +
                               pair_text(width, depth));
  }
  if (materials.empty()) return Error::invalid_data("material palette must not be empty");
  // An inverted range leaves no block between the bottom and the top: the world would be empty.
  if (min_height > max_height) {
    return Error::invalid_data("minimum height " + std::to_string(min_height) + " lies above the maximum height " +
                               std::to_string(max_height));
  }
  return ok();
}

namespace {

// The range of every 512 × 512 tile of dense heights listed in `tiles` (tile indices), into
// `ranges`, on the pool: a 16384² map holds a gigabyte of heights.
void scan_dense_tiles(const float* heights, uint64_t width, uint64_t depth,
                      std::span<const uint64_t> tiles, std::vector<MinMax>& ranges) {
  const uint64_t across = tiles_along(width);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, tiles.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      const uint64_t t = tiles[i];
      const uint64_t x0 = (t % across) << Tile::kShift, z0 = (t / across) << Tile::kShift;
      const uint64_t x1 = std::min(x0 + Tile::kSide, width), z1 = std::min(z0 + Tile::kSide, depth);
      MinMax m;
      for (uint64_t z = z0; z < z1; ++z) {
        const float* row = heights + z * width;
        for (uint64_t x = x0; x < x1; ++x) m.take(row[x]);
      }
      ranges[t] = m;
    }
  });
}

}  // namespace

void TerrainProject::mark_range_stale(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  if (range_dirty || x0 > x1 || z0 > z1 || x0 >= width || z0 >= depth) return;
  const uint64_t across = tiles_along(width);
  const uint64_t tiles = across * tiles_along(depth);
  if (tile_stale.size() != tiles) {
    tile_stale.assign(tiles, 0);
    stale_tiles.clear();
  }
  const uint64_t tx1 = std::min(x1, width - 1) >> Tile::kShift, tz1 = std::min(z1, depth - 1) >> Tile::kShift;
  for (uint64_t tz = z0 >> Tile::kShift; tz <= tz1; ++tz) {
    for (uint64_t tx = x0 >> Tile::kShift; tx <= tx1; ++tx) {
      const uint64_t t = tz * across + tx;
      if (tile_stale[t]) continue;
      tile_stale[t] = 1;
      stale_tiles.push_back(t);
    }
  }
}

std::pair<int16_t, int16_t> TerrainProject::min_max() {
  const uint64_t tiles = tiles_along(width) * tiles_along(depth);
  const bool marked = !stale_tiles.empty();
  DensePlanes* dense = planes.dense();
  // Marked tiles are rescanned alone only over the tile grid the last whole scan filled.
  const bool whole = range_dirty || (marked && dense && tile_ranges.size() != tiles);
  if (whole || marked) {
    MinMax folded;
    if (dense) {
      if (whole) {
        tile_ranges.assign(tiles, MinMax{});
        std::vector<uint64_t> all(tiles);
        std::iota(all.begin(), all.end(), uint64_t{0});
        scan_dense_tiles(dense->heights.data(), width, depth, all, tile_ranges);
      } else {
        scan_dense_tiles(dense->heights.data(), width, depth, stale_tiles, tile_ranges);
      }
      // Minimum and maximum do not depend on the order the tiles are folded in.
      for (const MinMax& m : tile_ranges) {
        folded.min = std::min(folded.min, m.min);
        folded.max = std::max(folded.max, m.max);
      }
    } else {
      tile_ranges.clear();
      TileStore& store = *planes.store();
      if (whole) {
        store.refresh_resident_minmax();
      } else {
        // A marked tile that is not resident was recomputed when it was written back.
        for (const uint64_t t : stale_tiles) {
          const uint64_t tx = t % store.tiles_x(), tz = t / store.tiles_x();
          if (!store.is_resident(tx, tz)) continue;
          Result<TileHandle> h = store.get_or_fault(tx, tz);
          if (!h) continue;
          std::unique_lock lock((*h)->lock);
          if (!(*h)->tile.dirty) continue;
          const MinMax range = (*h)->tile.compute_minmax();
          (*h)->tile.minmax = range;
          lock.unlock();
          store.set_sidecar_minmax(t, range.min, range.max);
        }
      }
      const std::optional<MinMax> from_store = store.folded_min_max();
      folded = from_store ? *from_store : MinMax{Tile::kBlankHeight, Tile::kBlankHeight};
    }
    cached_range = {folded.min, folded.max};
    range_dirty = false;
    for (const uint64_t t : stale_tiles) tile_stale[t] = 0;
    stale_tiles.clear();
  }
  return {round_saturating<int16_t>(std::floor(cached_range.first)),
          round_saturating<int16_t>(std::ceil(cached_range.second))};
}

// ---- cell accessors ---------------------------------------------------------------------------

int16_t TerrainProject::get(uint64_t x, uint64_t z) const {
  return round_saturating<int16_t>(height_at(x + z * width));
}

float TerrainProject::slope_deg(uint64_t x, uint64_t z) const {
  auto block = [&](uint64_t a, uint64_t b) { return static_cast<float>(get(a, b)); };
  const float c = block(x, z);
  const float e = x + 1 < width ? block(x + 1, z) : c;
  const float w = x > 0 ? block(x - 1, z) : c;
  const float s = z + 1 < depth ? block(x, z + 1) : c;
  const float n = z > 0 ? block(x, z - 1) : c;
  const float dx = (e - w) * 0.5f;
  const float dz = (s - n) * 0.5f;
  return std::atan(std::sqrt(dx * dx + dz * dz)) * 57.29578f;
}

// ---- layer stacks ---------------------------------------------------------------------------------

StackGrid& TerrainProject::stack_grid_mut(LayerKind kind) {
  StackGrid& grid = stacks[index_of(kind)];
  grid.fit(static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
  return grid;
}

}  // namespace quarrend::core
