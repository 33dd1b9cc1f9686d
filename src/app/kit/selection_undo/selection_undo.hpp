// The selection tool's own history: the successive selection masks, one step per finished gesture,
// clear, committed float or history step. A step made by committing a float is tied to the terrain
// change it made (the terrain revision right after it), so stepping it also steps the terrain when
// nothing else changed the terrain in between.
//
// UI thread only. The masks are shared, never copied: a step keeps the version it took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/layers/constraints.hpp"

namespace quarrend::app {

struct SelStep {
  bool tied = false;
  uint64_t terrain_revision = 0;  // meaningful only when tied
  core::brush::SelectionCells mask;  // null: nothing selected
};

struct SelectionUndo {
  static constexpr size_t kLimit = 128;

  std::vector<SelStep> undo, redo;
  // The mask recorded at the last checkpoint (none before the first).
  std::optional<core::brush::SelectionCells> last;

  // Appends the step (dropping the oldest when the list is full) and empties redo.
  void push(SelStep step);
  void reset();
  // Once per frame while no button is held and no shape is drawn: a mask object other than the
  // one recorded last becomes an undo step (identity, not content: every change makes a new
  // object, so each finished gesture gives one step).
  void checkpoint(const core::brush::SelectionCells& current);
};

}  // namespace quarrend::app
