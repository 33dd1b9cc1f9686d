// The before-state of a running edit: cells of one plane kept in 64 × 64 blocks with a bitmap of
// captured cells, 16 × 16 layer-stack blocks copied on first touch, or whole tiles as encoded
// slots. Every cell, block or tile is captured once, at its first touch, so it keeps the value
// it had before the edit changed it.
//
// A cell whose tile cannot be read is never captured as the blank stand-in: it is marked lost
// and left out of the step, and the close reports how many there were.
//
// Concurrency: single threaded (the interface thread owns the history); the project is only
// read. Tile snapshots are carved and encoded on the TBB pool.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/edit/brush_scratch.hpp"
#include "core/edit/undo/patch.hpp"
#include "core/project/batched_access.hpp"

namespace quarrend::core {

// What a sparse capture keeps.
struct SparseTarget {
  enum class What : uint8_t { Heights, Surface, Biome, Stacks };
  What what = What::Heights;
  size_t kind = 0;  // LayerKind value when `what` is Stacks

  static SparseTarget heights() { return {What::Heights, 0}; }
  static SparseTarget surface() { return {What::Surface, 0}; }
  static SparseTarget biome() { return {What::Biome, 0}; }
  static SparseTarget stacks(LayerKind k) { return {What::Stacks, index_of(k)}; }
  friend bool operator==(const SparseTarget&, const SparseTarget&) = default;
};

template <class T>
struct CapBlock {
  static constexpr uint32_t kSide = 64;
  std::array<T, kSide * kSide> values{};
  std::array<uint64_t, kSide> mask{};  // bit x of word z: the value is stored
  std::array<uint64_t, kSide> lost{};  // bit x of word z: its tile could not be read
};

// Captured values of one plane.
template <class P>
struct PlaneCapture {
  using Value = typename PlaneTraits<P::plane>::Value;
  std::unordered_map<uint32_t, std::unique_ptr<CapBlock<Value>>> blocks;

  // Captures cell xz(i) for i = 0 … n − 1 in order.
  template <class XZ>
  void capture(const TerrainProject& project, size_t n, XZ&& xz);
  // Captures the cells (x0 + i, z) with a positive weights[i], in increasing x, as `capture`
  // would capture them listed.
  void capture_row(const TerrainProject& project, uint64_t z, uint64_t x0, std::span<const float> weights);
  // The captured cells whose value changed, in ascending block order and within a block row by
  // row. Cells that could not be read now or then are counted in `lost` and left out.
  std::vector<CellChange<Value>> changes(const TerrainProject& project, Losses& lost) const;
};

struct SparsePending {
  std::optional<CellRect> rect;
  SparseTarget target;
  PlaneCapture<plane_batch::Heights> heights;
  PlaneCapture<plane_batch::Surface> surface;
  PlaneCapture<plane_batch::Biome> biome;
  std::map<size_t, BlockSnapshot> stacks;  // by stack-grid block index

  void capture_rect(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1);
  void capture_scratch(const TerrainProject& project, std::span<const CellWeight> scratch);
  void capture_row(const TerrainProject& project, uint64_t z, uint64_t x0, std::span<const float> weights);
  // The step the capture closes into; none when nothing changed.
  std::optional<SparsePatch> close(const TerrainProject& project, Losses& lost) const;

 private:
  template <class XZ>
  void capture_cells(const TerrainProject& project, size_t n, XZ&& xz);
};

struct TilesPending {
  std::optional<CellRect> rect;
  // Slots by (tx, tz); an empty list when the tile could not be carved or encoded.
  std::map<std::pair<uint64_t, uint64_t>, std::vector<Bytes>> tiles;

  void capture_rect(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1);
  std::optional<TiledPatch> close(const TerrainProject& project, Losses& lost) const;
};

struct Pending {
  std::variant<TilesPending, std::unique_ptr<SparsePending>> v;
};

// The eleven encoded slots of tile (tx, tz) as the project holds it now.
[[nodiscard]] Result<std::vector<Bytes>> encode_tile(const TerrainProject& project, uint64_t tx, uint64_t tz);

}  // namespace quarrend::core
