// What a terrain view hands its tools each frame: the response of its widget (hovered, clicked,
// dragged, with which button) and the view's geometry (the 2D map transform or the 3D
// view-projection with its rectangle), so that tool handlers work in either view and tests can
// build both by hand.
//
// Plain records, any thread.
#pragma once

#include <imgui.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "app/kit/view_kit/viewport_helpers.hpp"
#include "render/math.hpp"

namespace quarrend::app {

struct ViewResponse {
  ImVec2 min{}, max{};
  bool hovered = false;
  // The pointer is over the view itself (no frame drawn on it covers it) and no other control holds
  // a press: where a tool's press may start.
  bool contains_pointer = false;
  bool clicked = false;            // primary click
  bool secondary_clicked = false;  // secondary click or long touch
  bool drag_started = false;
  bool dragged = false;            // being dragged with any button
  bool dragged_primary = false;
  bool dragged_secondary = false;
  bool drag_stopped = false;
  ImVec2 drag_delta{};             // pointer movement this frame while dragged
  bool held = false;               // a pointer button went down on the view and is still down
  bool any_down = false;           // a pointer button is down (anywhere)
  bool primary_down = false;
  bool secondary_down = false;
};

// The facts of the widget the toolkit allocated last (interface thread only).
ViewResponse last_item_response();

// Lays out a terrain view over the whole free region of the current window, sensing clicks and
// drags of every button, and answers its facts (interface thread only).
ViewResponse allocate_terrain_view(const char* id);

// The pointer's hover position, when the toolkit knows it.
std::optional<ImVec2> hover_pointer();

// What every terrain view shows where there is no terrain.
constexpr ImU32 kViewBackground = IM_COL32(20, 24, 28, 255);

// Opens a terrain view's drawing on the current window's draw list: clips it to the view (the
// caller pops the clip), paints the view's background and records the pointer's hover position
// in `pointer_pos` (none when the toolkit does not know it), which it also answers.
std::optional<ImVec2> open_view_pass(ImDrawList* list, const ViewResponse& response, ImU32 background,
                                     std::optional<std::array<float, 2>>& pointer_pos);

// A line of text in the middle of a view (a view that has nothing to show yet says why).
void draw_view_hint(ImDrawList* list, ImVec2 min, ImVec2 max, const std::string& text);

// The 3D views' geometry.
struct View3dContext {
  render::math::Mat4 view_proj{};
  ImVec2 min{}, max{};
};

// The geometry a tool handler needs: the 2D view's map transform or a 3D view's projection.
using ViewContext = std::variant<MapTransform, View3dContext>;

// A view's cell-to-screen rule (cell centre), none when the cell does not show.
using CellToScreen = std::function<std::optional<ImVec2>(int64_t x, int64_t z)>;

}  // namespace quarrend::app
