// The selection tool's state on the application: the selected cells. The mask is shared and never
// changed in place, so a node-graph input, a history step or a background job keeps the version
// it took while the tool goes on with a private copy.
#pragma once

#include "core/layers/constraints.hpp"

namespace quarrend::app {

struct SelectionState {
  // Flat cell indices x + z * width; null or empty while nothing is selected.
  core::brush::SelectionCells mask;

  bool empty() const { return !mask || mask->empty(); }
};

}  // namespace quarrend::app
