// The ruler: measurements between pairs of map cells, the pointer rules that make and move them
// (the 2D view feeds its input in frame by frame), which one is highlighted, and the painters of
// their handles, ticks, distance panel and preview. The 3D view draws the same measurements through
// `cell_to_screen_3d`.
//
// Interface thread only.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/view_kit/painter.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "core/project/terrain_project.hpp"
#include "render/math.hpp"

namespace quarrend::app {

using Cell = std::pair<int64_t, int64_t>;

struct RulerMeasurement {
  std::optional<Cell> a;
  std::optional<Cell> b;
  bool complete() const { return a && b; }
};

enum class RulerEnd : uint8_t { A, B };

// The end a drag moves; for a fresh measurement it is the second end, not yet set.
struct RulerDrag {
  size_t index = 0;
  RulerEnd end = RulerEnd::A;
};

struct RulerState {
  std::vector<RulerMeasurement> measurements;  // in creation order
  std::optional<size_t> selected;
  RulerEnd selected_end = RulerEnd::A;
  std::optional<RulerDrag> drag;
  bool pressing = false;  // a primary-button gesture is in progress
};

// One frame of the ruler's input in a terrain view.
struct RulerInput {
  bool primary_down = false;
  bool contains_pointer = false;  // the view's rectangle holds the pointer
  bool hovered = false;
  bool dragged_primary = false;    // the view is dragged with the primary button
  bool secondary_clicked = false;  // a secondary click or a long touch
  std::optional<ImVec2> pointer;
  std::optional<Cell> hovered_cell;
  MapTransform map;
  // Where an end shows in a 3D view (none: off screen); unset in the 2D view, which uses `map`.
  std::function<std::optional<ImVec2>(const Cell&)> screen_of;
};

namespace ruler {

inline constexpr ImU32 AMBER = IM_COL32(255, 200, 50, 255);
// The pick distance around a measurement's end, in points.
inline constexpr float PICK_RADIUS = 14.0f;

// The ruler tool's pointer rules for one frame.
void handle_input(RulerState& state, const RulerInput& input);

// At least one measurement has both ends (the clear button's condition).
bool has_complete(const RulerState& state);
// Every measurement goes, the one being drawn included, and nothing stays selected.
void clear(RulerState& state);
// The Delete binding: the measurement of the selected end goes and nothing stays selected. False
// when no end was selected.
bool delete_selected(RulerState& state);

// The complete measurement whose segment passes nearest to `cell` (ties keep the earlier one).
std::optional<size_t> highlighted(const RulerState& state, const Cell& cell);

// The screen position of a cell's centre in the 2D view.
ImVec2 cell_to_screen(const MapTransform& map, const Cell& cell);

// The centre of cell (x, z) at its ground level in a 3D view, or none: outside the map, |w| < 1e-6,
// or beyond ±2 in normalised coordinates.
std::optional<ImVec2> cell_to_screen_3d(const render::math::Mat4& view_proj, ImVec2 view_min, ImVec2 view_max,
                                        const core::TerrainProject& project, int64_t x, int64_t z);

// An end's handle: a disc with a white rim, larger with a halo when selected.
void draw_handle(Painter& painter, ImU32 colour, bool selected, ImVec2 position);
// A ring where a handle would go.
void draw_handle_ghost(Painter& painter, ImU32 colour, ImVec2 position);
// A dashed preview line at half the colour's alpha; nothing for points under 1 point apart.
void draw_dashed_line(Painter& painter, ImU32 colour, ImVec2 from, ImVec2 to);
// Distance ticks across the 2D segment between the cells' centres.
void draw_ticks(Painter& painter, const Cell& a, const Cell& b, ImU32 colour, const MapTransform& map);
// The tick step for a measurement `length` cells long.
int64_t tick_step(double length);
// The three lines of the distance panel, in order.
std::array<std::string, 3> distance_lines(double horizontal, double vertical, double distance_3d);
// The 118 × 53 panel centred on `position`.
void draw_distance_panel(Painter& painter, ImVec2 position, double horizontal, double vertical, double distance_3d);

// Every measurement of the 2D view: the highlighted one (with the ruler tool and a hovered cell)
// with handles, ticks and panel, the others faint; with the ruler tool and nothing measured, a
// ring at the hovered cell.
void draw_measurements_2d(Painter& painter, const RulerState& state, const MapTransform& map,
                          const core::TerrainProject& project, bool ruler_tool, const std::optional<Cell>& hovered);

}  // namespace ruler
}  // namespace quarrend::app
