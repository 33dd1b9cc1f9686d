// The application's previews on the window's device and the block thumbnails.
#include "app/views/object_previews/object_previews.hpp"

#include "app/views/object_previews/block_thumbs.hpp"

#include <algorithm>

#include "core/image/resample.hpp"
#include "render/raycast.hpp"

namespace quarrend::app::object_previews {

ObjectPreviewGpu::ObjectPreviewGpu(render::RenderState state)
    : state_(std::move(state)), preview_(render::ObjectPreview::make(state_.device, state_.queue)) {}

uint32_t ObjectPreviewGpu::max_texture_layers() const { return state_.device.limits().max_texture_array_layers; }

render::PaletteMesh ObjectPreviewGpu::scene_palette(const core::preview::PreviewScene& scene, uint32_t max_layers) {
  return render::object_preview::scene_palette(scene, max_layers);
}

std::vector<render::VoxelInstance> ObjectPreviewGpu::scene_instances(const core::preview::PreviewScene& scene,
                                                                     const render::PaletteMesh& palette) {
  return render::object_preview::scene_instances(scene.voxels, palette.entries);
}

bool ObjectPreviewGpu::holds_palette(uint64_t signature) const { return preview_.holds_palette(signature); }

void ObjectPreviewGpu::set_palette(const render::PaletteMesh& palette, uint64_t signature) {
  preview_.set_palette(state_.device, state_.queue, palette, signature);
}

std::optional<ImTextureID> ObjectPreviewGpu::render(const layer_preview::OrbitView& view,
                                                    std::span<const render::VoxelInstance> instances, uint32_t,
                                                    uint32_t) {
  // The target keeps its fixed size; the pane's shape only sets the camera's aspect.
  const render::math::Mat4 mvp =
      render::object_preview::orbit_mvp(view.target, view.yaw, view.pitch, view.distance, view.aspect);
  const uintptr_t id = preview_.render(state_.device, state_.queue, mvp, instances);
  if (id == 0) return std::nullopt;
  return reinterpret_cast<ImTextureID>(id);
}

void ObjectPreviewGpu::ensure_textures(const core::Schematic& schematic) {
  preview_.ensure_textures(state_.device, state_.queue, schematic);
}

layer_preview::SchematicDraw ObjectPreviewGpu::schematic_instances(const core::Schematic& schematic, bool textured) {
  render::object_preview::ObjectInstances made =
      textured ? render::object_preview::instances_for(schematic, preview_.entries())
               : render::object_preview::instances_neutral(schematic, preview_.entries());
  return {std::move(made.instances), made.center};
}

std::optional<layer_preview::VoxelHit> ObjectPreviewGpu::pick_voxel(const core::Schematic& schematic,
                                                                    std::array<float, 2> ndc,
                                                                    const layer_preview::OrbitView& view) {
  const auto hit = render::raycast::pick_voxel(schematic, view.target, ndc, view.yaw, view.pitch, view.distance);
  if (!hit) return std::nullopt;
  return layer_preview::VoxelHit{{hit->x, hit->y, hit->z}, hit->palette_index};
}

Previews make(const render::RenderState& state, layer_preview::LayerPreviewSlots& slots) {
  Previews p;
  p.objects[0] = std::make_shared<ObjectPreviewGpu>(state);
  p.objects[1] = std::make_shared<ObjectPreviewGpu>(state);
  p.snapshot = render::SnapshotRenderer::make(state.device);
  p.mesh = render::MeshPreview::make(state.device);
  p.objects[2] = std::make_shared<ObjectPreviewGpu>(state);
  for (std::optional<layer_preview::LayerEditorPreview>* slot :
       {&slots.material, &slots.cover, &slots.resource, &slots.feature, &slots.library}) {
    layer_preview::LayerEditorPreview preview;
    preview.gpu_preview = std::make_shared<ObjectPreviewGpu>(state);
    preview.yaw = 0.7853982f;
    preview.pitch = 0.5f;
    *slot = std::move(preview);
  }
  return p;
}

void trim(Previews& previews, const render::RenderState& state) {
  for (const auto& preview : previews.objects) {
    if (preview) preview->preview().trim(state.device);
  }
}

std::optional<render::UiTexture> block_thumbnail(Previews& previews, const render::RenderState& state,
                                                 render::UiTextureStore* textures, const std::string& id) {
  if (!previews.snapshot || !textures) return std::nullopt;
  const std::optional<render::BillboardSnapshotJob> job = render::billboard::block_snapshot_job(id);
  if (!job) return std::nullopt;
  render::gpu::Queue queue = state.queue;
  Result<render::Thumbnail> shot = previews.snapshot->render_thumbnail(state.device, queue, *job);
  if (!shot) return std::nullopt;
  // The resize reads width × height pixels: a shorter read-back is no picture.
  if (shot->width == 0 || shot->height == 0 ||
      shot->rgba.size() / 4 / shot->width < shot->height) {
    return std::nullopt;
  }
  const core::image::Rgba8Image full{shot->width, shot->height, std::move(shot->rgba)};
  const core::image::Rgba8Image small = core::image::resize_lanczos3(full, kBlockThumbSide, kBlockThumbSide);
  Result<render::UiTexture> tex = textures->set(block_thumb_name(id), kBlockThumbSide, kBlockThumbSide, small.pixels,
                                                render::TextureFilter::Linear);
  if (!tex) return std::nullopt;
  return *tex;
}

}  // namespace quarrend::app::object_previews
