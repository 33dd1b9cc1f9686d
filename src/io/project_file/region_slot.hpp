// The cells of a project file, region by region: every 512 × 512-cell region is stored as eleven
// zstd slots, the five cell planes (heights f32, surface u8, water i16, biome u8, fluid u8, each
// the region's rows back to back with the region's own width as stride) and one layer-stack list
// per layer kind (cells keyed by local z × region width + local x, ascending).
//
// A region is exactly one tile of the paged store. Its cell-plane slots are made by the tile's own
// encoder (`core::Tile::encode_slot`) whatever form the project keeps its planes in, and its stack
// slots by the cell-stack list codec the tile encoder's format is defined by, so every region slot
// is byte for byte the tile slot of the same cells: slots can pass between the project file and a
// paging scratch file without being decoded.
//
// Concurrency: the writers only read the project (a paged tile under its read lock, held while
// one slot is encoded); the reader needs the project alone, as a load does.
#pragma once

#include <cstddef>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "core/bytes.hpp"
#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "core/store/layer_inst.hpp"
#include "core/store/stack_grid.hpp"
#include "core/store/tile.hpp"

namespace quarrend::io {

// The cells a region covers.
struct RegionRect {
  uint64_t x0 = 0;
  uint64_t z0 = 0;
  uint64_t w = 0;  // 512, or fewer on the map's far x edge
  uint64_t d = 0;  // 512, or fewer on the map's far z edge
  friend bool operator==(const RegionRect&, const RegionRect&) = default;
};

// Region (rx, rz) of a width × depth map; the region must lie on the map.
RegionRect region_rect(uint64_t width, uint64_t depth, uint64_t rx, uint64_t rz);

// Bytes per cell of plane 0..4.
size_t region_plane_cell_bytes(size_t plane);

// The five cell planes of region (rx, rz) as one tile (stacks empty), from which slots 0..4 are
// encoded with `core::Tile::encode_slot`. A paged tile that cannot be loaded is an error.
[[nodiscard]] Result<core::Tile> carve_region_planes(const core::TerrainProject& project, uint64_t rx, uint64_t rz);

// Slot 5 + kind of region (rx, rz): the stacks of that layer kind inside the region as a
// cell-stack list keyed by local index, ascending, compressed — what the tile encoder makes of the
// same stacks. A list longer than a reader accepts is refused.
[[nodiscard]] Result<Bytes> compress_region_stacks(const core::TerrainProject& project, size_t kind, uint64_t rx,
                                                   uint64_t rz);

// One slot (plane 0..10) of region (rx, rz), compressed. A paged tile that cannot be loaded, a
// stack list too large to store and a compressor failure are errors.
[[nodiscard]] Result<Bytes> compress_region_slot(const core::TerrainProject& project, size_t plane, uint64_t rx,
                                                 uint64_t rz);

// Stores the content of one slot into the project's region at (x0, z0) of w × d cells:
// - planes 0..4: at most w × d cells' worth is decompressed (more is an error); whole rows are
//   written into rows z0, z0 + 1, ... and a trailing part shorter than a row is ignored, so cells
//   no row reaches keep their values. Paged planes are written cell by cell through the project's
//   accessors (a tile that cannot be loaded drops the write and is reported once per process).
// - planes 5..10: one layer-stack list is read (bytes after it ignored); every record's cell must
//   lie inside the region, else nothing is written and the slot is refused; each record then
//   replaces its cell's whole stack in the grid of layer kind plane − 5, fitted to the map first.
// The rectangle must lie inside the project and the plane be below 11, else it is an error.
[[nodiscard]] Status load_region_slot(core::TerrainProject& project, size_t plane, uint64_t x0, uint64_t z0,
                                      uint64_t w, uint64_t d, ByteSpan bytes);

// A grid that the stack slots of one load fill from many threads. Its block table (16 bytes a
// block, whatever the blocks hold) is made by the first slot that holds a record, so a layer kind
// without a stack anywhere keeps none; each table made is added to `table_bytes`.
class LoadingGrid {
 public:
  LoadingGrid(core::StackGrid& grid, std::atomic<uint64_t>& table_bytes) : grid_(grid), table_bytes_(table_bytes) {}
  LoadingGrid(const LoadingGrid&) = delete;
  LoadingGrid& operator=(const LoadingGrid&) = delete;

  // The grid, its table made first if no slot has made it yet. Any thread.
  core::StackGrid& with_table();
  // Whether the table is made; once it is, each slot may read and write its own region's blocks.
  bool has_table() const { return made_.load(std::memory_order_acquire); }
  core::StackGrid& grid() { return grid_; }

 private:
  core::StackGrid& grid_;
  std::atomic<uint64_t>& table_bytes_;
  std::once_flag once_;
  std::atomic<bool> made_{false};
};

// One slot of a region of dense planes, from its compressed bytes (an empty span for an absent
// slot), as load_region_slot would store it into blank planes:
// - planes 0..4: every cell of rectangle `r` in that plane is written, cells that no decoded row
//   reaches with the blank value, so the plane may hold anything there before. A biome byte at or
//   past `biome_count` is refused, naming its cell (which a blank cell of an empty biome list is
//   too); cells are checked in row order.
// - planes 5..10: each stack record replaces its cell's stack in `grid` (the fitted grid of layer
//   kind plane − 5), which `entries` learns the change of entries of; the caller adds it to the
//   grid. A record outside the region fails the slot after the records before it were stored. A
//   slot without records, like an absent one, changes nothing and leaves the grid's table unmade.
// The error names the region and slot it came from ("region (1, 0) slot 3 (biome)").
//
// Slots may load on many threads at once, of one region or of many: each writes its own plane's
// rectangle, or its own region's blocks of a grid.
[[nodiscard]] Status load_dense_slot(core::DensePlanes& planes, uint64_t map_width, const RegionRect& r, size_t plane,
                                     ByteSpan bytes, size_t biome_count, LoadingGrid* grid, int64_t& entries);

// The stack part of load_dense_slot: stack slot `plane` (5..10) of region `r` into `grid`, the
// change of entries into `entries`; the error names the region and slot.
[[nodiscard]] Status load_stack_slot(LoadingGrid& grid, uint64_t map_width, const RegionRect& r, size_t plane,
                                     ByteSpan bytes, int64_t& entries);

// Whether cell slot `plane` (0..4) fills region `r` with zero bytes: it decodes to every cell of
// the region, all zero, or it is absent from a plane whose blank is zero (surface, biome, fluid).
// A slot that fails to decode is not (its load names the error). Any thread.
bool dense_slot_is_zero(const RegionRect& r, size_t plane, ByteSpan bytes);

// The dense plane cell slot `plane` (0..4) fills.
core::Plane slot_plane(size_t plane);

}  // namespace quarrend::io
