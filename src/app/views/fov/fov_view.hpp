// The first-person view: placement hint, teleport, pointer capture, look, walking and flying (the
// rules live in fov_physics.hpp), the spawn-marker surprise, the frame for renderer view 1, the
// view points bar and the speed and field-of-view sliders.
//
// Interface thread only, inside a window.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>

#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "app/views/fov/state.hpp"
#include "app/kit/view_kit/view_deps.hpp"
#include "render/terrain/camera.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::fov {

// The view over the region; the option clamps run even while an export hides it.
void draw_view(FovState& state, AppContext& ctx, const ViewDeps& deps, AppHost& host, ImVec2 min, ImVec2 max);
// Confines and hides the pointer for looking / lets it go and shows it again.
void capture_pointer(FovState& state, AppHost& host);
void release_pointer(FovState& state, AppHost& host);
// A click on view point `slot`: a set slot moves the camera there, an empty one stores the
// camera; `clear` empties a set slot. Storing and clearing need the project unshared (a job
// reading it makes the click do nothing) and mark it changed. True when the project changed.
bool use_view_point(AppContext& ctx, render::FpsCamera& camera, size_t slot, bool clear);
// What the view asks of its frame (view 1), apart from the layer visibility and selection cells,
// which the view fills in.
struct FrameInputs {
  const Options* options = nullptr;
  uint8_t governor_level = 0;
  bool spawn_marker = false;   // the spawn marker is shown (its option, or the spawn tool)
  bool selection_tint = false;  // the selection is tinted and holds cells
};
// The frame of a view `aspect` wide per unit of height and `pixel_height` pixels high, its far
// plane at `range`.
render::FrameRequest frame_request(const FrameInputs& in, const render::FpsCamera& camera, float aspect,
                                   uint32_t pixel_height, float range);
// The camera back over the map's centre, standing on the ground, looking north-level.
void recenter(render::FpsCamera& camera, const core::TerrainProject& project);

}  // namespace quarrend::app::fov
