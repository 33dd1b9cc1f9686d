// The cave pass of the export.
#pragma once

#include <cstdint>
#include <vector>

#include "core/worldgen/chunk_job.hpp"

namespace quarrend::core::worldgen {

// Carves the vanilla caves and the painted feature layers into the chunk; returns the fluid
// updates of the springs it placed.
[[nodiscard]] std::vector<FluidTick> apply_feature_layers(ChunkJob& job);

// The kernels the pass may take. By default the widest this processor has: carving tests sixteen
// columns at once with 512-bit vectors and four with 128-bit ones, and the decorations' scan hashes
// eight blocks at once with AVX2 and four with SSE2. Every choice carves and decorates the same
// blocks; tests narrow it to compare each path with the scalar code (kScalar). Affects every
// thread.
enum class CaveKernels : uint8_t { kWidest, k128Bit, kScalar };
void use_cave_kernels(CaveKernels kernels);

}  // namespace quarrend::core::worldgen
