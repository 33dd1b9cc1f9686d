// The document the whole program edits (`TerrainProject`): a width × depth map whose cells each
// carry a height, a surface material, a local water level, a fluid kind, a biome and six layer
// stacks; the layer definitions the cells refer to; the node graph; the river and curve paths;
// hand-placed objects; camera bookmarks; and the world settings.
//
// Sections: record · creation and copies · cell accessors · layer stacks · paging.
//
// Concurrency: the record has no lock of its own. Reads (cell reads, `clone`, `validate`) may run
// on many threads at once on a shared project. Changes need the project alone, with one
// exception: cell writes to a paged project may come from many threads at once (the tile store
// locks each tile), and cell writes to distinct cells of a dense project touch distinct array
// entries. `min_max` updates a cache and needs the project alone.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/layers/layer_kind.hpp"
#include "core/project/project_definitions.hpp"
#include "core/result.hpp"
#include "core/store/plane_storage.hpp"
#include "core/store/stack_grid.hpp"

namespace quarrend::core {

struct NewProject;

// The definitions (name, size, world settings, layer lists and orders, objects, paths, graph, ...)
// are the base `ProjectDefinitions`, described once in its field table; the project adds the
// per-cell planes and stacks.
struct TerrainProject : ProjectDefinitions {
  // ---- record ---------------------------------------------------------------------------------

  // The most cells a project may have: stack grids and stored regions index cells with 32 bits.
  // 65536 × 65536, the largest size a new project can be given, is exactly this.
  static constexpr uint64_t kMaxCells = uint64_t{1} << 32;
  static constexpr int64_t kSeedMin = 1000000000;
  static constexpr int64_t kSeedSpan = 9000000000;

  PlaneStorage planes{DensePlanes{}};
  std::array<StackGrid, kLayerKindCount> stacks;  // by LayerKind value
  // The last computed height range; stale while `range_dirty` is set. Operations that rewrite
  // heights in bulk set the flag; single-cell writes leave it to their callers.
  std::pair<float, float> cached_range{Tile::kBlankHeight, Tile::kBlankHeight};
  bool range_dirty = false;
  // Each 512 × 512 tile's height range as of the last `min_max` of dense planes (tile rows, then
  // tiles of a row; empty for paged planes, whose store keeps them), and the tiles whose heights
  // changed since (`mark_range_stale`): while `range_dirty` is clear `min_max` rescans only those.
  std::vector<MinMax> tile_ranges;
  std::vector<uint64_t> stale_tiles;  // each once, in the order marked
  std::vector<uint8_t> tile_stale;    // by tile index; empty until a tile is marked
  // Grows by one with every change of `placed_objects` made by the editor or its undo, so the
  // views rebuild their placed-object meshes; held in memory only, never saved.
  uint64_t placed_revision = 0;

  TerrainProject(TerrainProject&&) noexcept = default;
  TerrainProject& operator=(TerrainProject&&) noexcept = default;
  // Copies go through clone(), which can fail for paged planes.
  TerrainProject(const TerrainProject&) = delete;
  TerrainProject& operator=(const TerrainProject&) = delete;

  // ---- creation and copies --------------------------------------------------------------------

  // A new project of dense blank planes with the default layer lists, a seed from the clock and
  // the spawn in the middle. A size beyond kMaxCells (or a side beyond 32 bits) is refused; a
  // zero side is not (`validate` rejects it).
  [[nodiscard]] static Result<TerrainProject> new_flat(uint64_t width, uint64_t depth);
  // Ok when a width × depth map stays within what cell indices can address.
  [[nodiscard]] static Status check_size(uint64_t width, uint64_t depth);

  // A seed in [1000000000, 9999999999] mixed from a time since the epoch; none (a clock before
  // the epoch) gives 1000000000.
  static int64_t seed_from_time(std::optional<std::chrono::nanoseconds> since_epoch);
  static int64_t seed_from_clock();

  // An independent deep copy with dense planes (a paged project's copy holds all its cells in
  // arrays). A tile of a paged project that cannot be read fails the copy. Callers test
  // planes::dense_copy_fits first: the copy needs width × depth × 9 bytes.
  [[nodiscard]] Result<TerrainProject> clone() const;

  // The first broken invariant, as an error with one message.
  [[nodiscard]] Status validate() const;

  // (floor(lowest), ceil(highest)) height as block heights, saturated to 16 bits (NaN skipped).
  // Uses the cache while `range_dirty` is clear and no tile is marked stale. A dirty range
  // rescans every dense tile, or folds the paged store's per-tile ranges after recomputing those
  // of its resident changed tiles; marked tiles alone are rescanned otherwise. Never loads a tile.
  std::pair<int16_t, int16_t> min_max();
  // Marks the tiles that the rectangle of cells (inclusive; clipped to the map, none when it
  // misses it) meets as holding changed heights: the next `min_max` rescans them and no other,
  // and gives what a rescan of the whole map would. An edit that may have changed heights
  // anywhere sets `range_dirty` instead.
  void mark_range_stale(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1);
  // The next `min_max` computes anew: the range is dirty or a tile is marked.
  bool range_stale() const { return range_dirty || !stale_tiles.empty(); }

  uint64_t cells() const { return width * depth; }
  bool is_paged() const { return planes.is_paged(); }
  // Failed tile loads of paged planes so far (0 when dense): a batch of work that raised it met
  // blank stand-in cells instead of terrain.
  uint64_t paging_faults() const { return planes.load_failures(); }

  // ---- cell accessors -------------------------------------------------------------------------
  // By cell index x + z × width (< width × depth, a caller's limit). Values are stored and
  // returned exactly as given. On paged planes a tile that cannot be loaded reads as blank and
  // drops writes; both are counted in paging_faults and reported once per process.

  float height_at(uint64_t idx) const { return planes.get<Plane::Heights>(idx); }
  // Paged: also widens the tile's recorded height range. The cached range is not touched.
  void set_height_at(uint64_t idx, float v) { planes.set<Plane::Heights>(idx, v); }
  uint8_t surface_at(uint64_t idx) const { return planes.get<Plane::Surface>(idx); }
  void set_surface_at(uint64_t idx, uint8_t v) { planes.set<Plane::Surface>(idx, v); }
  // The local water level; 0x8000 (-32768) means none.
  int16_t tile_water_at(uint64_t idx) const { return planes.get<Plane::Water>(idx); }
  void set_tile_water_at(uint64_t idx, int16_t v) { planes.set<Plane::Water>(idx, v); }
  uint8_t fluid_at(uint64_t idx) const { return planes.get<Plane::Fluid>(idx); }
  void set_fluid_at(uint64_t idx, uint8_t v) { planes.set<Plane::Fluid>(idx, v); }
  uint8_t biome_at(uint64_t idx) const { return planes.get<Plane::Biome>(idx); }
  void set_biome_at(uint64_t idx, uint8_t v) { planes.set<Plane::Biome>(idx, v); }

  // Heights of the w × h rectangle whose top-left cell is (x0, z0), row-major; the rectangle lies
  // inside the map.
  std::vector<float> heights_rect(uint64_t x0, uint64_t z0, uint64_t w, uint64_t h) const {
    return planes.heights_rect(width, x0, z0, w, h);
  }
  // The block height of cell (x, z): its height rounded half away from zero, saturated to 16
  // bits, NaN giving 0. The cell lies inside the map.
  int16_t get(uint64_t x, uint64_t z) const;
  // The slope at cell (x, z) in degrees from central differences of block heights; a missing
  // neighbour at the border is replaced by the cell itself.
  float slope_deg(uint64_t x, uint64_t z) const;

  // ---- layer stacks -----------------------------------------------------------------------------

  // The stack of one kind at a cell index; empty beyond what the grid holds.
  StackSpan stack_at(LayerKind kind, uint32_t cell) const { return stacks[index_of(kind)].get(cell); }
  // The grid of one kind, fitted to the map first: every stack write goes through here, so a
  // grid that was never sized (a paged project's grids start at 1 × 1) is sized before it.
  StackGrid& stack_grid_mut(LayerKind kind);

  // ---- paging (paging.cpp) ------------------------------------------------------------------------

  // A new project, paged over a fresh scratch file when its planes (9 bytes a cell) exceed the
  // paging budget. When the scratch file cannot be made it builds dense planes and says why in
  // the result's warning, unless those would not fit in memory (planes::dense_copy_fits): then
  // the scratch file's error is returned. Refuses sizes beyond kMaxCells.
  [[nodiscard]] static Result<NewProject> new_flat_auto(uint64_t width, uint64_t depth);
  // The same against a given budget, both for the decision and for the store.
  [[nodiscard]] static Result<NewProject> new_flat_auto(uint64_t width, uint64_t depth, uint64_t budget);
  // Moves dense planes over budget into a paged store over a fresh scratch file; nothing when
  // already paged or within budget. When the store cannot be made the planes stay dense and the
  // warning says why (a line for the caller's log); none otherwise.
  [[nodiscard]] std::optional<std::string> maybe_enable_paging();
  [[nodiscard]] std::optional<std::string> maybe_enable_paging(uint64_t budget);

 private:
  TerrainProject() = default;
};

// A new project as `new_flat_auto` made it. The warning says why its planes are dense when its
// size asked for paging (no scratch file could be made): a line for the caller's log, which the
// project itself never prints. None when the project is as asked.
struct NewProject {
  TerrainProject project;
  std::optional<std::string> paging_warning;
};

}  // namespace quarrend::core
