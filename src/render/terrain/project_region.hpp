// A rectangle of the project as the top-down colour map shows it, drawn alone: for a part of a map
// too large to draw whole, and for a look at a corner that should not cost the whole map. And the
// whole map drawn in bands of rows, for a picture file too large to hold whole.
//
// Runs on the caller's thread and blocks it, as render_project_map does.
#pragma once

#include <cstdint>
#include <functional>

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

// The most bytes one band's image takes, however much memory is free: a band is a step of a long
// write, and what the map's pages and the encoder need comes beside it.
inline constexpr uint64_t kMapBandBytes = uint64_t{256} << 20;

// The rows of one band of a `width`-cell-wide map drawn in tiles of `tile` cells: the most whole
// tile rows whose image fits min(max_bytes, kMapBandBytes), else the most single rows that do, at
// most `depth`; 0 when not one row fits.
uint64_t project_map_band_rows(uint64_t width, uint64_t depth, uint32_t tile, uint64_t max_bytes);

// Receives the bands of the map in order, top first: the band's first row and its image, as wide
// as the map. Its error ends the drawing and is the drawing's error.
using MapBandSink = std::function<Status(uint64_t z0, const core::image::Rgb8Image& band)>;

// The whole map, pixel for pixel as render_project_map draws it, in bands of
// project_map_band_rows rows on one device, each handed to `sink` before the next is drawn: one
// band's image is held at a time, so the budget counts a band, not the map. Fails as
// render_project_map does but for the whole image's size; refused when not one row fits.
[[nodiscard]] Status render_project_bands(
    const core::TerrainProject& project, const ProjectMapOptions& options, const MapBandSink& sink,
    const InstanceFactory& instance = [] { return gpu::Instance::surfaceless(); },
    uint64_t max_bytes = project_map_budget(core::planes::ram_status()));

}  // namespace quarrend::render
