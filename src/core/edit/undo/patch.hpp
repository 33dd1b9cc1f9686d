// What one undo step stores: the changed cells of one plane or one layer-stack kind (`SparsePatch`),
// whole 512 × 512 tiles as encoded slots (`TiledPatch`), or a whole-project height difference
// (`UndoDiff`). Each writes its before values (undo) or after values (redo) back into a project
// and counts what it could not write, so a partial restore never passes as a complete one.
//
// Sections: shared shapes · sparse patches · tiled patches · whole-project difference · patch.
//
// Concurrency: applying needs the project alone; computing a difference only reads both projects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/bytes.hpp"
#include "core/layers/layer_inst.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core {

// ---- shared shapes ------------------------------------------------------------------------------

// An inclusive cell rectangle.
struct CellRect {
  uint64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// The smallest rectangle holding both.
CellRect unite(const CellRect& a, const CellRect& b);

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
};

// ---- sparse patches -----------------------------------------------------------------------------

struct StackDiffCell {
  uint32_t cell = 0;
  uint16_t before_len = 0;
  uint16_t after_len = 0;
};

// The changed stacks of one layer kind: per entry of `cells`, its before stack then its after
// stack, back to back in `layers`.
struct StackDiff {
  std::vector<StackDiffCell> cells;
  std::vector<LayerInst> layers;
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
  struct Stacks {
    StackDiff diff;
    CellRect rect;
    size_t kind = 0;  // LayerKind value, 0..5
  };
  std::variant<Heights, Surface, Biome, Stacks> v;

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

// ---- whole-project difference -------------------------------------------------------------------

// The heights a whole-project change replaced, over the rectangle of the changed cells.
struct UndoDiff {
  CellRect rect;
  std::vector<float> before;  // row-major over rect
  std::vector<float> after;

  // The difference of two projects of equal size; none when the sizes differ or no height
  // changed. Heights compare by their bits, so −0.0 over 0.0 is a change and a NaN left in place
  // is none.
  static std::optional<UndoDiff> compute(const TerrainProject& before, const TerrainProject& after);
  [[nodiscard]] Losses apply(TerrainProject& project, bool redo) const;
  uint64_t bytes() const { return (before.size() + after.size()) * sizeof(float); }
};

// ---- patch --------------------------------------------------------------------------------------

using Patch = std::variant<std::unique_ptr<TiledPatch>, SparsePatch, std::unique_ptr<UndoDiff>>;

uint64_t patch_bytes(const Patch& patch);
CellRect patch_rect(const Patch& patch);
[[nodiscard]] Losses apply_patch(const Patch& patch, TerrainProject& project, bool redo);

}  // namespace quarrend::core
