// The whole project as a top-down colour map, one RGB pixel per cell, rendered without a window on
// a GPU device of its own: tiles of at most 2,048 × 2,048 cells through the map pass of the
// terrain shader, each streamed in and read back before the next.
//
// Runs on the caller's thread and blocks it; the instance, device and renderers are private to
// the call.
#pragma once

#include <cstdint>
#include <functional>

#include "core/image/image.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/plane_storage.hpp"
#include "core/result.hpp"
#include "render/gpu/gpu.hpp"

namespace quarrend::render {

struct ProjectMapOptions {
  float contour_step = 0.0f;  // blocks between contour lines; 0 draws none
  bool textures = false;      // materials drawn with their block textures
  bool biomes = false;        // colour by biome instead of by material
  bool annotations = true;    // annotation layers shown
};

// Where the device comes from; tests hand in one that fails.
using InstanceFactory = std::function<Result<gpu::Instance>()>;

// The tile side for a device whose largest 2D texture is `max_dimension`: within 1 … 2,048.
uint32_t project_map_tile(uint32_t max_dimension);

// The most bytes the image may take: four fifths of the available memory, unbounded when the
// figures cannot be read.
uint64_t project_map_budget(const std::optional<core::planes::MemFigures>& figures);

// Pixel (c, r) shows cell (c, r), row 0 at z = 0. Fails with "le projet est vide" for an empty
// map, "aucun adaptateur GPU disponible" or "creation du device GPU" around the GPU's error, and
// before allocating when the image itself (width × depth × 3 bytes) is beyond `max_bytes`.
[[nodiscard]] Result<core::image::Rgb8Image> render_project_map(
    const core::TerrainProject& project, const ProjectMapOptions& options,
    const InstanceFactory& instance = [] { return gpu::Instance::surfaceless(); },
    uint64_t max_bytes = project_map_budget(core::planes::ram_status()));

}  // namespace quarrend::render
