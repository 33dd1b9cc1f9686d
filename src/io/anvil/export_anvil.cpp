/*
 * Runs an export as a chain of steps in which the first failure ends the call: check the inputs,
 * derive the chunk and region grid, check the disk, write the regions, then level.dat and the
 * datapack. The full and the partial export share the grid, room check and region writer; the full
 * one writes through a staging folder, the partial one straight into the caller's sink. The height
 * range is clamped once per call and handed to each writer, so all the files agree on it. The
 * helpers index the project's planes by configuration sizes, so both entry points compare the two
 * sizes first.
 */
#include "io/anvil/export_anvil.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/numeric.hpp"
#include "core/platform/disk_full.hpp"
#include "core/project/terrain_project.hpp"
#include "core/text/quote.hpp"
#include "io/anvil/chunk_encoder.hpp"
#include "io/anvil/export_staging.hpp"
#include "io/anvil/height_datapack.hpp"
#include "core/worldgen/height_range.hpp"
#include "io/anvil/level_dat.hpp"
#include "io/anvil/region_writer.hpp"
#include "core/worldgen/world_config.hpp"
#include "core/platform/log.hpp"

namespace quarrend::io::anvil {

using core::worldgen::PerfAccum;
using core::worldgen::PerfTimer;
using core::worldgen::TargetVersion;
using core::worldgen::WorldConfig;
using core::worldgen::WorldGenerator;
using core::worldgen::WorldRange;
using core::worldgen::clamp_height_range;
using core::worldgen::elapsed_ms;
using core::worldgen::log_total;
using core::worldgen::section_of;
using core::worldgen::stage_line;
using core::worldgen::u128;

namespace {

using Clock = std::chrono::steady_clock;

const char* flag(bool b) { return b ? "true" : "false"; }

// An empty list gives "[]", so the log line still shows that no layer was named.
std::string name_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += core::debug_quoted(names[i]);
  }
  return out + "]";
}

// The region list, row by row, and the last chunk column and row.
struct RegionGrid {
  int32_t cx_max = 0;
  int32_t cz_max = 0;
  std::vector<std::pair<int32_t, int32_t>> regions;
};

RegionGrid region_grid(const WorldConfig& config) {
  RegionGrid g;
  // The last chunk index comes from the last block, so a partly covered chunk counts: width 512
  // gives 31 and one region across, width 513 gives 32 and two. Both sizes must be at least 1.
  g.cx_max = static_cast<int32_t>((config.width - 1) / 16);
  g.cz_max = static_cast<int32_t>((config.depth - 1) / 16);
  // Both bounds are inclusive and x runs fastest: cx_max 40 and cz_max 40 list (0, 0), (1, 0), (0,
  // 1), (1, 1).
  for (int32_t rz = 0; rz <= g.cz_max / 32; ++rz) {
    for (int32_t rx = 0; rx <= g.cx_max / 32; ++rx) g.regions.emplace_back(rx, rz);
  }
  return g;
}

// "12.3 GiB", or "8.7 MiB" below a gibibyte.
std::string size_text(uint64_t bytes) {
  // The unit is picked from the exact byte count, before rounding, so one byte short of a gibibyte
  // prints as "1024.0 MiB".
  const bool big = bytes >= (uint64_t{1} << 30);
  char buf[64];
  std::snprintf(buf, sizeof buf, big ? "%.1f GiB" : "%.1f MiB",
                static_cast<double>(bytes) / static_cast<double>(uint64_t{1} << (big ? 30 : 20)));
  return buf;
}

// A world that cannot fit on the disk is refused before its first chunk is built: it would
// otherwise be generated for minutes, fill the disk and fail. Only a sure shortfall refuses (the
// least its region files take), and a file system that compresses what it stores, where a file
// can take less room than its size, is not judged; neither is a disk whose room cannot be read.
Status check_disk_room(const ExportSink& sink, const std::filesystem::path& folder, const RegionGrid& grid) {
  // The probe is the sink's, but the folder is passed separately: the full export measures its
  // staging folder, the partial one the root.
  const Result<core::DiskRoom> room = sink.room_at(folder);
  if (!room || room->compresses) return ok();
  const uint64_t needed = least_terrain_bytes(grid.regions, grid.cx_max, grid.cz_max);
  if (needed <= room->available) return ok();
  // Used only in the message. It recovers the chunk count by taking the region headers off the
  // total and dividing by one sector per chunk, so it must stay in step with how
  // least_terrain_bytes counts.
  const uint64_t chunks = (needed - grid.regions.size() * kRegionHeaderBytes) / kSectorBytes;
  return Error(ErrorKind::DiskFull, "not enough free disk space: the world needs at least " + size_text(needed) + " (" +
                                        std::to_string(needed) + " bytes for " + std::to_string(chunks) +
                                        " chunks in " + std::to_string(grid.regions.size()) +
                                        " region files), and the disk of " + sink.root().string() + " has " +
                                        size_text(room->available) + " free (" + std::to_string(room->available) +
                                        " bytes)");
}

// A disk that fills up during the export (the world took more than the least room, or another
// program wrote meanwhile) is said in so many words, with what became of the part written.
Error disk_full_context(Error error, bool removed) {
  // Errors of any other kind pass through unchanged, so callers can send every failed region write
  // through here. `removed` may be true only when a staging folder holds the files, since only
  // that is cleared on failure.
  if (!core::is_disk_full(error)) return error;
  return std::move(error).context(removed ? "the disk filled up before the world was complete; the part written was removed"
                                          : "the disk filled up before the region files were complete");
}

// Stops at the first failure among palette, region files and paged reads. Files already written
// are left where they are; clearing them is up to the caller's staging.
Status write_regions(const core::TerrainProject& project, const WorldConfig& config, const WorldRange& range,
                     const RegionGrid& grid, std::atomic<uint64_t>* progress, PerfAccum& perf,
                     const ExportSink& sink, bool dry_run) {
  QRN_TRY(const std::vector<Bytes> entries, build_palette_entries(config.palette));
  // Names are collected in the order of biome_defs, so an index into this list is also the index
  // of the definition in the project.
  std::vector<std::string> biome_names;
  biome_names.reserve(project.biome_defs.size());
  for (const core::BiomeDef& b : project.biome_defs) biome_names.push_back(b.id);
  const RegionContext ctx{
      .project = project,
      .config = config,
      .encoding =
          {
              .entries = entries,
              .biome_names = biome_names,
              .min_section = section_of(config.min_y),
              .data_version = config.target.data_version(),
              .bottom = range.bottom,
              .height = range.height,
              .compression = config.target.compression(),
          },
      .cx_max = grid.cx_max,
      .cz_max = grid.cz_max,
      .progress = progress,
      .perf = perf,
      .sink = sink,
      .dry_run = dry_run,
      .paging_faults = project.paging_faults(),
  };
  QRN_CHECK(write_region_files(grid.regions, ctx));
  // The fault count was stored in ctx before the first region was written. Checking against it
  // afterwards turns a tile that failed to page in meanwhile into an error, even though every file
  // was written without one.
  return check_paged_reads(project, ctx.paging_faults);
}

Status write_level(const core::TerrainProject& project, const WorldConfig& config, const WorldRange& range,
                   const ExportSink& sink, std::string_view world_name, const WorldGenerator& generator) {
  // A spawn beyond the map moves to the last column or row: on a 512 wide map, x 600 becomes 511.
  // This keeps the height lookup below inside the plane, provided the configuration and project
  // sizes match.
  const uint64_t spawn_x = std::min(config.width - 1, project.spawn_x);
  const uint64_t spawn_z = std::min(config.depth - 1, project.spawn_z);
  // Held in 64 bits so that adding 1 to a height saturated at INT32_MAX cannot overflow.
  const int64_t surface = core::round_saturating<int32_t>(project.height_at(spawn_x + spawn_z * project.width));
  // The player stands one block above the rounded surface, but never below min_y: height 70.4
  // gives 71, while height -80 with min_y -64 gives -64 rather than -79.
  const int32_t spawn_y = static_cast<int32_t>(std::clamp<int64_t>(
      std::max<int64_t>(surface + 1, config.min_y), INT32_MIN, INT32_MAX));
  return write_level_dat(sink, {.world_name = world_name,
                                .target = config.target,
                                .spawn_x = static_cast<int32_t>(spawn_x),
                                .spawn_y = spawn_y,
                                .spawn_z = static_cast<int32_t>(spawn_z),
                                .seed = project.seed,
                                .generator = generator,
                                .sea_level = project.water_level,
                                .world_bottom = range.bottom,
                                .world_height = range.height});
}

// Adds the caller's preparation time to the measured time: 2.2 s elapsed and config_ms 500 give
// "2.7".
std::string seconds_text(Clock::duration elapsed, u128 config_ms) {
  const float seconds = std::chrono::duration<float>(elapsed).count() + static_cast<float>(config_ms) / 1000.0f;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(seconds));
  return buf;
}

}  // namespace

Status export_region_files(const core::TerrainProject& project, const WorldConfig& config, const ExportSink& sink,
                           int32_t rx0, int32_t rz0, int32_t rx1, int32_t rz1) {
  QRN_CHECK(project.validate());
  if (config.width != project.width || config.depth != project.depth) {
    return Error::other("world configuration is for another map than the project");
  }
  RegionGrid grid = region_grid(config);
  const int32_t last_x = grid.cx_max / 32, last_z = grid.cz_max / 32;
  // Bounds are inclusive region indices. Rejecting reversed and outlying rectangles here means
  // that the filter below leaves at least one region.
  if (rx0 < 0 || rz0 < 0 || rx0 > rx1 || rz0 > rz1 || rx1 > last_x || rz1 > last_z) {
    return Error::invalid_data("regions (" + std::to_string(rx0) + ", " + std::to_string(rz0) + ") .. (" +
                               std::to_string(rx1) + ", " + std::to_string(rz1) + ") outside the world's " +
                               std::to_string(last_x + 1) + " x " + std::to_string(last_z + 1) + " regions");
  }
  // Only the region list shrinks. cx_max and cz_max stay those of the whole world, so a region at
  // the map's edge still ends at the same chunk as in a full export.
  std::erase_if(grid.regions, [&](const std::pair<int32_t, int32_t>& r) {
    return r.first < rx0 || r.first > rx1 || r.second < rz0 || r.second > rz1;
  });
  QRN_CHECK(check_disk_room(sink, sink.root(), grid).context("writing region files"));
  // Uses the project's full height limits, not those of the rectangle, so the files get the same
  // vertical range as a full export.
  const WorldRange range = clamp_height_range(project.min_height, project.max_height);
  PerfAccum perf;
  Status written = write_regions(project, config, range, grid, nullptr, perf, sink, false);
  // Passes false because the files went straight into the sink's folder: what was written before
  // the failure stays there.
  if (!written) return disk_full_context(std::move(written).error(), false).context("writing region files");
  return ok();
}

bool needs_height_datapack(const WorldGenerator& generator, const WorldRange& range) {
  // The generator alone does not decide. A void world with bottom -64 and height 384 returns
  // false, the same world with height 400 returns true, and a custom generator returns true even
  // on the default range.
  const bool plain = std::holds_alternative<WorldGenerator::Void>(generator.kind) ||
                     std::holds_alternative<WorldGenerator::Vanilla>(generator.kind);
  return !(plain && range.bottom == -64 && range.height == 384);
}

std::string post_process_line(const WorldConfig& config) {
  const core::ExportSteps& s = config.steps;
  return std::string("[export] post-process: vanilla caves=") + flag(s.vanilla_caves) +
         " vanilla ores=" + flag(s.vanilla_ores) + " cactus=" + flag(s.cactus) +
         " grass patches=" + flag(s.grass_patches) + " flowers=" + flag(s.flowers) +
         " sugar cane=" + flag(s.sugar_cane) + " animals=" + flag(s.animals) +
         " feature layers=" + name_list(s.feature_layers) + " resource layers=" + name_list(s.resource_layers);
}

Result<std::string> export_anvil(const core::TerrainProject& project, const WorldConfig& config,
                                 const ExportSink& sink, std::string_view world_name,
                                 std::atomic<uint64_t>* progress, bool dry_run, WorldGenerator generator,
                                 u128 config_ms) {
  QRN_CHECK(project.validate());
  // Parsed here only to find errors; the result is dropped. A bad preset thus ends the call before
  // the staging folder exists and before any region is generated.
  if (const auto* custom = std::get_if<WorldGenerator::Custom>(&generator.kind)) {
    QRN_CHECK(parse_flat_preset(custom->layers));
  }
  // The configuration drives the chunk grid and the project is read under it: a configuration of
  // another map would read cells past the project's planes.
  if (config.width != project.width || config.depth != project.depth) {
    return Error::other("world configuration is for a " + std::to_string(config.width) + "x" +
                        std::to_string(config.depth) + " map, the project is " + std::to_string(project.width) +
                        "x" + std::to_string(project.depth));
  }

  // The clock starts after the input checks, so a refused project or configuration logs no
  // "started" line.
  const Clock::time_point start = Clock::now();
  const std::string label = sink.root().string();
  core::log::info("[export] started: " + std::to_string(project.width) + "x" + std::to_string(project.depth) +
            " blocks (target " + std::string(config.target.label()) + ") -> " + label + " " + (dry_run ? "(DRY RUN)" : ""));
  core::log::info(post_process_line(config));
  if (config_ms != 0) core::log::info(stage_line("config preparation", config_ms));

  const WorldRange range = clamp_height_range(project.min_height, project.max_height);
  if (range.clamped) {
    core::log::info("[export] range " + std::to_string(project.min_height) + ".." + std::to_string(project.max_height) +
              " outside Minecraft limits, clamped to " + std::to_string(range.bottom) + ".." +
              std::to_string(range.top()));
  }

  // Everything is written into a staging folder and moved into the destination at the end; a dry
  // run writes nowhere and needs none, but refuses what the real export would refuse before any
  // work.
  std::optional<ExportStaging> staging;
  if (dry_run) {
    QRN_CHECK(ExportStaging::check(sink.root()).context("writing region files"));
  } else {
    Result<ExportStaging> begun = ExportStaging::begin(sink.root());
    if (!begun) return std::move(begun).error().context("writing region files");
    staging.emplace(std::move(begun).value());
    // These tell what begin() finished, undid or cleared of earlier interrupted exports into this
    // destination.
    for (const std::string& note : staging->recovery_notes()) core::log::info(note);
  }
  // From here on the writers use `out`, so that nothing reaches the destination before commit().
  const ExportSink& out = staging ? staging->sink() : sink;

  const RegionGrid grid = region_grid(config);
  // Asks the caller's sink, not `out`, because the staging sink is built from its folder alone and
  // would not carry a probe the caller supplied. The staging folder exists by now, whereas the
  // destination may not.
  if (staging) QRN_CHECK(check_disk_room(sink, staging->folder(), grid).context("writing region files"));
  PerfAccum perf;
  const PerfTimer regions_timer("regions");
  // On failure the return destroys `staging`, whose destructor removes the folder with the partial
  // files; has_value() therefore picks the matching message.
  if (Status written = write_regions(project, config, range, grid, progress, perf, out, dry_run); !written) {
    return disk_full_context(std::move(written).error(), staging.has_value()).context("writing region files");
  }
  perf.report(grid.regions.size());
  regions_timer.finish();

  if (!dry_run) {
    const PerfTimer level_timer("level.dat");
    // The spawn's height is read from the map: a paged tile that fails now must not give it a
    // blank one.
    const uint64_t faults = project.paging_faults();
    QRN_CHECK(write_level(project, config, range, out, world_name, generator).context("writing level.dat"));
    QRN_CHECK(check_paged_reads(project, faults).context("writing level.dat"));
    level_timer.finish();
    if (needs_height_datapack(generator, range)) {
      QRN_CHECK(write_height_datapack(out, config.target, range.bottom, range.height).context("writing height datapack"));
    }
    // Must come last: a failure in any earlier step returns with the destination's old world still
    // in place. `staging` holds a value here because only a dry run leaves it empty.
    QRN_CHECK(staging->commit().context("moving the world into place"));
  }

  // Taken after the commit, so the total includes moving the world into place.
  const Clock::duration elapsed = Clock::now() - start;
  log_total(elapsed_ms(elapsed) + config_ms);
  return "Exported Minecraft world to " + label + " in " + seconds_text(elapsed, config_ms) + "s" +
         (dry_run ? " (dry run)" : "");
}

}  // namespace quarrend::io::anvil
