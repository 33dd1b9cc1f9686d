// The cave pass of the export.
#pragma once

#include <cstdint>
#include <vector>

#include "core/worldgen/chunk_job.hpp"

namespace quarrend::core::worldgen {

// Carves the vanilla caves and the painted feature layers into the chunk; returns the fluid
// updates of the springs it placed.
[[nodiscard]] std::vector<FluidTick> apply_feature_layers(ChunkJob& job);

// Carving tests sixteen columns at once on processors with 512-bit vectors and four elsewhere,
// carving the same blocks either way; tests turn the wide path off (false) to compare the two.
// On by default; affects every thread.
void allow_wide_carving(bool allow);

}  // namespace quarrend::core::worldgen
