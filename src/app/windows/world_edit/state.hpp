// The world edit window's state: the dialog record while the window is open. The application
// object holds one; the window's functions (world_edit_window.hpp) take it with the context.
#pragma once

#include <optional>

#include "app/windows/world_edit/preview.hpp"
#include "app/windows/world_edit/world_edit_model.hpp"

namespace quarrend::app {

struct WorldEditState {
  std::optional<WorldEditDialog> dialog;  // the window, open while present
  // A paged map's preview while it is read; let go when the dialog closes or opens afresh.
  std::optional<PreviewRead> sampling;
};

}  // namespace quarrend::app
