// The schematic orbit preview and the trunk cycle.
#include "app/views/layer_preview/orbit_preview.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/views/layer_preview/layer_preview.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/numeric.hpp"

namespace quarrend::app::preview_widget {

float schematic_extent(const core::Schematic& schematic) {
  const uint16_t side = std::max({schematic.size[0], schematic.size[1], schematic.size[2], uint16_t{1}});
  return static_cast<float>(side);
}

void frame_orbit(OrbitCamera camera, const core::Schematic& schematic) {
  if (camera.distance > 0.0f) return;
  camera.distance = 1.5f * schematic_extent(schematic) + 2.0f;
  camera.pan = {};
}

std::optional<OrbitFrame> draw_orbit_preview(const Keymap& keymap, const InputFrame& input,
                                             layer_preview::PreviewGpu* gpu, const core::Schematic& schematic,
                                             float size, OrbitCamera camera, bool textured) {
  frame_orbit(camera, schematic);
  if (!gpu) return std::nullopt;
  gpu->ensure_textures(schematic);
  const layer_preview::SchematicDraw draw = gpu->schematic_instances(schematic, textured);
  OrbitFrame frame;
  for (int i = 0; i < 3; ++i) frame.target[i] = draw.center[i] + camera.pan[i];
  const layer_preview::OrbitView view{frame.target, camera.yaw, camera.pitch, camera.distance, 1.0f};
  const float side = std::max(size, 1.0f);
  const uint32_t pixels = static_cast<uint32_t>(std::lround(side * ImGui::GetIO().DisplayFramebufferScale.x));
  const std::optional<ImTextureID> texture = gpu->render(view, draw.instances, pixels, pixels);
  viewport_helpers::allocate_view("##orbit_preview", ImVec2(side, side),
                                  ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                                      ImGuiButtonFlags_MouseButtonMiddle);
  frame.response = last_item_response();
  widgets::named_item(false, "orbit_preview");
  if (texture) ImGui::GetWindowDrawList()->AddImage(*texture, frame.response.min, frame.response.max);
  layer_preview::drag_camera(keymap, input, frame.response, camera.yaw, camera.pitch, camera.distance, camera.pan);
  camera.distance = layer_preview::zoom_schematic(
      camera.distance, layer_preview::zoom_amount(keymap, input, frame.response), schematic_extent(schematic));
  return frame;
}

std::optional<TrunkVariant> trunk_variant(const core::SchematicEntry& entry, double seconds) {
  if (!entry.schematic || !entry.trunk_variation.enabled || entry.trunk_variation.max_extra < 1) return std::nullopt;
  if (!entry.schematic->trunk_base()) return std::nullopt;
  const uint64_t whole = core::saturating_cast<uint64_t>(seconds);
  const auto extra = static_cast<uint8_t>(whole % (uint64_t{entry.trunk_variation.max_extra} + 1));
  return TrunkVariant{entry.schematic->with_trunk_extension(extra), extra};
}

std::optional<TrunkVariant> trunk_cycle(AppHost& host, const core::SchematicEntry& entry) {
  const double t = std::chrono::duration<double>(host.clock().now().time_since_epoch()).count();
  std::optional<TrunkVariant> variant = trunk_variant(entry, t);
  if (variant) {
    const double wait = std::floor(t) - t + 1.0;
    host.request_repaint_after(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(wait)));
  }
  return variant;
}

}  // namespace quarrend::app::preview_widget
