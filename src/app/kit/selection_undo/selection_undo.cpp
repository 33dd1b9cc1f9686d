// The selection history's list rules.
#include "app/kit/selection_undo/selection_undo.hpp"

namespace quarrend::app {

void SelectionUndo::push(SelStep step) {
  if (undo.size() >= kLimit) undo.erase(undo.begin());
  undo.push_back(std::move(step));
  redo.clear();
}

void SelectionUndo::reset() {
  undo.clear();
  redo.clear();
  last.reset();
}

void SelectionUndo::checkpoint(const core::brush::SelectionCells& current) {
  if (last && *last != current) push(SelStep{false, 0, *last});
  last = current;
}

}  // namespace quarrend::app
