// Pictures and numbers the node editor shows for an evaluation: the grey thumbnail of a float
// field, the tinted overlay of the sinks for the 2D map, the statistics line of a field, and the
// noise pictures of noise nodes with their cache key. Pure functions: the live-preview worker
// calls the first ones, the noise strips of node bodies (body/preview_strips.hpp) the noise picture.
//
// Pictures are RGBA with premultiplied alpha (what the interface's texture upload expects);
// pixels[4 * (x + y * width) + c].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "core/image/image.hpp"
#include "core/node_eval/graph_eval.hpp"

namespace quarrend::app::nodes_panel {

// A grey picture of a w × h field, at most 96 pixels on its longer side (nearest sample), the
// range stretched to black … white; a constant field is all white, or all black when it is 0. A
// field whose length is not w × h, or an empty grid, gives one black pixel.
core::image::Rgba8Image build_field_preview_image(const std::vector<float>& values, uint32_t w, uint32_t h);

// The sinks' masks tinted in their colours over a w × h grid, at most 384 pixels on its longer
// side, alpha at most 150 and scaled by the sink's strength; later sinks cover earlier ones. A
// sink whose mask is not w × h is skipped. None without sinks.
std::optional<core::image::Rgba8Image> build_overlay_image(const std::vector<core::EvalSink>& sinks, uint32_t w,
                                                           uint32_t h);

// Minimum and maximum ignoring NaN, and the mean of all values summed in double precision (a NaN
// makes it NaN). None for an empty field.
std::optional<FieldStats> field_stats(const std::vector<float>& values);
// The same for a preview raster: none for a picture.
std::optional<FieldStats> field_stats(const core::PreviewField& field);

// An RGB picture as an opaque RGBA one.
core::image::Rgba8Image opaque_rgba(const core::image::Rgb8Image& rgb);
// A preview raster's thumbnail: a field through build_field_preview_image on the w × h grid, a
// picture opaque at its own size.
core::image::Rgba8Image preview_thumbnail(const core::PreviewField& field, uint32_t w, uint32_t h);

// A statistic as the node shows it: two decimals below 10 in magnitude, one from there on.
std::string format_stat(float x);

// What a noise picture depends on; none for kinds without one. Equal parameters, equal keys.
std::optional<uint64_t> noise_cache_key(const core::NodeKind& kind);
// The 64 × 64 picture of a NoiseField (its noise in grey) or a NoiseZone (its bands); one black
// pixel for any other kind.
core::image::Rgba8Image noise_preview_image(const core::NodeKind& kind);

}  // namespace quarrend::app::nodes_panel
