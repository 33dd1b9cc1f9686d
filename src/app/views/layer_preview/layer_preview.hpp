// The 3D layer preview: an orbiting, zoomable view of the small voxel scene that shows what a
// material, ground cover, resource layer or feature layer looks like. Each previewing window keeps
// one `LayerEditorPreview`; the scene is rebuilt only when the caller's preview key changes, the
// camera re-frames only when the layer shown (its identity) changes, and the palette goes to the
// GPU only when its signature changes, so a still preview costs one instanced render per frame.
//
//   layer_preview::draw_layer_preview_3d(ctx.keymap, host.input(), previews.material,
//                                        active::Material{index}, key,
//                                        [&] { return core::preview::material_scene(material); });
//
// Also the camera input both preview kinds share (pan, orbit, zoom) and `layer_preview_key`, the
// key of a library layer. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/keymap/keymap.hpp"
#include "app/views/layer_preview/preview_gpu.hpp"
#include "app/kit/shell/active_layer.hpp"
#include "app/kit/view_kit/view_input.hpp"
#include "core/layers/exported_layer.hpp"
#include "core/preview/preview_scene.hpp"

namespace quarrend::app::layer_preview {

// The cached scene, GPU renderer and camera of one 3D layer preview.
struct LayerEditorPreview {
  std::optional<uint64_t> scene_key;  // the key of the scene cached; none until one is built
  std::vector<render::VoxelInstance> instances;
  render::PaletteMesh palette;
  uint64_t palette_sig = 0;
  // The block sources' generation the palette was built at: an import or a change in the sources
  // window moves it, and the old meshes and cells would otherwise stay on screen.
  uint64_t sources_generation = 0;
  std::array<float, 3> center{};
  float radius = 0.0f;
  // The renderer, given with the record when the window has a GPU device; none draws nothing.
  std::shared_ptr<PreviewGpu> gpu_preview;
  std::optional<ActiveLayer> camera_for;  // the layer the camera was last framed for
  float yaw = 0.7853982f;
  float pitch = 0.5f;
  float distance = 0.0f;  // 0 or less: framed from the radius on the next frame
  std::array<float, 3> pan{};
};

// The application's 3D layer previews, one per previewing window; each slot is filled at start
// when the window has a GPU device (without one the editors draw an empty pane).
struct LayerPreviewSlots {
  std::optional<LayerEditorPreview> material;
  std::optional<LayerEditorPreview> cover;
  std::optional<LayerEditorPreview> resource;
  std::optional<LayerEditorPreview> feature;
  std::optional<LayerEditorPreview> library;
};

// ---- camera input -------------------------------------------------------------------------------

// Pitch stays within ±kPitchLimit radians.
inline constexpr float kPitchLimit = 1.4f;

// Moves the orbit target so that the scene follows a pointer drag of (dx, dy) points.
void pan_by(float yaw, float pitch, float distance, std::array<float, 3>& pan, float dx, float dy);
// Turns the camera by a pointer drag of (dx, dy) points.
void orbit_by(float& yaw, float& pitch, float dx, float dy);
// The 3D layer preview's distance after a zoom of `z`: within [0.05, 50 × radius] (at least 0.05
// above, for scenes too small to have a sensible upper limit).
float zoom_scene(float distance, float z, float radius);
// The orbit preview's distance after a zoom of `z`: within [1, 8 × extent].
float zoom_schematic(float distance, float z, float extent);

// This frame's pan or orbit (pan wins when both bindings match) from the drag of `response`.
void drag_camera(const Keymap& keymap, const InputFrame& input, const ViewResponse& response, float& yaw, float& pitch,
                 float distance, std::array<float, 3>& pan);
// This frame's zoom amount over a hovered response (0 when not hovered).
float zoom_amount(const Keymap& keymap, const InputFrame& input, const ViewResponse& response);

// ---- the 3D layer preview -----------------------------------------------------------------------

using SceneBuilder = std::function<core::preview::PreviewScene()>;

// The steps that need no drawing: the cached scene brought to `key` (the builder runs only on a
// change of key or of the block sources' generation), the camera re-framed for a new identity (angles kept), the distance framed from the
// radius when not yet set.
void prepare_layer_preview(LayerEditorPreview& preview, const ActiveLayer& identity, uint64_t key,
                           const SceneBuilder& builder);

// Prepares the preview, then, with a renderer, draws it over the available area (at least 160 ×
// 260 points) and handles its input.
void draw_layer_preview_3d(const Keymap& keymap, const InputFrame& input, LayerEditorPreview& preview,
                           const ActiveLayer& identity, uint64_t key, const SceneBuilder& builder);

// The preview key of a library layer: FNV-1a chains over the preview-relevant fields of a
// material, ground cover, resource or feature layer; 0 for the kinds without a 3D preview.
uint64_t layer_preview_key(const core::ExportedLayer& layer);

}  // namespace quarrend::app::layer_preview
