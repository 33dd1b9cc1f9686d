// One 512 × 512-cell page of a map (`Tile`): the five cell planes and the six layer-stack maps of
// its cells, and its stored form as eleven zstd-compressed slots, shared by the paging scratch
// file, the undo history and the project file's regions.
//
// Slots: 0 heights (f32), 1 surface (u8), 2 water (i16), 3 biome (u8), 4 fluid (u8), 5 + k the
// stacks of layer kind k. A plane slot holds the valid area row by row with the tile's own width
// as stride; a stack slot holds a cell-stack list keyed by z_local × width + x_local, sorted by
// cell. Equal tiles give byte-identical slots: the undo history compares them to find tiles that
// an edit left unchanged.
//
// Concurrency: a tile has no lock. Encoding only reads it, so different threads may encode the
// same tile or different tiles at once.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/store/layer_inst.hpp"

namespace quarrend::core {

// Lowest and highest height of an area. The empty range (nothing to take) is min = the largest
// finite f32, max = its negation, so that folding any height into it gives that height.
struct MinMax {
  float min = std::numeric_limits<float>::max();
  float max = -std::numeric_limits<float>::max();

  static constexpr MinMax empty() { return {}; }
  bool is_empty() const { return !(min <= max); }
  // Widens the range to take v; NaN is skipped.
  void take(float v) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  friend bool operator==(const MinMax&, const MinMax&) = default;
};

// The stacks of one layer kind in a tile, by in-tile index.
using TileStackMap = std::unordered_map<uint32_t, LayerStack>;

// Views of one local row of a tile's planes, each `width` long.
struct TileRow {
  std::span<const float> heights;
  std::span<const uint8_t> surface;
  std::span<const int16_t> water;
  std::span<const uint8_t> fluid;
  std::span<const uint8_t> biome;
};

struct Tile {
  static constexpr uint64_t kSide = 512;
  static constexpr uint64_t kShift = 9;
  static constexpr size_t kCells = 512 * 512;
  static constexpr size_t kSlotCount = 11;
  static constexpr size_t kPlaneSlotCount = 5;
  // One stack slot per layer kind (`kLayerKindCount`, checked where the project meets its tiles).
  static constexpr size_t kStackSlotCount = kSlotCount - kPlaneSlotCount;
  // Planes cost 9 bytes per cell whatever the valid area.
  static constexpr size_t kPlaneBytes = kCells * 9;

  static constexpr float kBlankHeight = 64.0f;
  static constexpr int16_t kNoWater = std::numeric_limits<int16_t>::min();  // bit pattern 0x8000

  // Largest raw stack slot the decoder accepts: one record per cell, each of at most 256
  // instances (ids are bytes, so a stack built by the grid's operations never holds more). It
  // bounds what a small compressed blob may make the decoder allocate.
  static constexpr uint64_t kMaxStackSlotRaw = 8 + kCells * (12 + 2 * 256);

  // Plane arrays of kCells entries, indexed by in-tile index (z_local << 9) | x_local.
  std::vector<float> heights;
  std::vector<uint8_t> surface;
  std::vector<int16_t> water;
  std::vector<uint8_t> fluid;
  std::vector<uint8_t> biome;
  // By LayerKind value. Only carved or fully decoded tiles carry stacks.
  std::array<TileStackMap, kStackSlotCount> stacks;
  uint64_t width = 0;  // valid extent along x, 1..512
  uint64_t depth = 0;  // valid extent along z, 1..512
  MinMax minmax;       // over the valid heights, NaN skipped
  bool dirty = false;  // set and cleared by the tile store only

  static constexpr uint32_t index(uint64_t x_local, uint64_t z_local) {
    return static_cast<uint32_t>((z_local << kShift) | x_local);
  }

  // All planes blank (heights 64.0, water "none", byte planes 0), no stacks, the empty range
  // (although the heights are 64.0), not dirty. width and depth must be 1..512. The planes come
  // from a recycled tile when one is kept (see recycle).
  static Tile blank(uint64_t width, uint64_t depth);

  // Keeps the plane arrays of a tile nobody uses any more for the next blank tile, up to a few
  // tiles' worth (kRecycledTiles): a tile store under a small budget loads and evicts a tile at
  // nearly every access, and fresh plane arrays cost a page fault per 4 KiB, which is more than
  // filling arrays already mapped. Beyond that the arrays are freed. May be called from any
  // thread.
  static void recycle(Tile&& tile);
  static constexpr size_t kRecycledTiles = 4;
  // The bytes of plane arrays kept, and giving them all back (when memory is short).
  static size_t recycled_bytes();
  static void release_recycled();

  // The raw (uncompressed) form of a slot 0..10.
  [[nodiscard]] Result<Bytes> raw_slot(size_t slot) const;
  // One slot blob: the raw form as one zstd frame at level 3. Never empty.
  [[nodiscard]] Result<Bytes> encode_slot(size_t slot) const;
  // Slots 0..10 in order, or the first error.
  [[nodiscard]] Result<std::vector<Bytes>> encode_all() const;
  // Slots 0..4 (the planes) in order, or the first error.
  [[nodiscard]] Result<std::vector<Bytes>> encode_dense_all() const;

  // Decodes one non-empty slot blob into this tile. Plane rows the data does not reach keep their
  // values; a trailing part shorter than a row is ignored. Stack records replace the cells'
  // stacks (of two records for one cell the later wins); the map is not cleared first. A blob of
  // more than 512 rows, a record for a cell outside the valid area, or a corrupt frame or list is
  // an error, and the tile is then left as it was.
  [[nodiscard]] Status decode_slot(size_t slot, ByteSpan blob);
  // A tile from up to eleven blobs (position = slot number; empty blobs leave the blank values),
  // with its range computed. The first error ends the call.
  [[nodiscard]] static Result<Tile> decode_planes(uint64_t width, uint64_t depth, std::span<const Bytes> blobs);

  // Local row r (< 512) of the five planes, `width` cells each.
  TileRow row(size_t r) const;
  // The valid area of a 512-stride byte plane, row-major with stride `width`.
  static Bytes dense_bytes_u8(uint64_t width, uint64_t depth, std::span<const uint8_t> plane);

  // The range of the valid heights (the empty range when none is a number).
  MinMax compute_minmax() const;

  friend bool operator==(const Tile&, const Tile&) = default;

 private:
  Tile() = default;
  // Appends the raw form of plane slot 0..4.
  void append_raw_plane(size_t slot, Bytes& out) const;
  // The raw form of plane slot 0..4 of a full-width tile, read in place (little-endian hosts).
  ByteSpan full_width_plane_bytes(size_t slot) const;
};

}  // namespace quarrend::core
