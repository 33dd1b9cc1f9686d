// The world edit window's state: the dialog record while the window is open. The application
// object holds one; the window's functions (world_edit_window.hpp) take it with the context.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "app/kit/jobs/job.hpp"
#include "app/windows/world_edit/world_edit_model.hpp"

namespace quarrend::app {

// The preview of a paged map, sampled on a worker from a share of the project while the dialog
// already shows its values: reading every tile of a big map takes seconds. Its stop flag is raised
// when the dialog closes or opens afresh.
struct WorldEditSampling {
  Job<WorldEditPreview> job;
  std::shared_ptr<std::atomic<bool>> stop;
};

struct WorldEditState {
  std::optional<WorldEditDialog> dialog;  // the window, open while present
  std::optional<WorldEditSampling> sampling;  // while the open dialog's preview is being sampled
};

}  // namespace quarrend::app
