// The export driver: one project and its world configuration become a Minecraft Java Edition world
// folder. It checks the project, logs what it is about to do, fixes the world's vertical range,
// writes every region (and entity) file in parallel, then level.dat and, when the range or the
// generator needs it, the height datapack; it logs the timing report and returns a one-line
// summary.
//
// The world is written into a staging folder beside the destination and moved in only when it is
// complete (export_staging.hpp): a failed export leaves the destination as it was, and a
// re-export replaces everything an earlier export wrote there. One export runs per destination at
// a time (a second fails at once, writing nothing), and an export finishes or undoes what a killed
// one left there, logging what it did. A dry run checks the destination as an export would, then
// generates and encodes every chunk but creates nothing at all.
//
// Runs on its caller's thread; the region and chunk loops use the shared work-stealing pool. Its
// only side channels are the application log and the optional progress counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "io/anvil/export_sink.hpp"
#include "core/worldgen/height_range.hpp"
#include "core/worldgen/perf_accum.hpp"
#include "core/worldgen/target_version.hpp"
#include "core/worldgen/world_generator.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::worldgen {
struct WorldConfig;
}

namespace quarrend::io::anvil {

using core::worldgen::TargetVersion;
using core::worldgen::WorldConfig;
using core::worldgen::WorldGenerator;
using core::worldgen::WorldRange;
using core::worldgen::u128;

// Exports the project into the sink's folder and returns "Exported Minecraft world to {folder}
// in {s}s" (with " (dry run)" for a dry run).
//   config      built from this project (WorldConfig::from_project_steps) for the family the
//               world is written for; its size must be the project's
//   world_name  the LevelName of level.dat
//   progress    raised by 1 for every chunk encoded (never reset); may be null
//   config_ms   time the caller spent preparing the configuration, 0 when not measured
// Failures, the first ending the export: the project's validation error unchanged; a custom
// generator's preset that does not parse (the parser's message); then, with nothing left in the
// destination, "writing region files" (also in front of a destination refused before any work:
// not a folder, not writable, another export running into it, or a disk with less room free than
// the least the region files take: a DiskFull error saying both sizes; a dry run is not refused
// for room), "writing level.dat", "writing height datapack" or "moving the world into place" in
// front of the cause. A disk that fills up meanwhile says so in front of the write's error.
[[nodiscard]] Result<std::string> export_anvil(const core::TerrainProject& project, const WorldConfig& config,
                                               const ExportSink& sink, std::string_view world_name,
                                               std::atomic<uint64_t>* progress, bool dry_run,
                                               WorldGenerator generator, u128 config_ms);

// Writes only the region (and entity) files of the regions whose indices lie in [rx0, rx1] ×
// [rz0, rz1] straight into the sink's folder, as the full export writes them: no level.dat, no
// datapack, no staging. For trying a part of a world too large for the disk. Failures: those of
// the full export's region step (the room checked for the rectangle's files), and "regions ...
// outside the world's ... regions" for a rectangle that is empty or reaches past the region grid.
[[nodiscard]] Status export_region_files(const core::TerrainProject& project, const WorldConfig& config,
                                         const ExportSink& sink, int32_t rx0, int32_t rz0, int32_t rx1, int32_t rz1);

// Whether the world gets the height datapack: always but for the void and vanilla generators on
// the game's own range (bottom -64, 384 layers).
[[nodiscard]] bool needs_height_datapack(const WorldGenerator& generator, const WorldRange& range);

// The "post-process" log line of the export's switches and layer names.
[[nodiscard]] std::string post_process_line(const WorldConfig& config);

}  // namespace quarrend::io::anvil
