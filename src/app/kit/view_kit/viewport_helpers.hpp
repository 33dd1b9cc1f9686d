// Rules the terrain views share: how a map view turns screen points into cells and back, and where
// the sun stands for a time of day. The 2D, 3D and first-person views, the minimap, the view bar,
// the hovered-cell read-out and the project thumbnail all go through these, so they agree.
//
// Pure functions, any thread, except the drawing ones (interface thread).
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/kit/view_kit/painter.hpp"
#include "app/kit/view_kit/map_transform.hpp"
#include "core/edit/brushes/brush.hpp"
#include "core/project/terrain_project.hpp"
#include "render/math.hpp"

namespace quarrend::app {

namespace viewport_helpers {

// The unit direction towards the sun (x, y up, z) for `sun_time` in ticks (24,000 a day; 6000 is
// noon with the sun at the zenith, 18000 midnight with it straight down) and `sun_azimuth` in
// degrees. The day is eased so that the sun spends longer above the horizon than below it.
std::array<float, 3> sun_direction(double sun_time, double sun_azimuth);

// Allocates a view's whole rectangle from the cursor as one invisible button and leaves the
// cursor on the rectangle's lower edge rather than one item spacing below it: the panels pinned
// over a view put the cursor back where they found it, and a cursor past the region would grow
// the tab's content and give it a scrollbar. Interface thread.
void allocate_view(const char* id, ImVec2 size, ImGuiButtonFlags flags);

// The screen point of world point (x, y, z) in the view rectangle under `view_proj`
// (column-major): none when |w| < 1e-6 or a normalised coordinate lies beyond ±2 (points up to one
// view size outside still count). The sign of w is not tested.
std::optional<ImVec2> project_to_screen(const render::math::Mat4& view_proj, ImVec2 view_min, ImVec2 view_max, float x,
                                        float y, float z);

// The terrain height of cell (x, z) clamped into the map, rounded to a whole block (halves away
// from zero) and saturated to 16 bits, + 0.5: the level the 3D overlays lie on. 0.5 for an empty map.
float ground_level(const core::TerrainProject& project, int64_t x, int64_t z);

// The rotated mask's edge around its centre, one point for each of `directions` evenly spaced
// directions (the first along +x, turning towards +z): the farthest point in that direction where
// the mask turned by `theta` radians still has weight, in map axes and units of the brush radius.
// A disc gives a circle of radius 1, a filled square a square of half side 1; an empty mask, the
// centre.
std::vector<std::array<float, 2>> brush_outline(const core::brush::Brush& brush, float theta, int directions);

// The 3D brush cursor at cell (x, z): the rotated mask as translucent ground quads (at most 49 × 49
// blocks whatever the radius), the radius circle following the terrain, and the centre dot.
void draw_brush_cursor(Painter& painter, ImVec2 view_min, ImVec2 view_max, const render::math::Mat4& view_proj,
                       int64_t x, int64_t z, uint64_t radius, float rotation_deg, const core::brush::Brush& brush,
                       const core::TerrainProject& project, ImU32 colour);

}  // namespace viewport_helpers
}  // namespace quarrend::app
