// One chunk of the export's world generation: the job record that every pass takes and that
// `generate_chunk` (passes/chunk_pipeline.hpp) runs the passes over.
//
// The job owns the chunk's block buffer and column tops; the configuration and the project are
// shared read only by every chunk of the export, and the timing counters only take atomic adds.
// Worker threads run many jobs at once without locks, and a chunk comes out the same whatever
// the number of threads or the order in which chunks run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/worldgen/chunk_blocks.hpp"
#include "core/worldgen/perf_accum.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::worldgen {

struct WorldConfig;

struct ChunkJob {
  int32_t cx = 0;
  int32_t cz = 0;
  // Laid out for the sections of config.min_y..config.max_y (fill_chunk sizes it); a buffer
  // handed in is reused for its capacity.
  ChunkBlocks blocks;
  ColumnTops tops{};
  const WorldConfig& config;
  const core::TerrainProject& project;
  PerfAccum& perf;
  // What is known of the handed-in buffer: its sections from this index up hold only air
  // (kAirUnknown: nothing), so generate_chunk need not clear them again.
  size_t air_from = kAirUnknown;

  // The exported vertical range, both ends included: the configuration's.
  [[nodiscard]] int32_t min_y() const;
  [[nodiscard]] int32_t max_y() const;
};

}  // namespace quarrend::core::worldgen
