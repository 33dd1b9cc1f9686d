// The river and curve tools' block of the tool options: the curve's active layer, the default
// width and depth, the point selection's summary, Select all / Unselect, the selected points'
// width and depth rows, the riverbed profile window toggle, and Apply / Clear path. And applying
// the active path tool with the tools' layer and constraints.
//
// UI thread only.
#pragma once

#include "app/kit/shell/app_context.hpp"

namespace quarrend::app {
struct ToolsState;
}  // namespace quarrend::app

namespace quarrend::app::tools {

// Applies the active path tool (the Apply key and the block's button); nothing while a world
// export runs.
void apply_path_tool(ToolsState& tools, AppContext& ctx, bool export_running);

// The block, drawn while the river or curve tool is the current tool.
void draw_path_options(ToolsState& tools, AppContext& ctx, bool export_running);

}  // namespace quarrend::app::tools
