/*
 * Tests apply_animals, the entity chunk encoding of its result, and name_one_donkey. make_world
 * builds a project, a config and one chunk of blocks that stands for every chunk, and
 * World::animals runs the pass on it for a given position, DataVersion and height range.
 * all_chunks collects the results in row order, and regions_of regroups them for the donkey tests.
 * Some tests compare with pinned values, others check rules over the whole map or repeat the work
 * in parallel. One test runs on chunks from fill_chunk instead of the repeated layout.
 */
#include "core/worldgen/passes/animal_pass.hpp"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "io/anvil/chunk_compression.hpp"
#include "core/worldgen/chunk_fill.hpp"
#include "io/anvil/entity_chunk.hpp"
#include "core/worldgen/passes/mob_spawns.hpp"
#include "io/anvil/nbt_reader.hpp"
#include "core/worldgen/vegetation_names.hpp"
#include "core/worldgen/passes/vegetation_pass.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {
namespace {

using io::anvil::decompress_chunk;
using io::anvil::encode_entity_chunk;
using io::anvil::NbtValue;
using io::anvil::read_nbt;

// ---- fixture ----------------------------------------------------------------------------------------
// A 512 × 512 map (32 × 32 chunks) and one block layout repeated in every chunk: column (x, z) is
// topped at 10 + (x + 2z) mod 7, and (7x + 3z) mod 6 picks what lies under its top (the same
// layout as animal_pass_reference.py, which computed the pinned animals below).

constexpr int32_t kMinY = 0;
// Both ends are inclusive, so the range is 32 blocks high. The highest column top is 16, which
// leaves air above every column.
constexpr int32_t kMaxY = 31;
constexpr int32_t kChunks = 32;
constexpr uint32_t kV1_19 = 3465;
constexpr uint32_t kV26_1 = 4786;

// The family that writes this DataVersion.
TargetVersion family_of(uint32_t data_version) {
  // The DataVersion must be one that these three families write. Any other value records a test
  // failure and goes on with V1_19, so the caller still gets a target.
  for (const TargetVersion t : {TargetVersion::V1_19, TargetVersion::V1_20_5, TargetVersion::V26_1}) {
    if (t.data_version() == data_version) return t;
  }
  ADD_FAILURE() << "no family writes DataVersion " << data_version;
  return TargetVersion::V1_19;
}

// The result is the y of the first air block, 10 to 16, since make_world fills only below it.
// Column (6, 12) gives 10 + 30 mod 7 = 12, so its top block is at y 11.
int32_t top_of(int32_t x, int32_t z) { return 10 + (x + 2 * z) % 7; }

// One map with the blocks of a single chunk. blocks holds ids of config.palette, so the config
// must exist before the blocks are built, and the two must stay together.
struct World {
  core::TerrainProject project;
  WorldConfig config;
  ChunkBlocks blocks;
  ColumnTops tops{};

  uint16_t id(std::string_view name) const { return config.palette_index.at(std::string(name)); }

  // The chunk's animals for the family of the DataVersion, over the layout's kMinY..max_y.
  std::vector<MobSpawn> animals(int32_t cx, int32_t cz, uint32_t data_version, int32_t max_y = kMaxY) const {
    // Works on a copy so that one World can serve several families. Only the target and the height
    // range change; the palette stays, which keeps the ids in blocks valid. blocks is laid out for
    // kMinY..kMaxY, so max_y may be lowered but must not exceed kMaxY.
    WorldConfig layout = config;
    layout.target = family_of(data_version);
    layout.min_y = kMinY;
    layout.max_y = max_y;
    PerfAccum perf;
    return apply_animals(ChunkJob{cx, cz, blocks, tops, layout, project, perf});
  }
};

// `biome_of` gives each chunk an index into `biomes`.
World make_world(const std::vector<std::string>& biomes, const std::function<uint8_t(int32_t, int32_t)>& biome_of,
                 bool animals = true) {
  World w{core::TerrainProject::new_flat(512, 512).value(), {}, {}, {}};
  // Clearing first makes index i on the map mean biomes[i], whatever new_flat put in the list. The
  // config is derived from the project further down, so the biomes have to be in place before that
  // call.
  w.project.biome_defs.clear();
  for (const std::string& id : biomes) w.project.biome_defs.push_back({id, id, {}});
  for (uint64_t z = 0; z < 512; ++z) {
    for (uint64_t x = 0; x < 512; ++x) {
      // The map holds one biome index per block column, at x + z * 512. Dividing by 16 gives the
      // chunk, so all 256 cells of a chunk start with the same index.
      w.project.set_biome_at(x + z * 512, biome_of(static_cast<int32_t>(x / 16), static_cast<int32_t>(z / 16)));
    }
  }
  core::ExportSteps steps;
  steps.animals = animals;
  w.config = WorldConfig::from_project_steps(w.project, steps, TargetVersion::V26_1).value();

  const uint16_t grass = w.id("minecraft:grass_block");
  const uint16_t water = w.id("minecraft:water");
  const uint16_t sand = w.id("minecraft:sand");
  // Each stack lists blocks from the top down, and below it the column is stone. Grass lies on
  // top, under water, under one bedrock block, or under three; the last puts it at depth 4, one
  // deeper than stands_on_its_ground looks.
  const std::vector<std::vector<uint16_t>> stacks = {
      {grass}, {water, grass}, {kBedrockId, grass}, {sand}, {kStoneId}, {kBedrockId, kBedrockId, kBedrockId, grass}};
  w.blocks.assign(section_count(kMinY, kMaxY) * kSectionBlocks, kAirId);
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t h = top_of(x, z);
      const auto& stack = stacks[static_cast<size_t>((7 * x + 3 * z) % 6)];
      for (int32_t y = kMinY; y < h; ++y) {
        // depth is 1 for the block just under the top. In column (1, 0) the stack is water over
        // grass and h is 11: y 10 has depth 1 and is water, y 9 is grass, y 8 and below are stone.
        const auto depth = static_cast<size_t>(h - y);
        w.blocks[block_index(y, kMinY, x, z)] = depth <= stack.size() ? stack[depth - 1] : kStoneId;
      }
      w.tops[static_cast<size_t>(z * 16 + x)] = static_cast<int16_t>(h);
    }
  }
  return w;
}

World uniform_world(const std::string& biome, bool animals = true) {
  return make_world({biome}, [](int32_t, int32_t) { return uint8_t{0}; }, animals);
}

// Every chunk's animals, row by row.
std::vector<std::vector<MobSpawn>> all_chunks(const World& w, uint32_t data_version) {
  // A chunk's index here is cx + cz * kChunks. regions_of and the parallel tests compute the same
  // index, so z must stay the outer loop and x the inner one.
  std::vector<std::vector<MobSpawn>> out;
  for (int32_t cz = 0; cz < kChunks; ++cz) {
    for (int32_t cx = 0; cx < kChunks; ++cx) out.push_back(w.animals(cx, cz, data_version));
  }
  return out;
}

size_t count(const std::vector<std::vector<MobSpawn>>& chunks) {
  size_t n = 0;
  for (const auto& c : chunks) n += c.size();
  return n;
}

// ---- pinned animals -----------------------------------------------------------------------------

MobTagValue B(uint8_t v) { return MobTagValue{MobTagValue::Byte{v}}; }
MobTagValue I(int32_t v) { return MobTagValue{MobTagValue::Int{v}}; }
MobTagValue S(std::string v) { return MobTagValue{MobTagValue::String{std::move(v)}}; }

// The expected values of one animal, compared exactly. The yaw is kept as the bits of its float,
// which avoids rounding in a decimal literal: 0x437749FB is about 247.29.
struct Pinned {
  std::string entity;
  double x, y, z;
  std::array<uint32_t, 4> uuid;
  uint32_t yaw_bits;
  std::vector<MobTag> tags;
};

void expect_pinned(const std::vector<MobSpawn>& got, const std::vector<Pinned>& want) {
  // On a size mismatch ASSERT returns from this helper, so the loop can index got with positions
  // from want. It does not end the calling test.
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    const MobSpawn& m = got[k];
    const Pinned& p = want[k];
    EXPECT_EQ(m.entity_id, p.entity) << k;
    EXPECT_EQ(m.x, p.x) << k;
    EXPECT_EQ(m.y, p.y) << k;
    EXPECT_EQ(m.z, p.z) << k;
    EXPECT_EQ(m.uuid, p.uuid) << k;
    EXPECT_EQ(std::bit_cast<uint32_t>(m.yaw), p.yaw_bits) << k;
    EXPECT_EQ(m.tags, p.tags) << k;
  }
}

// The Variant values 2, 770 and 258 are 0x002, 0x302 and 0x102: the group shares the low byte,
// while the next byte differs per horse. Two sheep stand in the same column at (133.5, 41.5), so
// animals may overlap. The order counts as well, because the lists are compared position by
// position.
TEST(AnimalPass, MatchesTheReferenceModelOnAPlainsChunk) {
  // Three groups: two of three sheep, one of three horses sharing their coat colour (low byte 2).
  const std::vector<Pinned> want = {
      {"minecraft:sheep", 134.5, 12.0, 44.5, {0x3F561C4Du, 0x3C1A0D0Eu, 0x3F65BC24u, 0x3EF76506u}, 0x437749FBu, {{"Color", B(0)}}},
      {"minecraft:sheep", 133.5, 16.0, 43.5, {0x3F674104u, 0x3ECC9EBBu, 0x3EBD9BD7u, 0x3E9F9988u}, 0x4320BEA7u, {{"Color", B(0)}}},
      {"minecraft:sheep", 130.5, 11.0, 42.5, {0x3E229325u, 0x3E138BF5u, 0x3F444F05u, 0x3F5FDF55u}, 0x43969E47u, {{"Color", B(0)}}},
      {"minecraft:sheep", 133.5, 12.0, 41.5, {0x3F1E21BDu, 0x3F4F0086u, 0x3EF80589u, 0x3F4DCD02u}, 0x4164172Au, {{"Color", B(0)}}},
      {"minecraft:sheep", 133.5, 12.0, 41.5, {0x3F582355u, 0x3F687F8Fu, 0x3ED70F13u, 0x3E4B1EF2u}, 0x43A0EA17u, {{"Color", B(0)}}},
      {"minecraft:sheep", 134.5, 11.0, 40.5, {0x3E4E1161u, 0x3E587794u, 0x3EE43197u, 0x3EA8BABFu}, 0x4089D469u, {{"Color", B(0)}}},
      {"minecraft:horse", 140.5, 10.0, 40.5, {0x3EA36EBDu, 0x3ECB905Cu, 0x3E937ED0u, 0x3F3BB9D8u}, 0x434693CDu, {{"Variant", I(2)}}},
      {"minecraft:horse", 139.5, 14.0, 39.5, {0x3F16DD7Du, 0x3F4B4187u, 0x3F336119u, 0x3F7EF40Cu}, 0x435A98BFu, {{"Variant", I(770)}}},
      {"minecraft:horse", 142.5, 15.0, 38.5, {0x3ED76874u, 0x3EEDB286u, 0x3EDCADCCu, 0x3E91DBF4u}, 0x43792336u, {{"Variant", I(258)}}},
  };
  const World w = uniform_world("minecraft:plains");
  expect_pinned(w.animals(8, 2, kV26_1), want);
}

// Chunk (18, 23) covers x 288..303 and z 368..383. The first sheep stands in local column (2, 0),
// whose top is 10 + 2 = 12. Its stack is number 14 mod 6 = 2, bedrock over grass, so the topmost
// block need not be the species' ground.
TEST(AnimalPass, MatchesTheReferenceModelOnATaigaChunkOfTheOldestFamily) {
  // No farm-animal variant before 1.21.5: the pig carries no tag.
  const std::vector<Pinned> want = {
      {"minecraft:sheep", 290.5, 12.0, 368.5, {0x3EA41C79u, 0x3ED7DA77u, 0x3F54E5F8u, 0x3E06A305u}, 0x435A272Eu, {{"Color", B(7)}}},
      {"minecraft:sheep", 288.5, 14.0, 370.5, {0x3E97D02Du, 0x3DF3F7FFu, 0x3E4DB450u, 0x3F13D8E6u}, 0x42E7A316u, {{"Color", B(0)}}},
      {"minecraft:pig", 294.5, 11.0, 376.5, {0x3F43B34Fu, 0x3DDDA853u, 0x3F299EF4u, 0x3F27EBE6u}, 0x435979B2u, {}},
      {"minecraft:sheep", 299.5, 11.0, 377.5, {0x3F67455Du, 0x3F03DC89u, 0x3E16DBEFu, 0x3F527E05u}, 0x435D7687u, {{"Color", B(0)}}},
      {"minecraft:sheep", 300.5, 14.0, 378.5, {0x3F5E6AA5u, 0x3F05912Fu, 0x3E8B00C7u, 0x3F59DD35u}, 0x43A31C5Eu, {{"Color", B(0)}}},
      {"minecraft:sheep", 299.5, 11.0, 377.5, {0x3EA93105u, 0x3F134714u, 0x3F61AEAFu, 0x3D49BA1Eu}, 0x3F4D16C6u, {{"Color", B(0)}}},
  };
  const World w = uniform_world("minecraft:taiga");
  expect_pinned(w.animals(18, 23, kV1_19), want);
}

// ---- where animals go ---------------------------------------------------------------------------

TEST(AnimalPass, OnlyChunksWhoseCornerLiesInATabledBiomeGetAnimals) {
  // Chunks cycle through plains, river and ocean; river chunks hold plains cells away from their
  // corner, which must not matter.
  World w = make_world({"minecraft:plains", "minecraft:river", "minecraft:ocean"},
                       [](int32_t cx, int32_t cz) { return static_cast<uint8_t>((cx + cz) % 3); });
  for (int32_t cz = 0; cz < kChunks; ++cz) {
    for (int32_t cx = 0; cx < kChunks; ++cx) {
      if ((cx + cz) % 3 != 1) continue;
      // The diagonal begins at d = 1: chunk (1, 0) gets plains in cells (17, 1) to (31, 15), while
      // its corner (16, 0) stays river.
      for (uint64_t d = 1; d < 16; ++d) {
        w.project.set_biome_at(static_cast<uint64_t>(cx * 16) + d + (static_cast<uint64_t>(cz * 16) + d) * 512, 0);
      }
    }
  }
  size_t plains_animals = 0;
  for (int32_t cz = 0; cz < kChunks; ++cz) {
    for (int32_t cx = 0; cx < kChunks; ++cx) {
      const auto mobs = w.animals(cx, cz, kV26_1);
      if ((cx + cz) % 3 == 0) {
        plains_animals += mobs.size();
      } else {
        EXPECT_TRUE(mobs.empty()) << cx << "," << cz;
      }
    }
  }
  // Without this floor the test would also pass if no chunk got any animals.
  EXPECT_GT(plains_animals, 20u);
}

// The first block below the top that is a liquid or the species' ground, within three blocks.
bool stands_on_its_ground(const World& w, const MobSpawn& m, int32_t x, int32_t z) {
  const auto ground = mob_spawns::spawnable_on(m.entity_id);
  // The animal's y is the first air block, so the search starts one lower. Blocks that are neither
  // liquid nor ground are passed over, so grass under one bedrock block counts. Grass under three
  // does not, as it lies at m.y - 4. Water met before the ground ends the search with false.
  for (int32_t y = static_cast<int32_t>(m.y) - 1; y >= static_cast<int32_t>(m.y) - 3 && y >= kMinY; --y) {
    const uint16_t id = w.blocks[block_index(y, kMinY, x, z)];
    const std::string& name = w.config.palette[id];
    if (name == "minecraft:water" || name == "minecraft:lava") return false;
    if (std::find(ground.begin(), ground.end(), name) != ground.end()) return true;
  }
  return false;
}

TEST(AnimalPass, AnimalsStandOnTheirGroundAtTheColumnTopInsideTheirChunk) {
  for (const std::string biome : {"minecraft:plains", "minecraft:taiga", "minecraft:desert", "minecraft:beach",
                                  "minecraft:jungle", "minecraft:snowy_plains", "minecraft:savanna_plateau"}) {
    const World w = uniform_world(biome);
    const auto table = mob_spawns::biome_spawns(biome);
    ASSERT_TRUE(table.has_value());
    std::set<std::string> species;
    for (const auto& e : table->entries) species.insert(std::string(e.entity));
    size_t total = 0;
    for (int32_t cz = 0; cz < kChunks; ++cz) {
      for (int32_t cx = 0; cx < kChunks; ++cx) {
        for (const MobSpawn& m : w.animals(cx, cz, kV26_1)) {
          ++total;
          SCOPED_TRACE(biome + " " + m.entity_id + " at " + std::to_string(m.x) + "," + std::to_string(m.z));
          EXPECT_TRUE(species.count(m.entity_id));
          // Animals stand at the middle of a block, so taking off the chunk origin and 0.5 must
          // leave a whole number from 0 to 15: 134.5 in chunk 8 gives 134.5 - 128 - 0.5 = 6. These
          // are asserted, not just expected, because they become array indices below.
          const double lx = m.x - cx * 16 - 0.5;
          const double lz = m.z - cz * 16 - 0.5;
          ASSERT_TRUE(lx >= 0 && lx <= 15 && lx == static_cast<int32_t>(lx));
          ASSERT_TRUE(lz >= 0 && lz <= 15 && lz == static_cast<int32_t>(lz));
          const auto x = static_cast<int32_t>(lx);
          const auto z = static_cast<int32_t>(lz);
          EXPECT_EQ(m.y, w.tops[static_cast<size_t>(z * 16 + x)]);
          EXPECT_EQ(w.blocks[block_index(static_cast<int32_t>(m.y), kMinY, x, z)], kAirId);
          EXPECT_TRUE(stands_on_its_ground(w, m, x, z));
          EXPECT_GE(m.yaw, 0.0f);
          // Both ends are allowed, so a yaw of exactly 360 passes.
          EXPECT_LE(m.yaw, 360.0f);
          EXPECT_LE(m.tags.size(), 3u);
        }
      }
    }
    EXPECT_GT(total, 0u) << biome;
  }
}

TEST(AnimalPass, SpeciesWithoutTheirGroundInTheChunkStayAway) {
  // Mooshrooms need mycelium, which this layout lacks although the palette has it.
  const World w = uniform_world("minecraft:mushroom_fields");
  ASSERT_TRUE(w.config.palette_index.count("minecraft:mycelium"));
  EXPECT_EQ(count(all_chunks(w, kV26_1)), 0u);
}

// All three runs use the same blocks and palette, so the differences come from the target alone:
// no animals at 3465, armadillos alone at 3837, and a mix of species at 4786.
TEST(AnimalPass, BadlandsSpeciesFollowTheDataVersion) {
  const World w = uniform_world("minecraft:badlands");
  EXPECT_EQ(count(all_chunks(w, kV1_19)), 0u);

  std::set<std::string> at_3837;
  for (const auto& c : all_chunks(w, 3837)) {
    for (const MobSpawn& m : c) at_3837.insert(m.entity_id);
  }
  EXPECT_EQ(at_3837, std::set<std::string>{"minecraft:armadillo"});

  std::set<std::string> newest;
  for (const auto& c : all_chunks(w, kV26_1)) {
    for (const MobSpawn& m : c) newest.insert(m.entity_id);
  }
  const std::set<std::string> allowed = {"minecraft:sheep", "minecraft:pig", "minecraft:chicken", "minecraft:cow",
                                         "minecraft:armadillo"};
  // std::includes needs sorted ranges, which std::set gives. It checks for a subset, since not
  // each of the five species has to turn up; the next line asks for at least three.
  EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), newest.begin(), newest.end()));
  EXPECT_GE(newest.size(), 3u);
}

TEST(AnimalPass, NothingWhenSwitchedOffOutsideTheMapOrOutsideTheHeightRange) {
  const World on = uniform_world("minecraft:plains");
  // Chunk (8, 2) has animals in the normal world, so its empty results further down come from the
  // one thing each case changes.
  ASSERT_FALSE(on.animals(8, 2, kV26_1).empty());
  const World off = uniform_world("minecraft:plains", false);
  EXPECT_EQ(count(all_chunks(off, kV26_1)), 0u);

  // Each pair has one coordinate just past the 0..31 chunk range, one pair for each side of the
  // map.
  for (const auto& [cx, cz] : std::vector<std::pair<int32_t, int32_t>>{{-1, 2}, {8, -1}, {32, 2}, {8, 32}}) {
    EXPECT_TRUE(on.animals(cx, cz, kV26_1).empty()) << cx << "," << cz;
  }
  // Every column top is at least 10: a world ending at 9 has no room for an animal.
  EXPECT_TRUE(on.animals(8, 2, kV26_1, 9).empty());

  // A chunk whose corner biome index lies past the biome list.
  World stray = uniform_world("minecraft:plains");
  // 128 + 32 * 512 is the corner cell of chunk (8, 2). Index 7 lies past a list of one biome, and
  // the chunk must then come back empty.
  stray.project.set_biome_at(8 * 16 + 2 * 16 * 512, 7);
  EXPECT_TRUE(stray.animals(8, 2, kV26_1).empty());
}

// The result may depend only on the chunk position and the inputs. A second sequential run catches
// state kept between calls; the parallel run catches dependence on order or thread.
TEST(AnimalPass, SameAnimalsWhateverTheChunkOrderAndThreads) {
  const World w = uniform_world("minecraft:savanna_plateau");
  const auto forward = all_chunks(w, kV26_1);
  ASSERT_GT(count(forward), 0u);
  EXPECT_EQ(all_chunks(w, kV26_1), forward);

  // The vector has its full size up front and each task writes only its own element, so the tasks
  // need no lock. They share w for reading only, and each call has its own config copy and
  // PerfAccum.
  std::vector<std::vector<MobSpawn>> parallel(forward.size());
  tbb::parallel_for(size_t{0}, parallel.size(), [&](size_t k) {
    const size_t idx = parallel.size() - 1 - k;  // reverse order across the workers
    parallel[idx] = w.animals(static_cast<int32_t>(idx % kChunks), static_cast<int32_t>(idx / kChunks), kV26_1);
  });
  EXPECT_EQ(parallel, forward);
}

// ---- on filled chunks ------------------------------------------------------------------------------

TEST(AnimalPass, AnimalsOnFilledPlainsChunksStandOnGrassBlocksUnderAirOrPlants) {
  // The default project: grass surface at height 64 everywhere; grass and flowers planted first,
  // as the per-chunk pipeline does.
  core::TerrainProject project = core::TerrainProject::new_flat(256, 256).value();
  project.biome_defs = {{"Plains", "minecraft:plains", {}}};
  core::ExportSteps steps;
  steps.animals = true;
  steps.grass_patches = true;
  steps.flowers = true;
  const WorldConfig config = WorldConfig::from_project_steps(project, steps, TargetVersion::V1_20_5).value();
  const uint16_t grass_block = config.palette_index.at("minecraft:grass_block");
  // The blocks an animal may stand in: air, or a planted grass or flower. Both name lists also
  // contain minecraft:grass_block, which is solid ground and is therefore left out. Names that
  // this config's palette lacks are skipped, as at() has no id for them.
  std::set<uint16_t> above = {kAirId};
  for (const auto& names : {grass_patch_palette_names(), flower_palette_names()}) {
    for (const std::string& n : names) {
      if (n != "minecraft:grass_block" && config.palette_index.count(n)) above.insert(config.palette_index.at(n));
    }
  }

  size_t total = 0;
  for (int32_t cz = 0; cz < 16; ++cz) {
    for (int32_t cx = 0; cx < 16; ++cx) {
      PerfAccum perf;
      ChunkJob job{cx, cz, {}, {}, config, project, perf};
      // The order matters: fill_chunk produces the blocks and tops that the later passes work on,
      // and the plants must be in place before the animals, or the test would not cover animals
      // standing in them.
      fill_chunk(cx, cz, project, config, job.blocks, job.tops);
      apply_grass_patches(job);
      apply_flowers(job);
      const auto mobs = apply_animals(job);
      // A second run on the same job must give the same list, so the pass may not alter anything
      // in the job that its own result depends on.
      EXPECT_EQ(mobs, apply_animals(job));
      const ChunkBlocks& blocks = job.blocks;
      const ColumnTops& tops = job.tops;
      for (const MobSpawn& m : mobs) {
        ++total;
        // The cast drops the .5 of the block centre. The map starts at 0, so its coordinates are
        // not negative and truncation equals rounding down.
        const auto x = static_cast<int32_t>(m.x) - cx * 16;
        const auto z = static_cast<int32_t>(m.z) - cz * 16;
        const auto y = static_cast<int32_t>(m.y);
        ASSERT_TRUE(x >= 0 && x < 16 && z >= 0 && z < 16) << m.x << "," << m.z;
        EXPECT_EQ(y, tops[static_cast<size_t>(z * 16 + x)]);
        // The surface here is grass block everywhere, so the block directly below must be one,
        // without the downward search of stands_on_its_ground.
        EXPECT_EQ(blocks[block_index(y - 1, config.min_y, x, z)], grass_block) << m.entity_id;
        const uint16_t standing_in = blocks[block_index(y, config.min_y, x, z)];
        EXPECT_TRUE(above.count(standing_in)) << config.palette[standing_in];
      }
    }
  }
  EXPECT_GT(total, 0u);
}

// ---- entity chunks --------------------------------------------------------------------------------

TEST(AnimalPass, EntityChunkOfAChunkWithAnimalsReadsBack) {
  // The way back undoes the encoding step by step, first the LZ4 compression and then the NBT. The
  // parsed values are compared with the spawns they came from, in the same order.
  const World w = uniform_world("minecraft:plains");
  const auto mobs = w.animals(8, 2, kV26_1);
  ASSERT_FALSE(mobs.empty());
  const auto packed = encode_entity_chunk(8, 2, kV26_1, mobs, kCompressionLz4);
  ASSERT_TRUE(packed.has_value());
  const auto raw = decompress_chunk(*packed, kCompressionLz4, 1 << 20);
  ASSERT_TRUE(raw.has_value());
  const auto root = read_nbt(*raw);
  ASSERT_TRUE(root.has_value()) << root.error().to_string();
  EXPECT_EQ(*root->value.find("DataVersion")->get<int32_t>(), static_cast<int32_t>(kV26_1));
  const auto* list = root->value.find("Entities")->get<NbtValue::List>();
  // The pointer and the item count are asserted because the loop below dereferences the list and
  // indexes it with positions from mobs.
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->items.size(), mobs.size());
  for (size_t k = 0; k < mobs.size(); ++k) {
    const NbtValue& e = list->items[k];
    const MobSpawn& m = mobs[k];
    EXPECT_EQ(*e.find("id")->get<std::string>(), m.entity_id);
    const auto& pos = e.find("Pos")->get<NbtValue::List>()->items;
    ASSERT_EQ(pos.size(), 3u);
    EXPECT_EQ(*pos[0].get<double>(), m.x);
    EXPECT_EQ(*pos[1].get<double>(), m.y);
    EXPECT_EQ(*pos[2].get<double>(), m.z);
    EXPECT_EQ(*e.find("Rotation")->get<NbtValue::List>()->items[0].get<float>(), m.yaw);
    NbtValue::IntArray uuid;
    // NBT integers are signed. The cast keeps the bits, so a word of 0x80000000 is expected back
    // as -2147483648.
    for (uint32_t word : m.uuid) uuid.push_back(static_cast<int32_t>(word));
    EXPECT_EQ(*e.find("UUID")->get<NbtValue::IntArray>(), uuid);
    for (const MobTag& t : m.tags) {
      // Tags are written as keys of the entity itself, next to id and Pos.
      const NbtValue* v = e.find(t.key);
      ASSERT_NE(v, nullptr) << t.key;
      // The alternative held by the variant decides which NBT type to expect. A Byte is built from
      // an unsigned value but NBT bytes are signed, so 200 is compared as -56. In the last branch
      // std::get throws if the value is not a String.
      if (const auto* b = std::get_if<MobTagValue::Byte>(&t.value.kind)) {
        EXPECT_EQ(*v->get<int8_t>(), static_cast<int8_t>(b->value));
      } else if (const auto* i = std::get_if<MobTagValue::Int>(&t.value.kind)) {
        EXPECT_EQ(*v->get<int32_t>(), i->value);
      } else {
        EXPECT_EQ(*v->get<std::string>(), std::get<MobTagValue::String>(t.value.kind).value);
      }
    }
  }
}

// ---- the named donkey -----------------------------------------------------------------------------

// The map split into four regions of 16 × 16 chunks; each region's chunks with animals in row order.
std::vector<std::vector<MobChunk>> regions_of(const std::vector<std::vector<MobSpawn>>& chunks) {
  // rx + rz * 2 numbers the regions 0 to 3: chunk (20, 3) has rx 1 and rz 0 and lands in region 1.
  // Chunks without animals are left out, so a position in a region's list is not a chunk position;
  // cx and cz are stored for that.
  std::vector<std::vector<MobChunk>> regions(4);
  for (int32_t rz = 0; rz < 2; ++rz) {
    for (int32_t rx = 0; rx < 2; ++rx) {
      for (int32_t cz = rz * 16; cz < rz * 16 + 16; ++cz) {
        for (int32_t cx = rx * 16; cx < rx * 16 + 16; ++cx) {
          const auto& mobs = chunks[static_cast<size_t>(cx + cz * kChunks)];
          if (!mobs.empty()) regions[static_cast<size_t>(rx + rz * 2)].push_back({cx, cz, mobs});
        }
      }
    }
  }
  return regions;
}

// Each region is handled by its own call, which knows only its number and the region count, yet
// together the calls must yield one donkey. 0x1755BA64 ends in two zero bits, so modulo 4 it is 0.
TEST(AnimalPass, ExactlyOneRegionNamesExactlyOneDonkey) {
  const World w = uniform_world("minecraft:plains");
  const auto regions = regions_of(all_chunks(w, kV26_1));
  // A chosen region without animals would have nothing to rename, and the count of one at the end
  // would fail for that reason alone.
  for (const auto& r : regions) ASSERT_FALSE(r.empty());

  // The map size hashes to 0x1755BA64 (computed by hand from the animal salt): region 0 of 4.
  const uint64_t chosen = 0;
  size_t changed_regions = 0;
  for (uint64_t r = 0; r < 4; ++r) {
    // The call changes a copy, so regions[r] stays as the reference. Both keep the same chunk and
    // animal order, which lets the loops compare by position.
    auto lists = regions[r];
    name_one_donkey(lists, r, 4, w.project, kV26_1);
    size_t changed = 0;
    for (size_t c = 0; c < lists.size(); ++c) {
      for (size_t k = 0; k < lists[c].mobs.size(); ++k) {
        const MobSpawn& after = lists[c].mobs[k];
        const MobSpawn& before = regions[r][c].mobs[k];
        // Any difference counts as a change. The donkey takes over an animal that was already
        // there: species and tags are replaced, with the old tags dropped, while position, UUID
        // and yaw stay.
        if (after == before) continue;
        ++changed;
        EXPECT_EQ(after.entity_id, "minecraft:donkey");
        EXPECT_EQ(after.tags, (std::vector<MobTag>{{"CustomName", S(std::string(kDonkeyName))},
                                                   {"CustomNameVisible", B(1)},
                                                   {"Tame", B(1)}}));
        EXPECT_EQ(after.x, before.x);
        EXPECT_EQ(after.y, before.y);
        EXPECT_EQ(after.z, before.z);
        EXPECT_EQ(after.uuid, before.uuid);
        EXPECT_EQ(after.yaw, before.yaw);
      }
    }
    EXPECT_LE(changed, 1u);
    if (changed == 1) {
      ++changed_regions;
      EXPECT_EQ(r, chosen);
    }
  }
  EXPECT_EQ(changed_regions, 1u);
}

// The donkey is chosen from the lists passed in, so equal animals in equal order must give the
// same one. Both sides are renamed separately and then compared chunk by chunk.
TEST(AnimalPass, DonkeyIsTheSameAnimalWhateverTheThreads) {
  const World w = uniform_world("minecraft:plains");
  const auto sequential = all_chunks(w, kV26_1);
  std::vector<std::vector<MobSpawn>> parallel(sequential.size());
  tbb::parallel_for(size_t{0}, parallel.size(), [&](size_t k) {
    parallel[k] = w.animals(static_cast<int32_t>(k % kChunks), static_cast<int32_t>(k / kChunks), kV26_1);
  });
  auto a = regions_of(sequential);
  auto b = regions_of(parallel);
  for (uint64_t r = 0; r < 4; ++r) {
    name_one_donkey(a[r], r, 4, w.project, kV26_1);
    name_one_donkey(b[r], r, 4, w.project, kV26_1);
    ASSERT_EQ(a[r].size(), b[r].size());
    for (size_t c = 0; c < a[r].size(); ++c) EXPECT_EQ(a[r][c].mobs, b[r][c].mobs);
  }
}

// The Color tag is there so that a test can see it go: the named donkey must end up with its own
// three tags and no others.
MobSpawn plain_mob(std::string id) {
  MobSpawn m;
  m.entity_id = std::move(id);
  m.tags = {{"Color", B(3)}};
  return m;
}

// The versions 4324 and 4325 sit on either side of the switch. Below it CustomName holds a JSON
// object as text, from there on the bare name. The expected JSON is joined without escaping, which
// works only for a name without quotes or backslashes.
TEST(AnimalPass, DonkeyNameIsJsonTextBefore4325AndPlainFrom4325) {
  const World w = uniform_world("minecraft:plains");
  const std::string plain(kDonkeyName);
  for (const auto& [dv, name] : std::vector<std::pair<uint32_t, std::string>>{
           {3465, "{\"text\":\"" + plain + "\"}"}, {4324, "{\"text\":\"" + plain + "\"}"}, {4325, plain}, {4786, plain}}) {
    // One region (a count of 0 counts as 1): it is always the chosen one.
    std::vector<MobChunk> chunks = {{0, 0, {plain_mob("minecraft:sheep")}}, {1, 0, {plain_mob("minecraft:cow")}}};
    name_one_donkey(chunks, 0, 0, w.project, dv);
    // Either of the two animals may be the one renamed; the test fixes only the number of donkeys
    // and the donkey's tag count and first tag.
    size_t donkeys = 0;
    for (const auto& c : chunks) {
      for (const MobSpawn& m : c.mobs) {
        if (m.entity_id != "minecraft:donkey") continue;
        ++donkeys;
        ASSERT_EQ(m.tags.size(), 3u);
        EXPECT_EQ(m.tags[0], (MobTag{"CustomName", S(name)})) << dv;
      }
    }
    EXPECT_EQ(donkeys, 1u) << dv;
  }
}

TEST(AnimalPass, NoDonkeyWithoutAnimalsOrOutsideTheChosenRegion) {
  const World w = uniform_world("minecraft:plains");
  std::vector<MobChunk> none;
  name_one_donkey(none, 0, 1, w.project, kV26_1);
  EXPECT_TRUE(none.empty());
  // These chunks are listed but hold no mobs, so there is nothing to rename, and the call must not
  // add an animal of its own.
  std::vector<MobChunk> empty_lists = {{0, 0, {}}, {1, 0, {}}};
  name_one_donkey(empty_lists, 0, 1, w.project, kV26_1);
  EXPECT_TRUE(empty_lists[0].mobs.empty() && empty_lists[1].mobs.empty());

  // Of 5 regions the map size picks region 4 (0x1755BA64 mod 5); region 0 is another one.
  const uint64_t other = 0;
  // Since 16 mod 5 is 1, the hash modulo 5 equals its hex digit sum modulo 5: 1 + 7 + 5 + 5 + 11 +
  // 10 + 6 + 4 = 49, which leaves 4.
  const std::vector<MobChunk> before = {{0, 0, {plain_mob("minecraft:sheep")}}};
  auto after = before;
  name_one_donkey(after, other, 5, w.project, kV26_1);
  EXPECT_EQ(after[0].mobs, before[0].mobs);
}

}  // namespace
}  // namespace quarrend::core::worldgen
