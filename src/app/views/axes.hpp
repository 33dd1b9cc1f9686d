// Orientation aids over the terrain views: the map axes (x red, z blue, dashed, with arrow heads
// and their letters) in the 2D view and along the ground in the 3D views, and the compass rose of
// the 3D views, whose needle turns with the camera so the letters keep naming world directions.
// Everything goes to the view's painter; nothing persists between frames.
//
// Interface thread only (they draw).
#pragma once

#include <imgui.h>

#include <array>
#include <string>
#include <string_view>

#include "app/kit/view_kit/painter.hpp"
#include "render/math.hpp"

namespace quarrend::app {

namespace axes {

inline constexpr ImU32 X_COLOUR = IM_COL32(232, 92, 84, 255);
inline constexpr ImU32 Z_COLOUR = IM_COL32(84, 156, 232, 255);

// A filled arrow head at `tip` pointing along `direction` (callers pass unit vectors); nothing
// when the direction is not finite or shorter than 0.5.
void arrow_tip(Painter& painter, ImU32 colour, ImVec2 tip, ImVec2 direction);

// The 2D view's axes along the top and left edges of the map rectangle (screen points).
void draw_axes_2d(Painter& painter, float min_x, float min_y, float max_x, float max_y);

// One axis of a 3D view from the map corner to (ex, y, ez) in cells, sampled 65 times and drawn
// in dashed runs where it is in front of the camera and within twice the view; the arrow head and
// the label go with the last visible sample.
void draw_straight_axis(Painter& painter, const render::math::Mat4& view_proj, ImVec2 view_min, ImVec2 view_max,
                        float ex, float ez, ImU32 colour, std::string_view label, float y);

}  // namespace axes

namespace viewport3d {

// The compass rose near the view's top right corner for a camera looking along `forward`; nothing
// when it looks straight up or down. `letters` are the texts of "compass.n", "compass.s",
// "compass.e" and "compass.w" in that order.
void draw_compass(Painter& painter, ImVec2 view_min, ImVec2 view_max, const std::array<float, 3>& forward,
                  const std::array<std::string, 4>& letters);

}  // namespace viewport3d
}  // namespace quarrend::app
