// Counting how a project's map is used, in parallel with per-thread counters summed at the end.
#include "core/objects/usage.hpp"

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "core/project/water_level.hpp"

namespace quarrend::core::objects {
namespace {

void add_into(Counts256& total, const Counts256& part) {
  for (size_t i = 0; i < total.size(); ++i) total[i] += part[i];
}

// The planes a fold reads, and their values over one rectangle of the map: row r of a plane at
// its pointer + r × stride (null for a plane the fold does not read).
struct PlaneNeeds {
  bool surface_biome = false;
  bool heights_water = false;
};
struct CellRect {
  const float* heights = nullptr;
  const uint8_t* surface = nullptr;
  const int16_t* water = nullptr;
  const uint8_t* biome = nullptr;
  uint64_t stride = 0, w = 0, h = 0;
};

// Room for one tile of the planes read, kept per thread across the tiles it copies.
struct TileCopy {
  std::vector<float> heights;
  std::vector<uint8_t> surface;
  std::vector<int16_t> water;
  std::vector<uint8_t> biome;
};

template <Plane P>
const PlaneValue<P>* copy_tile_plane(const TerrainProject& p, uint64_t x0, uint64_t z0, uint64_t w, uint64_t h,
                                     std::vector<PlaneValue<P>>& room) {
  room.resize(Tile::kCells);
  p.planes.copy_rect<P>(p.width, x0, z0, w, h, room.data(), Tile::kSide);
  return room.data();
}

// Folds the needed planes of the whole map into one Part: part.count(rect) over rectangles that
// cover every cell once, the parts then merged (Part::merge must not depend on the order). Dense
// planes are read in place, bands of rows at a time. Paged planes are read a tile at a time, past
// the resident tiles (TileStore::get_passing), so each tile is read once and none that others keep
// is evicted; a tile whose stored form was never written is counted once from the blank tile the
// store shares for its extent, and that part reused for every tile the same shared tile answers, so a
// never-painted map is never built.
template <class Part>
Part fold_planes(const TerrainProject& project, PlaneNeeds needs, const Part& empty) {
  const uint64_t width = project.width;
  const uint64_t depth = project.depth;
  tbb::combinable<Part> local([&] { return empty; });
  if (const DensePlanes* d = project.planes.dense()) {
    tbb::parallel_for(tbb::blocked_range<uint64_t>(0, depth, 16), [&](const tbb::blocked_range<uint64_t>& rows) {
      const uint64_t first = rows.begin() * width;
      CellRect rect{nullptr, nullptr, nullptr, nullptr, width, width, rows.size()};
      if (needs.heights_water) {
        rect.heights = d->heights.data() + first;
        rect.water = d->water.data() + first;
      }
      if (needs.surface_biome) {
        rect.surface = d->surface.data() + first;
        rect.biome = d->biome.data() + first;
      }
      local.local().count(rect);
    });
  } else if (width != 0 && depth != 0) {
    TileStore& store = *project.planes.store();
    std::mutex blanks_mutex;
    // The handle keeps the shared tile alive, so its address names it for the whole fold.
    std::vector<std::pair<TileHandle, Part>> blanks;
    tbb::combinable<TileCopy> copies;
    tbb::parallel_for(tbb::blocked_range<uint64_t>(0, store.tile_count(), 1), [&](const tbb::blocked_range<uint64_t>& r) {
      Part& mine = local.local();
      for (uint64_t t = r.begin(); t < r.end(); ++t) {
        const uint64_t tx = t % store.tiles_x();
        const uint64_t tz = t / store.tiles_x();
        const uint64_t x0 = tx * Tile::kSide;
        const uint64_t z0 = tz * Tile::kSide;
        const uint64_t w = std::min<uint64_t>(Tile::kSide, width - x0);
        const uint64_t h = std::min<uint64_t>(Tile::kSide, depth - z0);
        if (store.reads_as_blank(tx, tz)) {
          Result<TileHandle> shared = store.get_for_read(tx, tz);
          if (shared && (*shared)->tile.width == w && (*shared)->tile.depth == h) {
            std::lock_guard lock(blanks_mutex);
            auto it = std::find_if(blanks.begin(), blanks.end(), [&](const auto& e) { return e.first == *shared; });
            if (it == blanks.end()) {
              Part part = empty;
              {
                std::shared_lock tile_lock((*shared)->lock);
                const Tile& tile = (*shared)->tile;
                part.count(CellRect{tile.heights.data(), tile.surface.data(), tile.water.data(), tile.biome.data(),
                                    Tile::kSide, w, h});
              }
              blanks.emplace_back(*shared, part);
              it = blanks.end() - 1;
            }
            mine.merge(it->second);
            continue;
          }
        }
        // Read past the resident tiles: a count of every tile would otherwise evict the ones the
        // views keep, which the interface thread then loads again, in line behind the count's reads.
        if (Result<TileHandle> passing = store.get_passing(tx, tz)) {
          std::shared_lock tile_lock((*passing)->lock);
          const Tile& tile = (*passing)->tile;
          const bool hw = needs.heights_water, sb = needs.surface_biome;
          mine.count(CellRect{hw ? tile.heights.data() : nullptr, sb ? tile.surface.data() : nullptr,
                              hw ? tile.water.data() : nullptr, sb ? tile.biome.data() : nullptr, Tile::kSide, w, h});
          continue;
        }
        // A tile that cannot be read: the copy gives its blank stand-in values and reports it.
        TileCopy& copy = copies.local();
        CellRect rect{nullptr, nullptr, nullptr, nullptr, Tile::kSide, w, h};
        if (needs.heights_water) {
          rect.heights = copy_tile_plane<Plane::Heights>(project, x0, z0, w, h, copy.heights);
          rect.water = copy_tile_plane<Plane::Water>(project, x0, z0, w, h, copy.water);
        }
        if (needs.surface_biome) {
          rect.surface = copy_tile_plane<Plane::Surface>(project, x0, z0, w, h, copy.surface);
          rect.biome = copy_tile_plane<Plane::Biome>(project, x0, z0, w, h, copy.biome);
        }
        mine.count(rect);
      }
    });
  }
  Part total = empty;
  local.combine_each([&](const Part& part) { total.merge(part); });
  return total;
}

struct PlaneCounts {
  Counts256 materials{};
  Counts256 biomes{};
  void merge(const PlaneCounts& o) {
    add_into(materials, o.materials);
    add_into(biomes, o.biomes);
  }
  void count(const CellRect& rect) {
    for (uint64_t r = 0; r < rect.h; ++r) {
      const uint8_t* surface = rect.surface + r * rect.stride;
      const uint8_t* biome = rect.biome + r * rect.stride;
      for (uint64_t x = 0; x < rect.w; ++x) {
        ++materials[surface[x]];
        ++biomes[biome[x]];
      }
    }
  }
};

struct SpanPart {
  int16_t sea_level = 0;
  bool any = false;
  float lowest = 0, highest = 0;
  uint64_t sea = 0, local = 0;
  void take(float h) {
    lowest = any ? std::min(lowest, h) : h;
    highest = any ? std::max(highest, h) : h;
    any = true;
  }
  void merge(const SpanPart& o) {
    if (o.any) {
      take(o.lowest);
      take(o.highest);
    }
    sea += o.sea;
    local += o.local;
  }
  void count(const CellRect& rect) {
    for (uint64_t r = 0; r < rect.h; ++r) {
      const float* heights = rect.heights + r * rect.stride;
      const int16_t* water = rect.water + r * rect.stride;
      for (uint64_t x = 0; x < rect.w; ++x) {
        const float h = heights[x];
        if (!std::isnan(h)) take(h);
        const int16_t level = water_level_of(water[x], sea_level, h);
        if (!(static_cast<float>(level) > h)) continue;
        if (level <= sea_level) {
          ++sea;
        } else {
          ++local;
        }
      }
    }
  }
  HeightWaterSpan span() const {
    HeightWaterSpan out;
    if (any) {
      out.lowest = lowest;
      out.highest = highest;
    }
    out.sea_cells = sea;
    out.local_cells = local;
    return out;
  }
};

struct BothParts {
  PlaneCounts counts;
  SpanPart span;
  void merge(const BothParts& o) {
    counts.merge(o.counts);
    span.merge(o.span);
  }
  void count(const CellRect& rect) {
    counts.count(rect);
    span.count(rect);
  }
};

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

// The instances of one cell's stack into `counts`: a short stack straight from its slot.
void count_slot(const Slot& slot, const Spill& spill, Counts256& counts) {
  if (slot.len <= 2) {
    for (uint8_t i = 0; i < slot.len; ++i) ++counts[slot.data[i].id];
    return;
  }
  for (const LayerInst& inst : spill.resolve(slot)) ++counts[inst.id];
}

// A block walked in its own form, not cell by cell through the generic iterator: a painted map's
// blocks are mostly dense, and an agent's project_info counts every one of them between frames.
void count_block(const StackGrid& grid, size_t b, Counts256& counts) {
  const Block& block = grid.blocks()[b];
  if (const Slot* shared = block.uniform()) {
    const uint64_t cells = cells_inside(grid, b);
    for (uint8_t i = 0; i < shared->len && i < shared->data.size(); ++i) counts[shared->data[i].id] += cells;
  } else if (const DenseBlock* dense = block.dense()) {
    for (const Slot& slot : dense->slots) {
      if (!slot.empty()) count_slot(slot, dense->spill, counts);
    }
  } else if (const FewBlock* few = block.few()) {
    for (const FewCell& cell : few->cells) count_slot(cell.slot, few->spill, counts);
  }
}

void count_grid(const StackGrid& grid, Counts256& out) {
  const std::vector<Block>& blocks = grid.blocks();
  if (blocks.empty() || grid.blocks_per_row() == 0) return;
  tbb::combinable<Counts256> local([] { return Counts256{}; });
  tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks.size(), 64), [&](const tbb::blocked_range<size_t>& r) {
    Counts256& mine = local.local();
    for (size_t b = r.begin(); b < r.end(); ++b) count_block(grid, b, mine);
  });
  local.combine_each([&](const Counts256& part) { add_into(out, part); });
}

}  // namespace

LayerCounts layer_usage(const TerrainProject& project) {
  LayerCounts out{};
  for (LayerKind kind : kLayerKinds) count_grid(project.stacks[index_of(kind)], out[index_of(kind)]);
  return out;
}

Usage usage(const TerrainProject& project) {
  const PlaneCounts counts = fold_planes(project, PlaneNeeds{.surface_biome = true}, PlaneCounts{});
  return Usage{counts.materials, counts.biomes, layer_usage(project)};
}

HeightWaterSpan height_water_span(const TerrainProject& project) {
  return fold_planes(project, PlaneNeeds{.heights_water = true}, SpanPart{.sea_level = project.water_level}).span();
}

MapFigures map_figures(const TerrainProject& project) {
  BothParts empty;
  empty.span.sea_level = project.water_level;
  const BothParts both = fold_planes(project, PlaneNeeds{true, true}, empty);
  return MapFigures{Usage{both.counts.materials, both.counts.biomes, layer_usage(project)}, both.span.span()};
}

}  // namespace quarrend::core::objects
