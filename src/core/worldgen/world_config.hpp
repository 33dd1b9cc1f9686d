// Everything an export resolves before it fills a chunk, in one immutable record: the export
// palette, the block tables of every material and ground cover, every object placement with its
// resolved schematic, the ids of the blocks the exporter and its passes place by name, a copy of
// the export steps, the target version, and the map size and the world's vertical range.
//
// Built once per export on the export's thread; afterwards shared read-only by every region and
// chunk worker (no interior mutability, no locks).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/layers/block.hpp"
#include "core/layers/combined.hpp"
#include "core/result.hpp"
#include "core/worldgen/block_tables.hpp"
#include "core/worldgen/palette.hpp"
#include "core/worldgen/placements.hpp"
#include "core/worldgen/target_version.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::worldgen {

struct WorldConfig {
  // Block-state names as the target writes them; a block id is a position. Ids 0 to 3 are air,
  // stone, bedrock and deepslate.
  std::vector<std::string> palette;
  // Every palette name to its id, plus the names the project and the passes asked for where the
  // target spells a block differently (both spellings give the same id).
  PaletteIndex palette_index;
  uint16_t water = 0;
  uint16_t lava = 0;
  // The six glow lichen states (faces down, up, north, south, west, east) when caves are
  // exported; empty otherwise.
  std::vector<uint16_t> cave_decorations;
  // Blocks ore veins may replace; true where the deepslate variant of an ore goes.
  std::map<uint16_t, bool> ore_hosts;
  WaterloggedMap waterlogged;

  std::vector<MixTable<MixBlock>> material_mixes;  // by project material
  std::vector<core::Disposition> material_distributions;
  std::vector<BandTable> material_bands;
  std::vector<SmoothStacks> material_smooth;
  std::vector<MixTable<CoverBlock>> cover_mixes;  // by project ground cover
  std::vector<core::Disposition> cover_distributions;
  std::vector<BandTable> cover_bands;

  std::vector<ResolvedSchematic> schematics;
  std::vector<Placement> placements;
  ChunkPlacements chunk_placements;

  core::ExportSteps steps;
  // The game family the world is written for; a record built by hand gets the family of the
  // default version.
  TargetVersion target = TargetVersion::V1_19;
  uint64_t width = 0;
  uint64_t depth = 0;
  // The project's lowest and highest heights, kept inside the world's clamped range
  // (clamp_height_range): no block or section is laid out outside the world.
  int32_t min_y = 0;
  int32_t max_y = 0;

  // Builds the record for the target from the project (combined layers already folded into their
  // components) and its export steps; `scattered` are the object layers' scattered objects.
  // Fails when the export would need more block states than a palette holds, or a property range
  // alone would; the message names the block.
  [[nodiscard]] static Result<WorldConfig> from_project_steps(const core::TerrainProject& project,
                                                              const core::ExportSteps& steps, TargetVersion target,
                                                              std::span<const ScatteredObject> scattered);
  // The same, with the objects the project's object layers scatter over its Object grid.
  [[nodiscard]] static Result<WorldConfig> from_project_steps(const core::TerrainProject& project,
                                                              const core::ExportSteps& steps, TargetVersion target);
};

}  // namespace quarrend::core::worldgen
