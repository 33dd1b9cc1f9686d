// The orbit preview of a schematic (a square view the user turns, pans and zooms) and the trunk
// cycle that shows a tree schematic's random trunk heights one after another, a new one each
// second. The preview keeps no state of its own: the caller owns the camera and sets its distance
// to 0 to re-frame. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/keymap/keymap.hpp"
#include "app/views/layer_preview/preview_gpu.hpp"
#include "app/kit/shell/app_host.hpp"
#include "app/kit/view_kit/view_input.hpp"
#include "core/layers/objects.hpp"
#include "core/schematic/schematic.hpp"

namespace quarrend::app::preview_widget {

// The caller's camera of an orbit preview.
struct OrbitCamera {
  float& yaw;
  float& pitch;
  float& distance;  // 0 or less: framed from the schematic's size on the next frame
  std::array<float, 3>& pan;
};

// What a drawn orbit preview gives back: its response and the orbit target of this frame, so the
// caller picks voxels with the same camera.
struct OrbitFrame {
  ViewResponse response;
  std::array<float, 3> target{};
};

// The largest side of the schematic, at least 1.
float schematic_extent(const core::Schematic& schematic);

// Frames the camera when its distance is not set: 1.5 × extent + 2, pan zero.
void frame_orbit(OrbitCamera camera, const core::Schematic& schematic);

// Frames the camera when needed, then draws the schematic in a size × size square and handles
// its input. None (and nothing drawn) without a renderer.
std::optional<OrbitFrame> draw_orbit_preview(const Keymap& keymap, const InputFrame& input,
                                             layer_preview::PreviewGpu* gpu, const core::Schematic& schematic,
                                             float size, OrbitCamera camera, bool textured);

// A tree schematic with its trunk extended as the preview shows it now, and by how many blocks.
struct TrunkVariant {
  core::Schematic schematic;
  uint8_t extra = 0;
};

// The variant of `entry` for the time `seconds`: extra = whole seconds mod (max_extra + 1). None
// unless the schematic is loaded, its trunk variation is on with max_extra ≥ 1 and a trunk is
// found.
std::optional<TrunkVariant> trunk_variant(const core::SchematicEntry& entry, double seconds);

// trunk_variant at the host's clock, asking for a repaint at the next whole second when a variant
// is shown, so the view changes without other input.
std::optional<TrunkVariant> trunk_cycle(AppHost& host, const core::SchematicEntry& entry);

}  // namespace quarrend::app::preview_widget
