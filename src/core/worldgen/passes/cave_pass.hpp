// The cave pass of the export.
#pragma once

#include <cstdint>
#include <vector>

#include "core/worldgen/chunk_job.hpp"

namespace quarrend::core::worldgen {

// Carves the vanilla caves and the painted feature layers into the chunk; returns the fluid
// updates of the springs it placed.
[[nodiscard]] std::vector<FluidTick> apply_feature_layers(ChunkJob& job);

}  // namespace quarrend::core::worldgen
