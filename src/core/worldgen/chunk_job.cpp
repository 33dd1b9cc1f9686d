#include "core/worldgen/chunk_job.hpp"

#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {

int32_t ChunkJob::min_y() const { return config.min_y; }
int32_t ChunkJob::max_y() const { return config.max_y; }

}  // namespace quarrend::core::worldgen
