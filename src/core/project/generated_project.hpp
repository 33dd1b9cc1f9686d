// New projects with content: a flat map at one level, and a rolling terrain with sea, beaches,
// grass, rock and snow generated from simplex noise. Both start from `new_flat_auto`, so a map too
// large for memory is paged from the start, and both take their height bounds through
// `set_height_bounds` (map_transforms.hpp). Setting every height of a project to one level is
// here too.
//
// A paging fault while a new project is built would leave part of it blank, so the constructors
// fail instead of handing such a project over (the fault is reported once per process as usual).
// A project that stayed dense because no scratch file could be made comes with the warning of
// `new_flat_auto` for the caller to log.
//
// Concurrency: the constructors build a project nobody else sees and may run on any thread, e.g.
// a background job; their progress counter is only ever raised, atomically, and the thread that
// started the job may read it meanwhile. `set_flat_height` takes the project exclusively.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/project/terrain_project.hpp"
#include "core/result.hpp"

namespace quarrend::core {

// Every height becomes h and the range becomes stale. Paged planes that still hold one height
// everywhere (a new project's, however large) take the level without loading any tile: nothing is
// written, and the range flag is left alone, when the level is that height; otherwise every tile
// is stored at once at the level. Other paged planes visit every tile, and the first tile that
// cannot be loaded ends the pass with its error (the tiles before it keep the level).
[[nodiscard]] Status set_flat_height(TerrainProject& project, float h);

// A new width × depth project with bounds [min, max] as set_height_bounds takes them, every height
// at `level` clamped into the bounds, and the sea at the minimum height (no sea). It is paged when
// its planes exceed `budget` bytes (none: the machine's paging budget, which the store then
// keeps). Refuses sizes beyond TerrainProject::kMaxCells.
[[nodiscard]] Result<NewProject> new_flat_level(uint64_t width, uint64_t depth, int16_t min, int16_t max,
                                                int16_t level, std::optional<uint64_t> budget = std::nullopt);

// The four shifts of the noise fields of a generated terrain, each in [0, 256): x and z of the
// large-scale field, then x and z of the detail field.
using TerrainOffsets = std::array<float, 4>;

// The shifts drawn from a clock reading (time since the epoch; none, or a reading before the
// epoch, counts as 0). Independent of the project's seed.
TerrainOffsets terrain_offsets_from_time(std::optional<std::chrono::nanoseconds> since_epoch);

// The levels a generated terrain is shaped by, all following the height range [min, max] (the
// standard range, up to 320, being the reference with scale 1): heights stay within
// [band_lo, band_hi], the sea sits at `sea` (the given water level or 62 × scale, clamped into the
// band) and the project's sea level is `water_level`, its block; cells below `beach` are sand,
// below `grass_top` grass, above `snow_line` snow, the rest stone.
struct TerrainBands {
  float scale = 1.0f;
  float band_lo = 16.0f;
  float band_hi = 208.0f;
  float sea = 62.0f;
  int16_t water_level = 62;
  int16_t beach = 64;
  int16_t grass_top = 96;
  int16_t snow_line = 124;
  friend bool operator==(const TerrainBands&, const TerrainBands&) = default;
};
// min ≤ max (as set_height_bounds leaves a project).
TerrainBands terrain_bands(int16_t min, int16_t max, std::optional<int16_t> water);

// A new width × depth project of rolling terrain: heights from two octave sums of seeded simplex
// noise around the sea level, within a band of the height range; surface Sand below the beach
// line, Grass up to the grass line, Stone above it and Snow above the snow line (default material
// indices 2, 0, 1 and 4). `water`, when given, is the sea level (clamped into the band); otherwise
// it follows the height range (62 for the standard range). The noise shifts come from the clock,
// so every call gives another terrain. Biomes, local water, fluids and stacks stay blank. The
// cells are computed on every core. `progress`, when given, gains 1 per finished row (depth in
// all; on paged planes a band of 512 rows at a time). Paged when the planes exceed
// `budget` bytes (none: the machine's paging budget).
[[nodiscard]] Result<NewProject> new_sinusoidal_with_progress(uint64_t width, uint64_t depth, int16_t min,
                                                                  int16_t max, std::optional<int16_t> water,
                                                                  std::atomic<uint64_t>* progress,
                                                                  std::optional<uint64_t> budget = std::nullopt);

// The same terrain from given noise shifts, paged when the planes exceed `budget` bytes (none:
// the machine's paging budget): equal arguments give equal projects (apart from the project's
// seed, which comes from the clock). Tools and tests that need a reproducible terrain use it.
[[nodiscard]] Result<NewProject> new_sinusoidal_with_offsets(uint64_t width, uint64_t depth, int16_t min,
                                                                 int16_t max, std::optional<int16_t> water,
                                                                 const TerrainOffsets& offsets,
                                                                 std::atomic<uint64_t>* progress,
                                                                 std::optional<uint64_t> budget = std::nullopt);

}  // namespace quarrend::core
