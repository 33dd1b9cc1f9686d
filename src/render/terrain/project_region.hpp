// A rectangle of the project as the top-down colour map shows it, drawn alone: for a part of a map
// too large to draw whole, and for a look at a corner that should not cost the whole map.
//
// Runs on the caller's thread and blocks it, as render_project_map does.
#pragma once

#include <cstdint>

#include "render/terrain/project_map.hpp"

namespace quarrend::render {

// The cells of a rectangle of the map, `width` × `depth` from (x0, z0) and inside the map, the way
// the whole map shows them: pixel (c, r) is cell (x0 + c, z0 + r). Only the rectangle is drawn and
// held; the budget counts its image alone. Fails as the whole map does; an empty rectangle or one
// reaching past the map is refused.
[[nodiscard]] Result<core::image::Rgb8Image> render_project_region(
    const core::TerrainProject& project, const ProjectMapOptions& options, uint64_t x0, uint64_t z0, uint64_t width,
    uint64_t depth, const InstanceFactory& instance = [] { return gpu::Instance::surfaceless(); },
    uint64_t max_bytes = project_map_budget(core::planes::ram_status()));

}  // namespace quarrend::render
