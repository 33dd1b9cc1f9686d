// The 3D layer preview: scene cache, camera and drawing; the shared camera input; the library key.
#include "app/views/layer_preview/layer_preview.hpp"

#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "app/kit/block_widgets/block_keys.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "io/block_sources/block_sources.hpp"

namespace quarrend::app::layer_preview {
namespace {

using block_widgets::fnv_byte;
using block_widgets::fnv_mix;

uint64_t material_key(const core::Material& m) {
  const block_widgets::MaterialHashes h = block_widgets::material_hashes(m);
  return fnv_mix(fnv_mix(h.blocks, fnv_byte(161)), h.smoothing);
}

uint64_t cover_key(const core::GroundCover& c) {
  const uint64_t k = block_widgets::cover_cache_key(c.blocks, c.distribution, c.offset, c.thickness);
  // NaN placement counts as 0, as the scene builder's clamp reads it.
  const float placement = std::isnan(c.placement) ? 0.0f : std::clamp(c.placement, 0.0f, 1.0f);
  return fnv_mix(fnv_mix(k, fnv_byte(192)), std::bit_cast<uint32_t>(placement));
}

// The view direction of the camera at these angles (from the eye towards the target).
std::array<float, 3> view_dir(float yaw, float pitch) {
  return {-std::cos(pitch) * std::cos(yaw), -std::sin(pitch), -std::cos(pitch) * std::sin(yaw)};
}

std::array<float, 3> cross(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::array<float, 3> normalized(std::array<float, 3> v) {
  const float len = std::max(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1e-6f);
  for (float& c : v) c /= len;
  return v;
}

}  // namespace

// ---- camera input -------------------------------------------------------------------------------

void pan_by(float yaw, float pitch, float distance, std::array<float, 3>& pan, float dx, float dy) {
  const std::array<float, 3> f = view_dir(yaw, pitch);
  const std::array<float, 3> r = normalized(cross(f, {0.0f, 1.0f, 0.0f}));
  const std::array<float, 3> u = cross(r, f);
  for (int i = 0; i < 3; ++i) pan[i] += (u[i] * dy - r[i] * dx) * distance * 0.0016f;
}

void orbit_by(float& yaw, float& pitch, float dx, float dy) {
  yaw += dx * 0.01f;
  pitch = std::clamp(pitch + dy * 0.01f, -kPitchLimit, kPitchLimit);
}

float zoom_scene(float distance, float z, float radius) {
  if (z == 0.0f) return distance;
  // A scene of (nearly) no size would put the upper limit under the lower one.
  const float far = std::max(radius * 50.0f, 0.05f);
  return std::clamp(distance * std::exp(-0.0015f * z), 0.05f, far);
}

float zoom_schematic(float distance, float z, float extent) {
  if (z == 0.0f) return distance;
  return std::clamp(distance * std::exp(-0.002f * z), 1.0f, std::max(8.0f * extent, 1.0f));
}

void drag_camera(const Keymap& keymap, const InputFrame& input, const ViewResponse& response, float& yaw, float& pitch,
                 float distance, std::array<float, 3>& pan) {
  const float dx = response.dragged ? response.drag_delta.x : 0.0f;
  const float dy = response.dragged ? response.drag_delta.y : 0.0f;
  if (keymap.dragged(input, response.dragged, input.mods, Action(InputAction::PreviewPan))) {
    pan_by(yaw, pitch, distance, pan, dx, dy);
  } else if (keymap.dragged(input, response.dragged, input.mods, Action(InputAction::PreviewOrbit))) {
    orbit_by(yaw, pitch, dx, dy);
  }
}

float zoom_amount(const Keymap& keymap, const InputFrame& input, const ViewResponse& response) {
  if (!response.hovered) return 0.0f;
  return keymap.zoom_delta(input, Action(InputAction::PreviewZoomIn), Action(InputAction::PreviewZoomOut));
}

// ---- the 3D layer preview -----------------------------------------------------------------------

void prepare_layer_preview(LayerEditorPreview& preview, const ActiveLayer& identity, uint64_t key,
                           const SceneBuilder& builder) {
  const uint64_t generation = io::block_sources::GENERATION.load();
  if (preview.scene_key != key || preview.sources_generation != generation) {
    const core::preview::PreviewScene scene = builder();
    preview.palette = {};
    preview.instances.clear();
    if (preview.gpu_preview) {
      const uint32_t layers = std::max(preview.gpu_preview->max_texture_layers(), 2u);
      preview.palette = preview.gpu_preview->scene_palette(scene, layers);
      preview.instances = preview.gpu_preview->scene_instances(scene, preview.palette);
    }
    preview.palette_sig = scene.palette_hash;
    preview.center = {scene.center[0], scene.center[1], scene.center[2]};
    preview.radius = scene.extent;
    preview.scene_key = key;
    preview.sources_generation = generation;
  }
  if (preview.camera_for != identity) {
    preview.camera_for = identity;
    preview.distance = 0.0f;
    preview.pan = {};
  }
  if (preview.distance <= 0.0f) preview.distance = preview.radius * 1.6f + 3.0f;
}

void draw_layer_preview_3d(const Keymap& keymap, const InputFrame& input, LayerEditorPreview& preview,
                           const ActiveLayer& identity, uint64_t key, const SceneBuilder& builder) {
  prepare_layer_preview(preview, identity, key, builder);
  PreviewGpu* gpu = preview.gpu_preview.get();
  if (!gpu) return;
  if (!gpu->holds_palette(preview.palette_sig)) gpu->set_palette(preview.palette, preview.palette_sig);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float w = std::max(avail.x, 160.0f);
  const float h = std::max(avail.y, 260.0f);
  OrbitView view;
  for (int i = 0; i < 3; ++i) view.target[i] = preview.center[i] + preview.pan[i];
  view.yaw = preview.yaw;
  view.pitch = preview.pitch;
  view.distance = preview.distance;
  view.aspect = std::max(w / h, 0.05f);
  const float px = ImGui::GetIO().DisplayFramebufferScale.x;
  const std::optional<ImTextureID> texture =
      gpu->render(view, preview.instances, static_cast<uint32_t>(std::lround(w * px)),
                  static_cast<uint32_t>(std::lround(h * ImGui::GetIO().DisplayFramebufferScale.y)));
  viewport_helpers::allocate_view("##layer_preview", ImVec2(w, h),
                                  ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                                      ImGuiButtonFlags_MouseButtonMiddle);
  const ViewResponse response = last_item_response();
  widgets::named_item(false, "layer_preview");
  if (texture) ImGui::GetWindowDrawList()->AddImage(*texture, response.min, response.max);
  drag_camera(keymap, input, response, preview.yaw, preview.pitch, preview.distance, preview.pan);
  preview.distance = zoom_scene(preview.distance, zoom_amount(keymap, input, response), preview.radius);
}

uint64_t layer_preview_key(const core::ExportedLayer& layer) {
  return std::visit(
      [](const auto& kind) -> uint64_t {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, core::Material>) {
          return material_key(kind);
        } else if constexpr (std::is_same_v<K, core::GroundCover>) {
          return cover_key(kind);
        } else if constexpr (std::is_same_v<K, core::ResourceLayer>) {
          return fnv_mix(block_widgets::resource_cache_key(kind.blocks), fnv_byte(78));
        } else if constexpr (std::is_same_v<K, core::FeatureLayer>) {
          return fnv_mix(block_widgets::feature_cache_key(kind), fnv_byte(254));
        } else {
          return 0;
        }
      },
      layer.kind);
}

}  // namespace quarrend::app::layer_preview
