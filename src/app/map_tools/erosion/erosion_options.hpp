// The erosion tool's options block: the four erosion settings the brush and the whole-map job
// share, and the buttons that start and cancel the whole-map job (erosion_job.hpp).
//
//   erosion::draw_erosion_options(ctx, tools);  // inside the tool options, for the erosion tool
//
// UI thread only, inside an ImGui window.
#pragma once

#include "app/kit/shell/app_context.hpp"

namespace quarrend::app {
struct ConstraintsState;
}  // namespace quarrend::app

namespace quarrend::app::erosion {

// The block's clicks of one frame.
struct ErosionClicks {
  bool apply = false;   // "Apply to whole map"
  bool cancel = false;  // "Cancel", shown while a job runs
};

// Cancel raises the running job's cancel flag (the job then ends by itself); Apply starts a job
// when none runs, no node-graph bake runs and the map has cells; otherwise a click does nothing.
void answer_erosion_clicks(AppContext& ctx, ConstraintsState& tools, ErosionClicks clicks);

// The description, the four sliders (0 to 1, kept in range; a change marks the options for
// saving), and the row of buttons: Apply, disabled while a job runs, then Cancel while one does.
void draw_erosion_options(AppContext& ctx, ConstraintsState& tools);

}  // namespace quarrend::app::erosion
