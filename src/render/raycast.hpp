// Picking the block under the pointer in a square orbit preview: `raycast::pick_voxel` walks the
// ray of the orbit camera through a schematic's cells and names the first solid one.
//
// Pure function, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/schematic/schematic.hpp"

namespace quarrend::render::raycast {

struct PickedVoxel {
  int32_t x = 0, y = 0, z = 0;
  uint16_t palette_index = 0;
  friend bool operator==(const PickedVoxel&, const PickedVoxel&) = default;
};

// tan 25°: half of the orbit camera's 50° vertical field of view.
inline constexpr float kHalfFovTan = 0.46630767f;

// The first solid cell along the ray through `ndc` (x −1 left to 1 right, y −1 bottom to 1 top)
// of the camera that orbit_mvp builds from the same target, yaw, pitch and distance at aspect 1.
// Nothing for a degenerate camera, a ray that misses the volume, an empty volume or no solid cell
// on the way. A cell past the end of a short block array counts as empty.
std::optional<PickedVoxel> pick_voxel(const core::Schematic& schematic, const std::array<float, 3>& target,
                                      std::array<float, 2> ndc, float yaw, float pitch, float distance);

}  // namespace quarrend::render::raycast
