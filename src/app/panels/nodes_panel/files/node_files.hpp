// The file side of three node kinds, without drawing: the thumbnail of an ImageInput picture, the
// picture state its body shows, and the export of an ExportHeightmap node's field to a 16-bit
// grey PNG. The body rows call these and draw what they return.
// UI thread (the export evaluates the graph on the caller's thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/shell/app_context.hpp"
#include "core/image/image.hpp"
#include "core/result.hpp"

namespace quarrend::app::nodes_panel {

// The thumbnail size of a w × h picture: at most 128 pixels on its longer side, never enlarged,
// each side at least 1.
std::pair<uint32_t, uint32_t> image_thumb_size(uint32_t w, uint32_t h);
// The picture reduced to that size by area averaging.
core::image::Rgb8Image image_thumbnail(const core::image::Rgb8Image& image);

// What an ImageInput body shows: the file's last name (the whole path when it has none), and
// whether the node-image cache knows the file as unreadable. An empty path: empty name, not
// missing.
struct ImageState {
  std::string name;
  bool missing = false;
  uint64_t fingerprint = 0;  // 0: not loaded yet
  core::SharedRgbImage image;
};
ImageState image_state(const std::string& path, const NodeImageCache& cache);

// The field as 16-bit grey samples with its range (NaN ignored; +inf, −inf when all are NaN).
// Normalized with a real range: (v − lo) / (hi − lo) × 65535; otherwise v clamped to 0 … 1 ×
// 65535; rounded half away from zero, NaN giving 0.
struct HeightmapSamples {
  std::vector<uint16_t> samples;
  float lo = 0.0f, hi = 0.0f;
};
HeightmapSamples heightmap_samples(const std::vector<float>& field, bool normalize);

// Writes the samples as a w × h grey16 PNG, replacing the file atomically; any extension other
// than "png" (case ignored) fails, and a path without one gets ".png". Returns the written path.
[[nodiscard]] Result<std::filesystem::path> write_heightmap_png(std::filesystem::path path, uint32_t w, uint32_t h,
                                                                const std::vector<uint16_t>& samples);

// The whole export of an ExportHeightmap node into `path` (the save dialog's answer): the inputs
// synchronised, a memory check (the bake's estimate plus 4 bytes a cell), the field evaluated at
// full resolution, its range stored in `ranges` before the write, and the status line set to
// "Heightmap exported", "Nothing to apply" or "Export failed : …".
void export_heightmap_node(AppContext& ctx, std::map<uint32_t, std::pair<float, float>>& ranges, uint32_t node,
                           const std::filesystem::path& path);

}  // namespace quarrend::app::nodes_panel
