// The project's 3D picture as a PNG file in memory: `thumbnail::encode_png` turns the RGBA rows a
// terrain view reads back into 8-bit RGB PNG bytes (the saved thumbnail and the agents' 3D
// previews have no use for alpha), and `thumbnail::camera` is the orbit camera a save frames the
// map with. The rendering itself is `QuarrendApp::render_3d_png`, which needs the GPU.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "core/bytes.hpp"
#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "render/terrain/camera.hpp"

namespace quarrend::app::thumbnail {

// The side of the thumbnail a save stores, in pixels (square).
inline constexpr uint32_t kSaveSide = 512;

// Keeps the first three bytes of every complete group of four in `rgba`, then encodes the first
// width × height pixels. A buffer too short for them fails with "unexpected offscreen buffer
// size"; the surplus of a longer one is ignored. Encoder errors come back as they are.
[[nodiscard]] Result<Bytes> encode_png(ByteSpan rgba, uint32_t width, uint32_t height);

// The save's camera on `project`: yaw π/4, pitch 0.6, 1.4 × the larger side away, aimed at the
// middle of the map at its water level.
render::Camera3D camera(const core::TerrainProject& project);

}  // namespace quarrend::app::thumbnail
