// What one undo step stores: the changed cells of one plane or one layer-stack kind, or a whole-map
// layer toggle (`SparsePatch`), a list of those applied in order, whole 512 × 512 tiles as encoded
// slots (`TiledPatch`), the placed-object list before and after (`PlacedPatch`), or a whole-project
// difference packed tile by tile (`PackedPatch`, computed by `UndoDiff::compute`). Each writes its
// before values (undo) or after values (redo) back into a project and counts what it could not
// write, so a partial restore never passes as a complete one.
//
// Sections: shared shapes · sparse patches · tiled patches · placed objects · whole-project
// difference (undo_diff.cpp) · patch.
//
// Concurrency: applying needs the project alone; computing a difference only reads both projects
// (its tiles are compared on the TBB pool).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/bytes.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/edit/edit_changes.hpp"
#include "core/layers/objects.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/layer_inst.hpp"

namespace quarrend::core {

// ---- shared shapes ------------------------------------------------------------------------------

// What a capture, a close or an apply could not do: cells whose tile could not be read or
// written, and tiles that could not be carved, encoded, decoded or written back. Zero on both
// counts means the step is complete.
struct Losses {
  uint64_t cells = 0;
  uint64_t tiles = 0;
  bool any() const { return cells != 0 || tiles != 0; }
  Losses& operator+=(const Losses& o) {
    cells += o.cells;
    tiles += o.tiles;
    return *this;
  }
  friend bool operator==(const Losses&, const Losses&) = default;
};

// One changed cell of a plane: its flat index x + z × width, before and after.
template <class T>
struct CellChange {
  uint32_t cell = 0;
  T before{};
  T after{};

  static constexpr std::string_view kRecordName = "CellChange";
  template <class F>
  static void fields(F&& f) {
    f("cell", &CellChange::cell, rec::required);
    f("before", &CellChange::before, rec::required);
    f("after", &CellChange::after, rec::required);
  }
};

// ---- sparse patches -----------------------------------------------------------------------------

struct StackDiffCell {
  uint32_t cell = 0;
  uint16_t before_len = 0;
  uint16_t after_len = 0;

  static constexpr std::string_view kRecordName = "StackDiffCell";
  template <class F>
  static void fields(F&& f) {
    f("cell", &StackDiffCell::cell, rec::required);
    f("before_len", &StackDiffCell::before_len, rec::required);
    f("after_len", &StackDiffCell::after_len, rec::required);
  }
};

// The changed stacks of one layer kind: per entry of `cells`, its before stack then its after
// stack, back to back in `layers`. Record form: u64 count, 8 bytes per cell entry, u64 count,
// 2 bytes per instance.
struct StackDiff {
  std::vector<StackDiffCell> cells;
  std::vector<LayerInst> layers;

  static constexpr std::string_view kRecordName = "StackDiff";
  template <class F>
  static void fields(F&& f) {
    f("cells", &StackDiff::cells, rec::required);
    f("layers", &StackDiff::layers, rec::required);
  }
};


struct SparsePatch {
  struct Heights {
    std::vector<CellChange<float>> cells;
    CellRect rect;
  };
  struct Surface {
    std::vector<CellChange<uint8_t>> cells;
    CellRect rect;
  };
  struct Biome {
    std::vector<CellChange<uint8_t>> cells;
    CellRect rect;
  };
  struct Water {
    std::vector<CellChange<int16_t>> cells;  // 0x8000: no local water
    CellRect rect;
  };
  struct Fluid {
    std::vector<CellChange<uint8_t>> cells;
    CellRect rect;
  };
  struct Stacks {
    StackDiff diff;
    CellRect rect;
    size_t kind = 0;  // LayerKind value, 0..5
  };
  // A whole-map operation that added (remove false) or removed one layer on every listed cell.
  struct GlobalLayer {
    std::vector<LayerChange> changes;  // whether each cell held the layer, its alpha and position
    CellRect rect;
    size_t kind = 0;
    uint8_t layer = 0;
    bool remove = false;
  };
  std::variant<Heights, Surface, Biome, Water, Fluid, Stacks, GlobalLayer> v;

  // Writes the before (redo false) or after (redo true) values in list order.
  [[nodiscard]] Losses apply(TerrainProject& project, bool redo) const;
  CellRect rect() const;
  // The history's fixed size formula, not a measurement.
  uint64_t bytes() const;
};

// ---- tiled patches ------------------------------------------------------------------------------

// One changed tile as its eleven encoded slots before and after.
struct TileEdit {
  std::vector<Bytes> before;
  std::vector<Bytes> after;
  uint64_t tx = 0;
  uint64_t tz = 0;
};

struct TiledPatch {
  std::vector<TileEdit> tiles;
  CellRect rect;

  // Restores the chosen slots of every tile; a tile that fails to decode or to be written back is
  // counted and the others are still restored.
  [[nodiscard]] Losses apply(TerrainProject& project, bool redo) const;
  uint64_t bytes() const;
};

// ---- placed objects -----------------------------------------------------------------------------

// The project's placed-object list before and after an action. Applying replaces the list; the
// step's result says so, for the caller's placed-objects revision.
struct PlacedPatch {
  std::vector<PlacedObject> before;
  std::vector<PlacedObject> after;

  // The rectangle spanned by the objects of both lists, each clamped to the map; (0, 0, 0, 0)
  // when both are empty.
  CellRect rect(uint64_t width, uint64_t depth) const;
  void apply(TerrainProject& project, bool redo) const;
};

// ---- whole-project difference (undo_diff.cpp) ------------------------------------------------------

struct KindStackDiff {
  uint64_t kind = 0;
  StackDiff diff;

  static constexpr std::string_view kRecordName = "KindStackDiff";
  template <class F>
  static void fields(F&& f) {
    f("kind", &KindStackDiff::kind, rec::required);
    f("diff", &KindStackDiff::diff, rec::required);
  }
};

// The changes of one 512 × 512 tile between two projects. In its record form (the described
// fields in order, fixed width) every cell field is a wrapping 32-bit difference to the previous
// entry of its own list, which keeps the zstd frames small.
struct TileChanges {
  std::vector<CellChange<float>> heights;
  std::vector<CellChange<uint8_t>> surface;
  std::vector<CellChange<uint8_t>> biome;
  std::vector<CellChange<int16_t>> water;
  std::vector<CellChange<uint8_t>> fluid;
  std::vector<KindStackDiff> stacks;  // only kinds with a change, in increasing kind order

  static constexpr std::string_view kRecordName = "TileChanges";
  template <class F>
  static void fields(F&& f) {
    f("heights", &TileChanges::heights, rec::required);
    f("surface", &TileChanges::surface, rec::required);
    f("biome", &TileChanges::biome, rec::required);
    f("water", &TileChanges::water, rec::required);
    f("fluid", &TileChanges::fluid, rec::required);
    f("stacks", &TileChanges::stacks, rec::required);
  }

  bool empty() const;
  // Encodes (true) or decodes (false) the cell fields of every list in place.
  static void delta(TileChanges& changes, bool encode);
  // The cell-list patches of a decoded record, planes first, then one per stack kind; the lists
  // are moved out.
  static std::vector<SparsePatch> into_patches(TileChanges&& changes);
  // Writes the record, its cells delta-encoded, and compresses it as one zstd frame.
  [[nodiscard]] static Result<Bytes> pack(const TileChanges& changes);
  [[nodiscard]] static Result<TileChanges> unpack(ByteSpan frame);
};

// A whole-project difference: one zstd frame per changed tile, in tile index order, and the
// project's `water_level` before and after.
struct PackedPatch {
  std::vector<Bytes> tiles;
  CellRect rect;
  bool water_changed = false;
  int16_t water_before = 0;
  int16_t water_after = 0;

  // Writes every tile's old (redo false) or new values. Decoding runs in batches of 32 on the
  // pool beside the writes of the batch before, so at most two batches are decoded at a time. A
  // tile that fails to decode is counted and the others are still written.
  [[nodiscard]] Losses apply(TerrainProject& project, bool redo) const;
  uint64_t bytes() const;
};

// A packed patch written a share at a time, so that a caller on the interface thread can draw
// frames between the shares of a write over the whole map. Each `step` writes whole tiles, in
// batches on the pool as `PackedPatch::apply` does, and stops once its time budget has passed;
// the tiles, the losses and the water level come out as from one `apply`, whatever the budgets.
//
// The patch must outlive the write and stay unchanged. Between steps the project is half written:
// the caller keeps every other writer away and lets no one take it for a complete map meanwhile.
class PackedWrite {
 public:
  PackedWrite(const PackedPatch& patch, bool redo) : patch_(&patch), redo_(redo) {}

  // Writes at least one tile (when any is left) and stops once `budget` has passed; a batch is
  // sized from the time the tiles before it took, so a step passes its budget by about one tile,
  // and a budget of zero writes one tile a step. True once every tile is written. Needs the
  // project alone while it runs.
  bool step(TerrainProject& project, std::chrono::nanoseconds budget);
  bool done() const { return started_ && !ready_ && next_ >= patch_->tiles.size(); }
  // What could not be written so far; the whole write's once `done`.
  const Losses& losses() const { return lost_; }
  uint64_t tiles_written() const { return written_; }
  uint64_t tiles_total() const { return patch_->tiles.size(); }

 private:
  using Batch = std::vector<std::optional<TileChanges>>;
  Batch decode(size_t count);
  void write(TerrainProject& project, Batch& batch);
  // The tiles of the next batch for what is left of a step's budget, at the pace of the `timed`
  // tiles written in `spent`.
  size_t batch_for(std::chrono::nanoseconds left, std::chrono::nanoseconds spent, uint64_t timed) const;

  const PackedPatch* patch_;
  bool redo_;
  bool started_ = false;
  size_t next_ = 0;             // the first tile not yet decoded
  std::optional<Batch> ready_;  // decoded beside the last write, written first by the next step
  uint64_t written_ = 0;
  std::chrono::nanoseconds spent_{0};  // the steps' time so far, for the batch size
  Losses lost_;
};

// The difference of two projects as one packed step, for callers that change much of the project
// at once and keep the project as it was.
struct UndoDiff {
  CellRect rect;  // the packed patch's rectangle, for the caller's dirty marking
  std::unique_ptr<PackedPatch> patch;
  // Tiles that could not be read in either project: their changes are not in the step.
  Losses lost;

  // None when the sizes differ, or when no cell and not the water level differ. Heights compare
  // by their bits (−0.0 over 0.0 is a change, a NaN left as it was is none). A tile that cannot
  // be read in either project is left out (never compared against blank stand-in values) and
  // counted in `lost`, which `losses` also receives when given.
  static std::optional<UndoDiff> compute(const TerrainProject& before, const TerrainProject& after,
                                         Losses* losses = nullptr);
};

// ---- patch --------------------------------------------------------------------------------------

using Patch = std::variant<std::unique_ptr<TiledPatch>, SparsePatch, std::vector<SparsePatch>,
                           std::unique_ptr<PlacedPatch>, std::unique_ptr<PackedPatch>>;

uint64_t patch_bytes(const Patch& patch);
// The rectangle the patch changes on a map of this size (only placed objects depend on it).
CellRect patch_rect(const Patch& patch, uint64_t width = UINT32_MAX, uint64_t depth = UINT32_MAX);
// What undo or redo changed, and what of the step it could not write back.
struct StepResult {
  CellRect rect;
  Losses losses;
  // The project's placed objects were replaced: the caller raises its placed-objects revision so
  // that views redraw them (the counter is not part of the project yet).
  bool placed_changed = false;
};
// Applies the patch; the rectangle for a placed-object patch spans both lists on this map.
[[nodiscard]] StepResult apply_patch(const Patch& patch, TerrainProject& project, bool redo);
// Steps of more tiles than this are big enough to be written a share per frame (`PackedWrite`);
// smaller ones are written at once, as every other step is.
inline constexpr size_t kShareWriteTiles = 16;
// The packed patch to write a share at a time; null for every other patch and for a packed one
// of at most `kShareWriteTiles` tiles.
const PackedPatch* share_written(const Patch& patch);

}  // namespace quarrend::core

namespace quarrend::core::rec {
// A layer instance in a record: id then alpha, one byte each.
template <>
struct Fixed<LayerInst> {
  template <class S>
  static void encode(S& s, const LayerInst& v) {
    s.u8(v.id);
    s.u8(v.alpha);
  }
  static Result<LayerInst> decode(fixed::Reader& r) {
    QRN_TRY(uint8_t id, r.u8());
    QRN_TRY(uint8_t alpha, r.u8());
    return LayerInst{id, alpha};
  }
};
}  // namespace quarrend::core::rec
