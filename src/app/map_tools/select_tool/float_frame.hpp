// The frame and the height gizmo of floating content (and the frame of the idle selection) in
// either view: where they land on the screen, how a pointer drag on one of their parts changes
// the float's transform, and how they are painted.
//
// In the 3D view every point of the frame sits at the terrain height of its cell + 0.5; when one
// of them does not show (behind the eye or far off the view) there is no frame at all, and the
// float then ignores the pointer, so a drag never works from a point that is not on the screen.
//
// UI thread only; apart from the painting the functions are pure.
#pragma once

#include <imgui.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/map_tools/select_tool/float_content.hpp"
#include "app/kit/view_kit/painter.hpp"
#include "app/kit/view_kit/view_input.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::app::selection {

inline constexpr ImU32 kFrameColour = IM_COL32(255, 200, 50, 255);
inline constexpr ImU32 kGizmoColour = IM_COL32(140, 255, 170, 255);

// The screen point of map point (x, z), none when it does not show.
using MapPointToScreen = std::function<std::optional<ImVec2>(float x, float z)>;

// The view's rule: the 2D view's map transform, or a 3D view's projection at the terrain height
// of the point's cell (clamped into the map) + 0.5.
MapPointToScreen map_point_to_screen(const core::TerrainProject& project, const ViewContext& view);

// The frame of a w × d content at the transform; none when any of its points does not show.
std::optional<FloatFrame> frame_for(size_t w, size_t d, const core::PasteTransform& t, const MapPointToScreen& to_screen);

// The green gizmo at the float's centre: its base sets the lift, its knob (only for relief of
// more than half a block) the height scale.
struct HeightGizmo {
  bool has_knob = false;
  ImVec2 knob{}, base{};
  ImVec2 direction{0.0f, -1.0f};  // screen direction of one block up, unit length
  float pixels_per_block = 1.0f;
  float scaled_span = 0.0f;  // relief span × height scale when the span exceeds 0.5, else 0
};

// None unless the float writes heights it carries and its relief is known, or when the gizmo's
// points do not show.
std::optional<HeightGizmo> height_gizmo(const FloatState& f, const core::TerrainProject& project, const ViewContext& view);

// One frame of pointer facts for a float.
struct FloatPointer {
  bool drag_started = false, dragged = false, drag_stopped = false;
  bool primary_down = false, shift = false;
  std::optional<ImVec2> pointer;                   // screen position
  std::optional<std::array<float, 2>> map_point;  // the map point under the pointer
};

// Starts a drag on the part under the pointer (gizmo base, gizmo knob, rotate knob, a handle, the
// content, first match), follows it from the transform it started with and ends it. True when
// the transform changed.
bool float_pointer(FloatState& f, const FloatPointer& in, const FloatFrame& frame, const std::optional<HeightGizmo>& gizmo);

// The outline, the knob on its stem and the eight handles.
void paint_frame(Painter& painter, const FloatFrame& frame);
// The gizmo (line, arrowhead and height label when it has a knob; the base with the lift) and the
// scale and turn beside the knob. `height_short` is the height label's word.
void paint_float_marks(Painter& painter, const FloatFrame& frame, const FloatState& f,
                       const std::optional<HeightGizmo>& gizmo, const std::string& height_short);

}  // namespace quarrend::app::selection
