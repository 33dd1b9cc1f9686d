// The 2D map view's and the minimap's arithmetic, apart from drawing: where the map sits in the
// widget for a zoom and pan, the matrix and level of detail the renderer gets, the wheel zoom around
// the pointer, the hovered cell, the brush-stroke timing, the popup click guard and the minimap's
// steering of the 2D view. State in, new state and actions out, so tests drive them frame by frame.
//
// Pure functions, any thread.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/kit/view_kit/view_kind.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "core/edit/brushes/brush.hpp"
#include "render/math.hpp"

namespace quarrend::app::view2d {

inline constexpr float MIN_ZOOM = 1.0f;
inline constexpr float MAX_ZOOM = 1024.0f;
// Seconds of held frame time per held dab, and the longest frame interval one frame counts.
inline constexpr double HELD_DAB_INTERVAL = 0.1;

using Cell = std::pair<int64_t, int64_t>;

struct Geometry {
  float scale = 1.0f;          // points per cell
  ImVec2 centred{};            // the map's corner at zero pan
  ImVec2 origin{};             // the map's corner on screen
  ImVec2 map_max{};            // its opposite corner
  std::array<float, 4> visible{};  // the cells shown: x0, z0, x1, z1, clamped to the map

  MapTransform transform() const { return MapTransform{origin.x, origin.y, scale}; }
};

// The map of `width` × `depth` cells in the widget rectangle at `zoom` and `pan`.
Geometry geometry(ImVec2 min, ImVec2 max, uint64_t width, uint64_t depth, float zoom, std::array<float, 2> pan);

// Cell coordinates (x, height, z, 1) to the clip space of the widget rectangle; heights do not count.
render::math::Mat4 map_matrix(const Geometry& g, ImVec2 min, ImVec2 max);

// The pyramid level for `scale` points per cell: floor(log2(1 / scale)) clamped to 0..10.
float lod_2d(float scale);

// One wheel step of `delta` (zoom_delta units; 0 does nothing): the new zoom and pan. At zoom 1 the
// pan first returns to zero; the point under `pointer` stays in place when it is known.
struct ZoomResult {
  float zoom = 1.0f;
  std::array<float, 2> pan{};
};
ZoomResult wheel_zoom(ImVec2 min, ImVec2 max, uint64_t width, uint64_t depth, float zoom, std::array<float, 2> pan,
                      float delta, std::optional<ImVec2> pointer);

// The cell under `pointer`, counting cells up to one map size outside the map; none further out.
std::optional<Cell> hovered_cell(const Geometry& g, uint64_t width, uint64_t depth, ImVec2 pointer);

// ---- brush stroke timing --------------------------------------------------------------------

// The brush stroke the views share: whether one runs, the view that owns it (none: begun where no
// view could take it), the seconds towards the next held dab and the frames with no button down.
struct StrokeState {
  bool active = false;
  std::optional<ViewKind> view;
  double timer = 0.0;
  uint8_t release_frames = 0;
};

struct StrokeInput {
  bool primary = false;          // the main action's binding is held (loosely)
  bool secondary = false;        // the secondary action's
  bool pressed_on_view = false;  // a pointer button is held down on the view
  bool dragged = false;          // the view is being dragged
  bool any_down = false;         // any pointer button is down
  std::optional<Cell> hovered;
  double dt = 1.0 / 60.0;        // the toolkit's stable frame interval
};

struct Dab {
  Cell cell;
  bool secondary = false;
  bool operator==(const Dab&) const = default;
};

struct StrokeActions {
  std::vector<Dab> dabs;
  bool finish_before = false;  // end the stroke before the dabs: a new press follows its release
  bool finish = false;         // end the stroke (one undo step)
  bool repaint_soon = false;
};

// One frame of the stroke timing for the view `view`.
StrokeActions stroke_frame(StrokeState& state, const StrokeInput& input, ViewKind view);

// ---- popup click guard ------------------------------------------------------------------------

// A click on the view while the eyedropper's list or the copy popup is open: the guard (set by
// the click that opened the list) is spent, or, without it, both popups close and the view stops
// for the frame. True when the view must stop.
bool popup_click_closes(bool popup_open, bool clicked, bool& guard);

// ---- minimap ------------------------------------------------------------------------------------

// The minimap's points per cell: the map fits the available size and 1024 points.
float minimap_scale(uint64_t width, uint64_t depth, ImVec2 available);

// The minimap's matrix: the map fills its rectangle exactly.
render::math::Mat4 minimap_matrix(uint64_t width, uint64_t depth);

// The cell at a minimap point, clamped to the map.
std::array<float, 2> minimap_cell(ImVec2 min, float scale, uint64_t width, uint64_t depth, ImVec2 pointer);

// The 2D view's pan after a click at minimap cell `c`: that cell comes to the centre of the
// visible cells the 2D view published.
std::array<float, 2> centre_on(std::array<float, 2> pan, float view2d_scale, const std::array<float, 4>& visible,
                               std::array<float, 2> c);

// A wheel step over the minimap at cell `c`: the 2D view's new zoom and pan, keeping that cell in
// place in the 2D view.
ZoomResult minimap_zoom(float zoom, std::array<float, 2> pan, float view2d_scale, uint64_t width, uint64_t depth,
                        float delta, std::array<float, 2> c);

// ---- 2D brush cursor --------------------------------------------------------------------------

inline constexpr uint32_t kBrushCursorSide = 128;

// What the cached cursor texture was made for: the brush's group and index and the rotation in
// whole degrees.
struct BrushCursorKey {
  size_t group = 0;
  size_t brush = 0;
  int32_t degrees = 0;
  bool operator==(const BrushCursorKey&) const = default;
};

// The 128 × 128 RGBA cursor of `brush` turned by `theta` radians: the mask spread over the square
// its rotation reaches (`Brush::reach_factor`), in `colour` at half the weight's alpha.
std::vector<uint8_t> brush_cursor_pixels(const core::brush::Brush& brush, float theta, ImU32 colour);

}  // namespace quarrend::app::view2d
