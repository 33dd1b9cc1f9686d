// The placement tool: hand-placed schematics on the map. A press on free ground creates an object
// of the chosen schematic under the pointer, a press on an object picks it and drags it over the
// ground, a press on the selected object's height handle (3D view) raises or lowers it; keys turn,
// delete and release it. Every finished drag, turn or deletion is one undo step holding the whole
// list before and after.
//
// Nothing changes while a job shares the project: creation, turning and deletion are refused with
// the busy text, and drags move nothing.
//
// Sections: geometry · objects · the pointer · the keys.
// Interface thread only; `dist_point_segment` and `column` are pure.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "app/kit/shell/app_context.hpp"
#include "app/map_tools/place_object/place_state.hpp"
#include "render/math.hpp"

namespace quarrend::app::place_object {

// ---- geometry ---------------------------------------------------------------------------------

inline constexpr float kPickRadius = 14.0f;        // pixels, in both views
inline constexpr float kBlocksPerPixel = 0.125f;   // a height drag: 8 pixels per block
inline constexpr int32_t kHandleAbove = 2;         // the height handle's blocks above the column

// The distance from p to the segment a–b (to a alone when the segment is shorter than 0.001).
float dist_point_segment(float px, float pz, float ax, float az, float bx, float bz);

// The object's column: from ground + y_offset up by its schematic's height (1 without a loaded
// schematic).
struct Column {
  int64_t y0 = 0, y1 = 0;
};
Column column(const core::PlacedObject& o, const core::TerrainProject& project);

// ---- objects ----------------------------------------------------------------------------------

// Appends an object of the chosen schematic at (x, z) and selects it. False, with a status line,
// when no schematic is chosen (or the chosen one is not in the project) or a job holds the project.
bool create_placed_object(PlaceState& state, AppContext& ctx, int32_t x, int32_t z);

// Begins a ground drag of the selected object.
void start_ground_drag(PlaceState& state, const AppContext& ctx, float pointer_y);

// Ends a drag in progress as a release does: the project's change counter, one undo step when the
// list changed, unsaved changes; and the status line says so when the object now reaches beyond
// the world's height range.
void end_place_drag(PlaceState& state, AppContext& ctx);

// The block layers of an object that lie beyond the world's height range (min_height to
// max_height, both kept) and are cut when the world is written: its lowest and highest block
// heights as the world places them, and how many layers lie above and below the range; none when
// it fits (or its schematic is not loaded).
struct CutLayers {
  int64_t bottom = 0, top = 0;
  int64_t above = 0, below = 0;
};
std::optional<CutLayers> cut_layers(const core::PlacedObject& o, const core::TerrainProject& project);
// Puts on the status line which heights of the object the world cannot hold, when it has any.
void say_if_cut(AppContext& ctx, const core::PlacedObject& o);

// ---- the pointer ------------------------------------------------------------------------------

// One frame of a view's pointer for the tool.
struct PlacePointer {
  bool pressed = false;           // the primary button went down on this view this frame
  bool primary_down = false;
  bool secondary_clicked = false;  // a secondary click (or long touch) on the view
  bool hovered = false;
  std::optional<ImVec2> pointer;  // the hover position
  std::optional<std::pair<int64_t, int64_t>> hovered_cell;
};

// The 2D view: screen = (cell + 0.5) × zoom + origin at a cell's centre.
void input_2d(PlaceState& state, AppContext& ctx, const PlacePointer& in, float origin_x, float origin_y, float zoom);
// The 3D view under `view_proj` in the rectangle min–max.
void input_3d(PlaceState& state, AppContext& ctx, const PlacePointer& in, const render::math::Mat4& view_proj,
              ImVec2 view_min, ImVec2 view_max);
// Follows the drag while the primary button is down and ends it once it is up; both views call it
// at the end of their input every frame.
void update_place_drag(PlaceState& state, AppContext& ctx, const PlacePointer& in);

// ---- the keys ---------------------------------------------------------------------------------

// Apply: ends a drag as a release does, then clears the selection.
void apply_key(PlaceState& state, AppContext& ctx);
// Delete and Rotate 90° of the selected object, one undo step each; an out-of-range selection is
// cleared (Delete) or ignored (Rotate).
void delete_key(PlaceState& state, AppContext& ctx);
void rotate_key(PlaceState& state, AppContext& ctx);

}  // namespace quarrend::app::place_object
