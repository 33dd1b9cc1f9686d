#include "core/worldgen/passes/chunk_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// What the filling knows of the chunk's empty top stands only while no pass that places blocks
// has run; the passes that are off are not run, and the blocks are those of the passes that are on.
TEST(ChunkPipeline, KnownAirSurvivesOnlyThePassesThatLeaveTheBlocks) {
  const Fixture f;
  struct Case {
    const char* label;
    void (*steps)(core::ExportSteps&);
    bool known;
  };
  const std::vector<Case> cases = {
      {"no pass", [](core::ExportSteps&) {}, true},
      {"animals only", [](core::ExportSteps& s) { s.animals = true; }, true},
      {"cactus", [](core::ExportSteps& s) { s.cactus = true; }, false},
      {"ores", [](core::ExportSteps& s) { s.vanilla_ores = true; }, false},
      {"caves and animals", [](core::ExportSteps& s) { s.vanilla_caves = s.animals = true; }, false},
  };
  for (const Case& k : cases) {
    core::ExportSteps steps;
    k.steps(steps);
    const WorldConfig config = WorldConfig::from_project_steps(f.project, steps, TargetVersion::V26_1).value();
    for (int32_t cx = 0; cx < 8; ++cx) {
      PerfAccum perf;
      const GeneratedChunk got = generate_chunk({cx, 3, {}, {}, config, f.project, perf});
      ChunkJob job{cx, 3, {}, {}, config, f.project, perf};
      fill_chunk(cx, 3, f.project, config, job.blocks, job.tops);
      for (const ChunkPass& pass : chunk_passes()) {
        GeneratedChunk ignored;
        pass.run(job, ignored);
      }
      ASSERT_EQ(got.blocks, job.blocks) << k.label << " " << cx;
      if (!k.known) {
        EXPECT_EQ(got.air_from, kAirUnknown) << k.label;
        continue;
      }
      ASSERT_GT(got.air_from, 0u) << k.label;
      ASSERT_LT(got.air_from, got.blocks.size() / kSectionBlocks) << k.label;
      const auto past = got.blocks.begin() + static_cast<ptrdiff_t>(got.air_from * kSectionBlocks);
      EXPECT_TRUE(std::all_of(past, got.blocks.end(), [](uint16_t id) { return id == kAirId; })) << k.label;
      // The section under it holds the highest blocks.
      EXPECT_FALSE(std::all_of(past - kSectionBlocks, past, [](uint16_t id) { return id == kAirId; })) << k.label;
    }
  }
}

}  // namespace
}  // namespace quarrend::core::worldgen
