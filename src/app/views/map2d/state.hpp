// The 2D map view's and the minimap's state: the zoom and pan, the scale and visible cells the
// last frame computed, their render targets, the minimap's camera drag, the brush cursor's texture
// and the node preview's picture over the map. The application object holds one.
#pragma once

#include <imgui.h>

#include <array>
#include <optional>

#include "app/kit/view_kit/view2d.hpp"
#include "render/paint_callback.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {

struct Map2dState {
  float zoom = 1.0f;
  std::array<float, 2> pan{};
  // Screen points per cell, and the map cells (x0, z0, x1, z1) the view shows, clamped to the
  // map; both recomputed every frame by the 2D view.
  float scale = 1.0f;
  std::optional<std::array<float, 4>> visible_cells;
  render::ViewTarget target;
  render::ViewTarget minimap_target;
  // The first-person camera's marker is being dragged on the minimap.
  bool minimap_camera_drag = false;
  // The brush cursor's texture and what it was made for.
  struct BrushCursorCache {
    view2d::BrushCursorKey key;
    ImTextureID texture{};
  };
  std::optional<BrushCursorCache> brush_cursor;
  // The live node preview's picture of the whole map, set by the node preview while it runs.
  std::optional<render::UiTexture> node_preview_texture;
};

}  // namespace quarrend::app
