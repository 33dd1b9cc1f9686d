// The selection tool's 3D previews: a cell projected onto the screen at its terrain height + 0.5
// (`sel_cell_to_screen_3d`), and the brush circle laid on the ground (`draw_ground_circle_3d`).
// A point is hidden when it lies behind the eye (clip w at most 1e-6) or far outside the view
// (a normalized coordinate beyond ±2), so a stroke never shoots off to a point at infinity.
//
// UI thread only (draws into an ImGui draw list); the point functions are pure.
#pragma once

#include <imgui.h>

#include <array>
#include <optional>

#include "core/project/terrain_project.hpp"
#include "render/math.hpp"
#include "render/terrain/camera.hpp"

namespace quarrend::app::selection {

inline constexpr int kCircleSegments = 48;  // 49 points, the last closing onto the first

// The screen point of the world point `w` through `view_proj` for a view covering `rect`, or none
// when it is hidden.
std::optional<ImVec2> world_to_screen_3d(const render::math::Mat4& view_proj, const render::ScreenRect& rect,
                                         render::Vec3 w);

// The screen point of map point (x, z) at the terrain height of its cell + 0.5 (the nearest edge
// cell's beyond the map).
std::optional<ImVec2> map_point_to_screen_3d(const core::TerrainProject& project, const render::math::Mat4& view_proj,
                                             const render::ScreenRect& rect, double x, double z);

// The screen point of cell (x, z)'s centre at its terrain height + 0.5 (a cell outside the map
// takes the height of the nearest edge cell).
std::optional<ImVec2> sel_cell_to_screen_3d(const core::TerrainProject& project, const render::math::Mat4& view_proj,
                                            const render::ScreenRect& rect, int64_t x, int64_t z);

// The 49 points of the circle of `radius` cells around the centre of cell (cx, cz): angles
// k × 2π / 48, each at the terrain height of the cell it falls in + 0.5.
std::array<std::optional<ImVec2>, kCircleSegments + 1> ground_circle_points(
    const core::TerrainProject& project, const render::math::Mat4& view_proj, const render::ScreenRect& rect,
    int64_t cx, int64_t cz, float radius);

// The circle drawn: consecutive visible points joined by `thickness`-wide segments of `colour`.
void draw_ground_circle_3d(ImDrawList* painter, const core::TerrainProject& project,
                           const render::math::Mat4& view_proj, const render::ScreenRect& rect, int64_t cx, int64_t cz,
                           float radius, ImU32 colour, float thickness);

}  // namespace quarrend::app::selection
