#include "core/project/terrain_project.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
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

std::pair<int16_t, int16_t> TerrainProject::min_max() {
  if (range_dirty) {
    float lo = std::numeric_limits<float>::max();
    float hi = -std::numeric_limits<float>::max();
    if (const DensePlanes* d = planes.dense()) {
      // A 16384² map holds a gigabyte of heights: the scan runs on the pool. Minimum and maximum
      // do not depend on the order the parts are folded in, so the result is the sequential one.
      using Range = std::pair<float, float>;
      const auto& heights = d->heights;
      std::tie(lo, hi) = tbb::parallel_reduce(
          tbb::blocked_range<size_t>(0, heights.size(), size_t{1} << 16), Range{lo, hi},
          [&](const tbb::blocked_range<size_t>& r, Range acc) {
            for (size_t i = r.begin(); i != r.end(); ++i) {
              const float h = heights[i];
              if (h < acc.first) acc.first = h;
              if (h > acc.second) acc.second = h;
            }
            return acc;
          },
          [](Range a, const Range& b) { return Range{std::min(a.first, b.first), std::max(a.second, b.second)}; });
    } else {
      TileStore& store = *planes.store();
      store.refresh_resident_minmax();
      const std::optional<MinMax> folded = store.folded_min_max();
      lo = folded ? folded->min : Tile::kBlankHeight;
      hi = folded ? folded->max : Tile::kBlankHeight;
    }
    cached_range = {lo, hi};
    range_dirty = false;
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
