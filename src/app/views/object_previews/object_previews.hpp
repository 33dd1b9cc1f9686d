// The application's GPU previews: three stand-alone orbit previews (the object editor and the
// layer library share the first), the block snapshot renderer, the imported-model preview and the
// renderers of the five layer-editor previews, all made on the window's device when it has one.
// Also the block thumbnails the frame loop renders with the snapshot renderer.
//
// UI thread only.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/views/layer_preview/layer_preview.hpp"
#include "app/views/layer_preview/preview_gpu.hpp"
#include "render/billboard_snapshot.hpp"
#include "render/mesh_preview.hpp"
#include "render/object_preview.hpp"
#include "render/render_state.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::object_previews {

// The panes' renderer over one orbit preview on the window's device.
class ObjectPreviewGpu final : public layer_preview::PreviewGpu {
 public:
  explicit ObjectPreviewGpu(render::RenderState state);

  uint32_t max_texture_layers() const override;
  render::PaletteMesh scene_palette(const core::preview::PreviewScene& scene, uint32_t max_layers) override;
  std::vector<render::VoxelInstance> scene_instances(const core::preview::PreviewScene& scene,
                                                     const render::PaletteMesh& palette) override;
  bool holds_palette(uint64_t signature) const override;
  void set_palette(const render::PaletteMesh& palette, uint64_t signature) override;
  std::optional<ImTextureID> render(const layer_preview::OrbitView& view,
                                    std::span<const render::VoxelInstance> instances, uint32_t width,
                                    uint32_t height) override;
  void ensure_textures(const core::Schematic& schematic) override;
  layer_preview::SchematicDraw schematic_instances(const core::Schematic& schematic, bool textured) override;
  std::optional<layer_preview::VoxelHit> pick_voxel(const core::Schematic& schematic, std::array<float, 2> ndc,
                                                    const layer_preview::OrbitView& view) override;

  render::ObjectPreview& preview() { return preview_; }

 private:
  render::RenderState state_;
  render::ObjectPreview preview_;
};

struct Previews {
  std::array<std::shared_ptr<ObjectPreviewGpu>, 3> objects;
  std::optional<render::SnapshotRenderer> snapshot;
  std::optional<render::MeshPreview> mesh;
};

// Makes the previews on the state's device, in order: object, object, snapshot, mesh, object,
// then one renderer per layer-editor slot (camera at yaw π/4, pitch 0.5).
Previews make(const render::RenderState& state, layer_preview::LayerPreviewSlots& slots);

// Trims the three stand-alone previews' instance buffers (the governor raised its level).
void trim(Previews& previews, const render::RenderState& state);

// The side of a block thumbnail as the widgets show it.
inline constexpr uint32_t kBlockThumbSide = 64;

// The thumbnail of one block: its snapshot resized to 64 × 64 (Lanczos-3) and loaded as the
// texture "block_thumb:<id>". None without a snapshot renderer, for a block the sources lack, or
// when the image cannot be read back or loaded.
std::optional<render::UiTexture> block_thumbnail(Previews& previews, const render::RenderState& state,
                                                 render::UiTextureStore* textures, const std::string& id);

}  // namespace quarrend::app::object_previews
