// The 3D orbit view as the dock draws it: the camera turned by drags and the wheel, the cell under
// the pointer picked on the terrain, the pointer routed to the active tool, the terrain rendered
// by the renderer's view 0 into the view's target, and the tools' 3D overlays over it. The
// arithmetic lives in view3d.hpp.
//
// Interface thread only, inside a window.
#pragma once

#include "app/kit/shell/app_context.hpp"
#include "app/views/orbit3d/state.hpp"
#include "app/kit/view_kit/painter.hpp"
#include "app/kit/view_kit/view_deps.hpp"
#include "render/math.hpp"
#include "render/terrain/camera.hpp"

namespace quarrend::app::orbit3d {

// The tab's content in the current window.
void draw_view(Orbit3dState& state, AppContext& ctx, const ViewDeps& deps);
// The ruler's measurements over the terrain, the hovered one with its handles and distances.
void draw_ruler(const AppContext& ctx, const ViewDeps& deps, Painter& painter, const render::math::Mat4& vp, ImVec2 min,
                ImVec2 max);
// The camera back to its framing of the project: looking at the map's centre at water level.
void recenter(render::Camera3D& camera, const core::TerrainProject& project);

}  // namespace quarrend::app::orbit3d
