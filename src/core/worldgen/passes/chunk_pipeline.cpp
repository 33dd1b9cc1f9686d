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

// Each switch is the one its pass returns at once without: a pass that is not run cannot have
// edited the blocks, which is what lets the filling's knowledge of its empty sections stand.
constexpr std::array<ChunkPass, 7> kPasses{{
    {"caves and feature layers",
     [](const WorldConfig& c) { return c.steps.vanilla_caves || !c.steps.feature_layers.empty(); }, true,
     [](ChunkJob& job, GeneratedChunk& out) { out.fluid_ticks = apply_feature_layers(job); }},
    {"resources", [](const WorldConfig& c) { return c.steps.vanilla_ores || !c.steps.resource_layers.empty(); },
     true, [](ChunkJob& job, GeneratedChunk&) { apply_post_processing(job); }},
    {"cactus", [](const WorldConfig& c) { return c.steps.cactus; }, true,
     [](ChunkJob& job, GeneratedChunk&) { apply_cactus(job); }},
    {"grass patches", [](const WorldConfig& c) { return c.steps.grass_patches; }, true,
     [](ChunkJob& job, GeneratedChunk&) { apply_grass_patches(job); }},
    {"flowers", [](const WorldConfig& c) { return c.steps.flowers; }, true,
     [](ChunkJob& job, GeneratedChunk&) { apply_flowers(job); }},
    {"sugar cane", [](const WorldConfig& c) { return c.steps.sugar_cane; }, true,
     [](ChunkJob& job, GeneratedChunk&) { apply_sugar_cane(job); }},
    {"animals", [](const WorldConfig& c) { return c.steps.animals; }, false,
     [](ChunkJob& job, GeneratedChunk& out) { out.animals = apply_animals(job); }},
}};

void add_ns(std::atomic<uint64_t>& counter, Clock::time_point from, Clock::time_point to) {
  counter.fetch_add(elapsed_ns(to - from), std::memory_order_relaxed);
}

}  // namespace

std::span<const ChunkPass> chunk_passes() { return kPasses; }

GeneratedChunk generate_chunk(ChunkJob job) {
  const Clock::time_point t0 = Clock::now();
  GeneratedChunk out;
  out.air_from = fill_chunk_reusing(job.cx, job.cz, job.project, job.config, job.blocks, job.tops, job.air_from);
  const Clock::time_point t1 = Clock::now();
  add_ns(job.perf.fill_ns, t0, t1);

  for (const ChunkPass& pass : kPasses) {
    if (!pass.on(job.config)) continue;
    pass.run(job, out);
    if (pass.edits_blocks) out.air_from = kAirUnknown;
  }
  add_ns(job.perf.post_ns, t1, Clock::now());
  out.blocks = std::move(job.blocks);
  return out;
}

}  // namespace quarrend::core::worldgen
