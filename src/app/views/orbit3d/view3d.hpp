// The 3D orbit view's arithmetic, apart from drawing: the camera's pan, orbit and zoom, the
// throttle that keeps held dabs from re-picking the terrain, the 3D brush-stroke timing, and the
// frame request the view hands the terrain renderer. State in, new state and actions out, so tests
// drive them frame by frame.
//
// Pure functions, any thread.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>

#include "app/kit/settings/options.hpp"
#include "app/map_tools/tools/tool.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "render/terrain/camera.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::view3d {

inline constexpr float MIN_PITCH = 0.05f;
inline constexpr float MAX_PITCH = 1.5f;
inline constexpr float MIN_DISTANCE = 8.0f;
inline constexpr float ORBIT_RATE = 0.008f;   // radians per point of drag
inline constexpr float PAN_RATE = 0.0015f;    // target movement per point, per block of distance
inline constexpr float ZOOM_RATE = 0.002f;    // e-folds of distance per zoom unit
inline constexpr float PICK_MOVE = 0.5f;      // points the pointer must move before a held stroke re-picks

// The farthest the camera may stand: six times the map's larger side.
float max_distance(uint64_t width, uint64_t depth);

// A drag of `delta` points moves the target in the ground plane, scaled by the distance; the
// target's height stays.
void pan(render::Camera3D& camera, ImVec2 delta);
// A drag of `delta` points turns the camera; the pitch stays in [MIN_PITCH, MAX_PITCH].
void orbit(render::Camera3D& camera, ImVec2 delta);

// This frame's zoom amount: the bindings' delta plus the pinch factor's share (`pinch` 1: none).
float zoom_amount(float binding_delta, float pinch);
// Zooms by `z` units (0 does nothing): the distance shrinks by e^(−ZOOM_RATE·z) and stays in
// [MIN_DISTANCE, max_distance].
void zoom(render::Camera3D& camera, float z, uint64_t width, uint64_t depth);

// ---- pick throttle ------------------------------------------------------------------------------

// What this frame does about the hovered cell.
enum class PickAction : uint8_t {
  Keep,   // an owned stroke while the pointer stands still: the hovered cell stays
  Pick,   // pick under the pointer
  Clear,  // the pointer is not over the view: no hovered cell
};

// One frame of the throttle; `last` is the pointer at the last pick and is updated.
PickAction pick_step(std::optional<ImVec2>& last, bool hovered, std::optional<ImVec2> pointer, bool stroke_owned);

// ---- brush stroke timing --------------------------------------------------------------------------

// One frame of the 3D stroke timing over the shared stroke fields. Differs from the 2D view's: the
// owner is ViewKind::ThreeD, taken only when the press lands on a cell; held and release follow the brush
// bindings (`primary`, `secondary`), and the stroke ends on the first frame without them. A stroke
// this view started off the terrain belongs to no view and ends the same way, without a finish
// (it made no dab).
view2d::StrokeActions stroke_frame(view2d::StrokeState& state, const view2d::StrokeInput& input);

// ---- frame request --------------------------------------------------------------------------------

// The patch walk's split factor for `quality`: 2.5, 5, 15 or 60, × 0.7 from governor level 4.
float lod_factor(core::LodQuality quality, uint8_t governor_level);
// The billboard and cover distances' scale: 0.6 from governor level 3, else 1.
float far_scale(uint8_t governor_level);

// What the orbit view asks of its frame (view 0), apart from the layer visibility and selection
// cells, which the application fills in.
struct FrameInputs {
  const Options* options = nullptr;
  uint8_t governor_level = 0;
  Tool tool = Tool::None;
  bool selection_has_cells = false;
};
render::FrameRequest frame_request(const FrameInputs& in, const render::Camera3D& camera,
                                   const render::math::Mat4& view_proj);

// The selection's area text beside the pointer is tool_overlays::area_label; the place-schematic
// handle's two ends (base and top) for an object of `schematic_height` blocks (0: none loaded).
struct HandleEnds {
  render::Vec3 base{};
  render::Vec3 top{};
};
HandleEnds place_handle(int32_t x, int32_t z, int32_t ground, int32_t y_offset, uint32_t schematic_height);

}  // namespace quarrend::app::view3d
