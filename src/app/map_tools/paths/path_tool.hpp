// The path tools at the application's level: the views' pointer entry (with the projector of the
// 2D or 3D view), applying a path to the terrain as one undo step that consumes the path, bringing
// it back when that step is undone, the tools' own edit history, and taking a project's paths on
// adoption or handing the live paths to a save.
//
// A river is carved on a copy-compared project (one whole-project difference as the step); a curve
// paints the active layer on the cells `curve_cells` lists through a sparse capture. Applying is
// refused while a job shares the project: the path stays and the status says why.
//
// UI thread only.
#pragma once

#include <functional>
#include <optional>

#include "app/kit/shell/active_layer.hpp"
#include "app/map_tools/paths/editing.hpp"
#include "app/map_tools/paths/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/view_kit/view_input.hpp"
#include "core/layers/constraints.hpp"

namespace quarrend::render {
struct TerrainRenderer;
}

namespace quarrend::app::paths {

inline PathToolState& active(PathsState& s, bool curve) { return curve ? s.curve : s.river; }
inline const PathToolState& active(const PathsState& s, bool curve) { return curve ? s.curve : s.river; }

// The projector of a view: 2D (ox + x·zoom, oy + (z + lift)·zoom); 3D the point at the cell's
// terrain height + 0.5 − lift through the view-projection, none behind the eye or far off screen.
Projector projector_for(const ViewContext& view, std::shared_ptr<const core::TerrainProject> project);

// One frame of the view's pointer for the active path tool.
void view_input(PathsState& s, bool curve, const AppContext& ctx, const ViewResponse& response, const ViewContext& view,
                std::optional<std::array<float, 2>> pointer_cell);

// What applying reaches beyond the paths and the context.
struct ApplyDeps {
  render::TerrainRenderer* renderer = nullptr;
  ActiveLayer layer = active::NoLayer{};
  // The tool constraints resolved (with their Near masks refreshed) for the curve.
  std::function<core::brush::ConstraintSet()> constraints;
  bool export_running = false;
};

// Applies the active path tool: carves the river or paints the curve as one terrain undo step
// and consumes the path. Nothing without a branch of two resolved points or during an export.
void apply_path_tool(PathsState& s, bool curve, AppContext& ctx, const ApplyDeps& deps);
// Empties the tool and keeps its branches with the undo id (dropped without one).
void consume_path(PathsState& s, bool curve, std::optional<uint64_t> undo_id);
// After a terrain undo (redo) of the step `undo_id`: its applied path comes back (goes again).
void sync_applied_path(PathsState& s, std::optional<uint64_t> undo_id, bool redo);
// One path undo (redo) step of the active tool; false when its list is empty.
bool history_step(PathsState& s, bool curve, AppContext& ctx, bool redo);
// Both tools record a finished edit; true when either did.
bool commit_both(PathsState& s, bool pointer_down);
// The installed project's paths into both tools, histories emptied.
void adopt_project_paths(PathsState& s, const core::TerrainProject& project);
// The tools' live paths as the project stores them.
core::PathSet live_set(const PathToolState& tool);

}  // namespace quarrend::app::paths
