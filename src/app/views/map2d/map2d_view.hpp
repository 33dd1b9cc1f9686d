// The 2D map view and the minimap as the dock draws them: the map rendered by the terrain renderer
// into the view's target and shown as an image, the overlays over it, and the pointer turned into
// zoom, pan, hovered cell, ruler edits and brush strokes. The arithmetic lives in view2d.hpp.
//
// Interface thread only, inside a window.
#pragma once

#include "app/kit/shell/app_context.hpp"
#include "app/views/map2d/state.hpp"
#include "app/kit/view_kit/painter.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "app/kit/view_kit/view_deps.hpp"
#include "app/kit/view_kit/view_input.hpp"

namespace quarrend::app::map2d {

// The 2D view's tab content in the current window: the map, its overlays and its pointer input.
void draw_view(Map2dState& state, AppContext& ctx, const ViewDeps& deps);
// The minimap's tab content: the whole map, the 2D view's frame and the first-person marker.
void draw_minimap(Map2dState& state, AppContext& ctx, const ViewDeps& deps);
// The overlays under the tools': the map's border, grid, axes, node preview, image overlays and
// spawn marker.
void draw_map_overlays(Map2dState& state, const AppContext& ctx, const ViewDeps& deps, Painter& painter,
                       const view2d::Geometry& g);
// The tools' overlays: brush cursor, ruler, symmetry, paths, previews and the tool's icon.
void draw_tool_overlays(Map2dState& state, AppContext& ctx, const ViewDeps& deps, Painter& painter,
                        const ViewResponse& response, const view2d::Geometry& g);
// Back to the origin at zoom 1.
void recenter(Map2dState& state);

}  // namespace quarrend::app::map2d
