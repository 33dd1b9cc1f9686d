#include "core/worldgen/passes/chunk_pipeline.hpp"

#include <array>
#include <chrono>
#include <utility>

#include "core/worldgen/chunk_fill.hpp"
#include "core/worldgen/passes/animal_pass.hpp"
#include "core/worldgen/passes/cave_pass.hpp"
#include "core/worldgen/passes/resource_pass.hpp"
#include "core/worldgen/passes/vegetation_pass.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<ChunkPass, 7> kPasses{{
    {"caves and feature layers",
     [](ChunkJob& job, GeneratedChunk& out) { out.fluid_ticks = apply_feature_layers(job); }},
    {"resources", [](ChunkJob& job, GeneratedChunk&) { apply_post_processing(job); }},
    {"cactus", [](ChunkJob& job, GeneratedChunk&) { apply_cactus(job); }},
    {"grass patches", [](ChunkJob& job, GeneratedChunk&) { apply_grass_patches(job); }},
    {"flowers", [](ChunkJob& job, GeneratedChunk&) { apply_flowers(job); }},
    {"sugar cane", [](ChunkJob& job, GeneratedChunk&) { apply_sugar_cane(job); }},
    {"animals", [](ChunkJob& job, GeneratedChunk& out) { out.animals = apply_animals(job); }},
}};

void add_ns(std::atomic<uint64_t>& counter, Clock::time_point from, Clock::time_point to) {
  counter.fetch_add(elapsed_ns(to - from), std::memory_order_relaxed);
}

}  // namespace

std::span<const ChunkPass> chunk_passes() { return kPasses; }

GeneratedChunk generate_chunk(ChunkJob job) {
  const Clock::time_point t0 = Clock::now();
  fill_chunk(job.cx, job.cz, job.project, job.config, job.blocks, job.tops);
  const Clock::time_point t1 = Clock::now();
  add_ns(job.perf.fill_ns, t0, t1);

  GeneratedChunk out;
  for (const ChunkPass& pass : kPasses) pass.run(job, out);
  add_ns(job.perf.post_ns, t1, Clock::now());
  out.blocks = std::move(job.blocks);
  return out;
}

}  // namespace quarrend::core::worldgen
