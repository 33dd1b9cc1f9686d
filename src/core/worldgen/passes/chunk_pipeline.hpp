// The chunk pipeline of the export's world generation: `generate_chunk` fills a chunk and runs
// the post-processing passes over it in their fixed order.
//
//   ChunkJob job{cx, cz, std::move(buffer), {}, config, project, perf};
//   GeneratedChunk chunk = generate_chunk(std::move(job));
//   // chunk.blocks, chunk.fluid_ticks and chunk.animals go to the encoders
//
// May be called from every pool worker at once (see chunk_job.hpp).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/worldgen/chunk_blocks.hpp"
#include "core/worldgen/chunk_job.hpp"
#include "core/worldgen/mob_spawn.hpp"

namespace quarrend::core::worldgen {

// What one chunk's generation yields for the encoders.
struct GeneratedChunk {
  ChunkBlocks blocks;
  std::vector<FluidTick> fluid_ticks;  // of the springs the cave pass placed
  std::vector<MobSpawn> animals;
  // The blocks' sections from this index up hold only air, as the filling left them when no pass
  // that edits blocks ran; kAirUnknown after such a pass.
  size_t air_from = kAirUnknown;
};

// One post-processing pass: edits the job's blocks and may add to what the chunk yields. A pass
// whose export step is off (`on` false) is not run.
struct ChunkPass {
  std::string_view name;
  bool (*on)(const WorldConfig& config);  // the pass's export step, from config.steps
  bool edits_blocks;  // false for a pass that only adds to what the chunk yields
  void (*run)(ChunkJob& job, GeneratedChunk& out);
};

// The passes in the order they run: caves and feature layers carve first, resources grow into
// the rock that is left, plants go on the final ground and animals stand among the plants.
[[nodiscard]] std::span<const ChunkPass> chunk_passes();

// Fills the job's chunk from the project, then runs every pass of `chunk_passes` that is on, in
// order, adding the filling and pass times to the job's counters. Never fails.
[[nodiscard]] GeneratedChunk generate_chunk(ChunkJob job);

}  // namespace quarrend::core::worldgen
