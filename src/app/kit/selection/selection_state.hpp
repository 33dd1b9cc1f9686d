// The selection tool's state on the application: the selected cells, the cached bounds, the shape
// being drawn and the tool's own history. The mask is shared and never changed in place, so a
// node-graph input, a history step or a background job keeps the version it took while the tool
// goes on with a private copy.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/kit/selection_undo/selection_undo.hpp"
#include "core/selection/selection_mask.hpp"
#include "core/layers/constraints.hpp"

namespace quarrend::app {

enum class SelectShape : uint8_t { Rectangle = 0, Circle = 1, Lasso = 2 };

// The shape a stored option value names (the options and the tools keep it as a number); a value
// past the last shape reads as the last, as the shape picker shows it.
constexpr SelectShape select_shape_of(uint64_t stored) {
  return stored >= static_cast<uint64_t>(SelectShape::Lasso) ? SelectShape::Lasso : static_cast<SelectShape>(stored);
}
// The number the options store for a shape.
constexpr uint64_t stored_select_shape(SelectShape shape) { return static_cast<uint64_t>(shape); }

// The bounds as computed at a selection generation (none inside: the selection was empty).
struct SelectionBoundsCache {
  uint64_t generation = 0;
  std::optional<core::SelectionBounds> value;
};

struct SelectionState {
  // Null or empty while nothing is selected.
  core::brush::SelectionCells mask;
  std::optional<SelectionBoundsCache> bounds_cache;
  // The shape being drawn: started, removing (secondary button alone), where the drag began and
  // the cells the lasso visited.
  bool drawing = false;
  bool removing = false;
  std::optional<std::pair<int64_t, int64_t>> drag_start;
  std::vector<std::pair<int64_t, int64_t>> lasso_points;
  SelectionUndo history;

  bool empty() const { return !mask || mask->empty(); }
};

}  // namespace quarrend::app
