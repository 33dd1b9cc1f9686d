// What a water edit or a whole-map paint changed, cell by cell, with the values it replaced: the
// records the undo history turns into one step. Cells of tiles that could not be loaded are never
// listed (their values were blank stand-ins, not terrain); the operations count them instead.
// Also the cell rectangle edits and undo captures share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace quarrend::core {

// An inclusive cell rectangle: what an edit touched and what an undo step captures.
struct CellRect {
  uint64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// The smallest rectangle holding both.
inline CellRect unite(const CellRect& a, const CellRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.z0, b.z0), std::max(a.x1, b.x1), std::max(a.z1, b.z1)};
}

// One cell a water edit changed, in the order the cells were changed.
struct WaterEdit {
  uint32_t cell = 0;
  int16_t old_water = 0;
  int16_t new_water = 0;
  uint8_t old_fluid = 0;
  uint8_t new_fluid = 0;
  friend bool operator==(const WaterEdit&, const WaterEdit&) = default;
};

// A water edit's cells with their inclusive bounding rectangle.
struct WaterJournal {
  uint64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  std::vector<WaterEdit> cells;
  friend bool operator==(const WaterJournal&, const WaterJournal&) = default;
};

// A water edit's outcome: no journal means nothing was done; `faulted_cells` counts cells the
// edit met in tiles that could not be loaded (left alone and unlisted), so the caller can say so.
struct WaterResult {
  std::optional<WaterJournal> journal;
  uint64_t faulted_cells = 0;
};

// A surface material or biome change of one cell.
struct ByteChange {
  uint32_t cell = 0;
  uint8_t old_value = 0;
  uint8_t new_value = 0;
  friend bool operator==(const ByteChange&, const ByteChange&) = default;
};

// A stack layer's previous state on one cell: whether the cell carried it, its alpha then and
// where in the stack it stood, so that undoing a removal puts it back in its place (the order of
// a stack is the order its layers are painted in).
struct LayerChange {
  uint32_t cell = 0;
  bool had_layer = false;
  uint8_t old_alpha = 0;
  uint16_t old_position = 0;  // of the first instance when the cell held several
  friend bool operator==(const LayerChange&, const LayerChange&) = default;
};

// A whole-map change list, ascending by cell, and the cells skipped because their tile could not
// be loaded.
template <class Change>
struct ChangeList {
  std::vector<Change> changes;
  uint64_t faulted_cells = 0;
};

}  // namespace quarrend::core
