// The heightmap import job: from the import dialog's settings to a worker that resamples the
// picture (`resample_heightmap`), and the plan the start and the completion share (target grid,
// progress total, zone, the name shown). The settings record holds what the job reads of the
// dialog; the dialog's own widgets (previews, tiles, zone canvas) are not part of it.
//
// UI thread only, except the worker body, which only reads the shared picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/result.hpp"
#include "core/store/plane_storage.hpp"
#include "io/heightmap/decode.hpp"
#include "io/heightmap/resample.hpp"

namespace quarrend::app {

struct HeightmapImportDialog {
  std::filesystem::path path;  // the picked (first picked) or dropped file
  std::shared_ptr<const io::heightmap::DecodedHeightmap> heightmap;
  int64_t zone_x = 0;
  int64_t zone_z = 0;
  uint64_t zone_width = 0;
  uint64_t zone_length = 0;
  int16_t min_height = -64;
  int16_t max_height = 320;
  int16_t pixel_min_height = -64;
  int16_t pixel_max_height = 320;
  int16_t sea_level = 62;
  bool resize_project = true;
  bool full_range = false;
  bool in_zone = false;
};

// The name an import is shown under: the file name when it is valid UTF-8, else "heightmap.png".
std::string heightmap_import_name(const std::filesystem::path& path);

struct HeightmapImportPlan {
  std::string name;
  std::optional<std::pair<int64_t, int64_t>> zone;  // where the result's top-left cell goes
  io::heightmap::ResampleOptions options;
  uint64_t total = 0;  // output rows
};

// Zone: the zone's size at the zone's place; whole map: the project's size, or the picture's own
// with `resize_project`.
HeightmapImportPlan plan_heightmap_import(const HeightmapImportDialog& d, uint64_t project_width,
                                          uint64_t project_depth);

// Why a plan cannot run, before anything starts: a side beyond 65536 (InvalidData), or a result
// (4 bytes a cell) plus, for a whole map, new planes (9 bytes a cell) beyond four fifths of the
// available memory (OutOfMemory). Unknown memory figures refuse nothing.
[[nodiscard]] Status check_heightmap_import(const HeightmapImportPlan& plan,
                                            const std::optional<core::planes::MemFigures>& memory);

}  // namespace quarrend::app
