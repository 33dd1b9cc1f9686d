// The world edit dialog's record and the job it starts: new size (scaled, or cropped and extended
// around an offset), height bounds, height offset, name, seed and water level, applied to a copy
// of the project on a worker thread (`apply_world_edit`) that the dialog host adopts.
//
// The dialog record and the pure steps (opening values, "Center", the new-range line, the
// request) are here so that they can be tested without a window; the window itself is drawn by
// world_edit_window.cpp.
//
// Concurrency: `apply_world_edit` runs on the worker and only reads the shared source project;
// everything else is UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/windows/world_edit/preview.hpp"
#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "io/project_file/progress.hpp"

namespace quarrend::app {

// What the world edit dialog edits and its worker receives: the new size (scaled, or cropped and
// extended around the offset), the height bounds and offset, the empty area's ground, the name,
// seed and water level. The name and water level are set on the worker's copy before the bounds,
// so they also arrive when a save or another job shared the project and the dialog could not
// change it in place.
struct WorldEditSettings {
  std::string name;
  uint64_t width = 0;
  uint64_t depth = 0;
  uint64_t seed = 0;
  int64_t offset_x = 0;
  int64_t offset_z = 0;
  int16_t height_offset = 0;
  int16_t min_height = 0;
  int16_t max_height = 0;
  int16_t water_level = 0;
  int16_t void_floor = 0;
  bool crop = false;

  bool valid() const { return max_height > min_height; }
};

// The dialog: its settings, and the preview pane's picture, frame drag and split.
struct WorldEditDialog {
  WorldEditSettings settings;
  WorldEditPreview preview;
  std::optional<files::FrameDrag> drag;
  float split = 0.5f;

  // The dialog as it opens on the project: its values, the preview sampled.
  static WorldEditDialog open(const core::TerrainProject& project);
  // The dialog's values alone, the preview left to be sampled elsewhere.
  static WorldEditDialog values(const core::TerrainProject& project);
  bool valid() const { return settings.valid(); }
};

// "Center": offsets that centre the new frame on the old map in steps of 16 cells,
// trunc((old − new) / 32) × 16 on each axis.
std::pair<int64_t, int64_t> center_offsets(uint64_t old_width, uint64_t old_depth, uint64_t width, uint64_t depth);
// Whether the frame reaches outside the old map (the empty-area ground row is shown then).
bool frame_leaves_map(const WorldEditSettings& s, uint64_t old_width, uint64_t old_depth);
// The "New height range" line's two values: the terrain's range shifted by the offset and
// clamped into the new bounds; none while the bounds are invalid.
std::optional<std::pair<int32_t, int32_t>> new_height_range(const WorldEditSettings& s, int16_t terrain_low,
                                                            int16_t terrain_high);

// The worker's input: the source project and the dialog's settings as applied.
struct WorldEditRequest {
  std::shared_ptr<const core::TerrainProject> project;  // never changed by the job
  WorldEditSettings settings;
};

// The request of an applied dialog (its settings with the size clamped to 1..65536 and the offsets
// 0 in Scale mode) and the geometry flag: the size differs, or an offset is not 0 in Crop / extend mode.
std::pair<WorldEditRequest, bool> world_edit_request(const WorldEditDialog& d,
                                                     std::shared_ptr<const core::TerrainProject> project);

// Whether the worker's working planes fit in memory: its dense copy of the project and, when the
// geometry changes, the new planes built beside it (core::rebuild_fits). Checked before the job
// starts, so a size that cannot be had is refused at once.
bool world_edit_fits(const WorldEditDialog& d, const core::TerrainProject& project,
                     const std::optional<core::planes::MemFigures>& figures);

// The worker: a copy of the source with the name and water level, the bounds, then the offset,
// then the crop or the scale, the seed; paged when it no longer fits; range marked stale. A copy
// that fails, or a transform that met unreadable tiles, fails the job with its chain.
[[nodiscard]] Result<std::shared_ptr<core::TerrainProject>> apply_world_edit(const WorldEditRequest& request,
                                                                             io::Progress& progress);

}  // namespace quarrend::app

namespace quarrend::app::files {

// The preview pane: in Scale mode the picture stretched to the new proportions; in Crop / extend
// mode the old map and the new frame at one scale, the frame dragged by its edges in steps of 512
// (updating the dialog's offsets, size and drag). UI thread only.
void world_edit_canvas(WorldEditDialog& d, const std::optional<render::UiTexture>& texture, uint64_t old_width,
                       uint64_t old_depth, float avail_width, float pane_height);

}  // namespace quarrend::app::files
