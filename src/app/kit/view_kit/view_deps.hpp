// What the terrain views use besides the context and their own state: the frame's host, the
// renderer with its paint queue and the window's device, the interface's textures, the tools'
// state, the cameras and the facts the views share in a frame (the hovered cell and view, the
// pointer). The application object hands one to each view it draws.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/shell/app_host.hpp"
#include "app/kit/view_kit/view_kind.hpp"
#include "render/paint_callback.hpp"
#include "render/render_state.hpp"
#include "render/terrain/camera.hpp"
#include "render/terrain/layer_visibility.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {

struct ToolsState;

struct ViewDeps {
  AppHost* host = nullptr;  // the frame's host; none when a view is drawn outside the frame pass
  render::TerrainRenderer& renderer;
  render::PaintQueue& paint_queue;
  const std::optional<render::RenderState>& render_state;
  render::UiTextureStore* ui_textures = nullptr;  // none before the first frame
  ToolsState& tools;
  render::Camera3D& orbit_camera;
  render::FpsCamera& fp_camera;
  // What the views draw of the layers, built fresh for the frame.
  render::LayerVisibility visibility;
  uint8_t governor_level = 0;
  bool export_running = false;
  bool live_preview = false;  // the node preview's picture shows over the 2D map
  bool fov_placed = false;    // the first-person camera has been placed
  bool preparing = false;     // the start's terrain is still being made: the views say so and wait
  std::optional<std::pair<int64_t, int64_t>>& hovered_cell;
  std::optional<ViewKind>& hovered_view;  // the terrain view under the pointer in this frame
  // The pointer in screen points (none: outside the window), as the last view pass saw it.
  std::optional<std::array<float, 2>>& pointer_pos;
  // Where a view drawn without the frame pass keeps the input it read from the toolkit.
  InputFrame& fallback_input;
};

// This frame's input for the views' key bindings: the host's, or, for a view drawn without the
// frame pass, this frame read from the toolkit.
InputFrame& view_input(const ViewDeps& deps);

}  // namespace quarrend::app
