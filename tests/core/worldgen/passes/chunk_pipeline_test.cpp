#include "core/worldgen/passes/chunk_pipeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "core/worldgen/chunk_fill.hpp"
#include "core/worldgen/passes/animal_pass.hpp"
#include "core/worldgen/passes/cave_pass.hpp"
#include "core/worldgen/passes/resource_pass.hpp"
#include "core/worldgen/passes/vegetation_pass.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {
namespace {

// A 128 x 128 map of hills by a lake, half desert and half plains, with every pass switched on.
struct Fixture {
  core::TerrainProject project = core::TerrainProject::new_flat(128, 128).value();
  WorldConfig config;

  Fixture() {
    project.biome_defs = {{"Desert", "minecraft:desert", {}}, {"Plains", "minecraft:plains", {}}};
    for (uint64_t z = 0; z < 128; ++z) {
      for (uint64_t x = 0; x < 128; ++x) {
        const uint64_t i = x + z * 128;
        const float h = 64.0f + 6.0f * std::sin(static_cast<float>(x) / 5.0f) * std::cos(static_cast<float>(z) / 7.0f);
        project.set_height_at(i, h);
        if (h < 61.0f) project.set_tile_water_at(i, 61);
        project.set_biome_at(i, x < 64 ? 0 : 1);
      }
    }
    core::ExportSteps steps;
    steps.vanilla_caves = steps.vanilla_ores = steps.cactus = steps.grass_patches = true;
    steps.flowers = steps.sugar_cane = steps.animals = true;
    config = WorldConfig::from_project_steps(project, steps, TargetVersion::V26_1).value();
  }
};

TEST(ChunkPipeline, PassesRunInTheirFixedOrder) {
  std::vector<std::string> names;
  for (const ChunkPass& pass : chunk_passes()) names.emplace_back(pass.name);
  EXPECT_EQ(names, (std::vector<std::string>{"caves and feature layers", "resources", "cactus", "grass patches",
                                             "flowers", "sugar cane", "animals"}));
}

TEST(ChunkPipeline, GeneratedChunkIsTheFilledChunkAfterEveryPassInOrder) {
  const Fixture f;
  size_t animals = 0;
  size_t springs = 0;
  for (int32_t cz = 0; cz < 8; ++cz) {
    for (int32_t cx = 0; cx < 8; ++cx) {
      PerfAccum perf;
      // A dirty reused buffer must not show through.
      const GeneratedChunk got = generate_chunk({cx, cz, ChunkBlocks(100, 7), {}, f.config, f.project, perf});

      ChunkJob job{cx, cz, {}, {}, f.config, f.project, perf};
      fill_chunk(cx, cz, f.project, f.config, job.blocks, job.tops);
      const std::vector<FluidTick> ticks = apply_feature_layers(job);
      apply_post_processing(job);
      apply_cactus(job);
      apply_grass_patches(job);
      apply_flowers(job);
      apply_sugar_cane(job);
      const std::vector<MobSpawn> mobs = apply_animals(job);

      EXPECT_EQ(got.blocks, job.blocks) << cx << "," << cz;
      EXPECT_EQ(got.fluid_ticks, ticks);
      EXPECT_EQ(got.animals, mobs);
      animals += mobs.size();
      springs += ticks.size();
    }
  }
  EXPECT_GT(animals, 0u);
  EXPECT_GT(springs, 0u);
}

}  // namespace
}  // namespace quarrend::core::worldgen
