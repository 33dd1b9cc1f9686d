#include "core/worldgen/chunk_fill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/noise.hpp"
#include "core/project/terrain_project.hpp"
#include "core/worldgen/block_state.hpp"
#include "core/worldgen/chunk_fill_rules.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {
namespace {

using core::BlockMix;
using core::BlockProperty;
using core::PropType;

constexpr int16_t kNoWater = core::Tile::kNoWater;

// A small project of one material ("minecraft:grass_block"), no covers or objects, no global
// water (the sea lies far below the world) and the given height range.
core::TerrainProject project(uint64_t width, uint64_t depth, int16_t min_height = 0, int16_t max_height = 40) {
  core::TerrainProject p = core::TerrainProject::new_flat(width, depth).value();
  p.materials = {core::Material::solid("Grass", {}, "minecraft:grass_block")};
  p.ground_covers.clear();
  p.object_layers.clear();
  p.placed_schematics.clear();
  p.placed_objects.clear();
  p.resource_layers.clear();
  p.min_height = min_height;
  p.max_height = max_height;
  p.water_level = -30000;
  return p;
}

void set_heights(core::TerrainProject& p, float h) {
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, h);
}

WorldConfig config_of(const core::TerrainProject& p) {
  auto c = WorldConfig::from_project_steps(p, {}, TargetVersion::V1_20_5, {});
  EXPECT_TRUE(c.has_value()) << (c.has_value() ? "" : c.error().to_string());
  return std::move(c).value();
}

struct Filled {
  const WorldConfig* config = nullptr;
  ChunkBlocks blocks;
  ColumnTops tops{};

  uint16_t id(int32_t x, int32_t y, int32_t z) const { return blocks.at(block_index(y, config->min_y, x, z)); }
  const std::string& name(int32_t x, int32_t y, int32_t z) const { return config->palette.at(id(x, y, z)); }
  int16_t top(int32_t x, int32_t z) const { return tops[static_cast<size_t>(z * 16 + x)]; }
  // The names of a column from `from` up to `to`.
  std::vector<std::string> column(int32_t x, int32_t z, int32_t from, int32_t to) const {
    std::vector<std::string> out;
    for (int32_t y = from; y <= to; ++y) out.push_back(name(x, y, z));
    return out;
  }
};

Filled fill(int32_t cx, int32_t cz, const core::TerrainProject& p, const WorldConfig& c) {
  Filled f;
  f.config = &c;
  f.tops.fill(12345);
  fill_chunk(cx, cz, p, c, f.blocks, f.tops);
  return f;
}

// The stone part of a column under ground that fills whole layers up to `bulk_top`: bedrock at the
// bottom, random bedrock in the four layers above it, deepslate up to 0 and stone above.
std::string expected_ground(uint32_t x, int32_t y, uint32_t z, int32_t min_y, int32_t bulk_top) {
  if (y == min_y) return "minecraft:bedrock";
  const int32_t j = y - min_y;
  if (j <= 4 && y <= bulk_top &&
      bedrock_fraction(x, static_cast<uint32_t>(y), z) < 1.0f - 0.2f * static_cast<float>(j)) {
    return "minecraft:bedrock";
  }
  return y <= 0 ? "minecraft:deepslate" : "minecraft:stone";
}

core::GroundCover cover(const std::string& name, const std::string& block, int16_t thickness, int16_t offset = 0) {
  core::GroundCover g;
  g.name = name;
  g.blocks = {BlockMix{block, 1.0f, {}}};
  g.thickness = thickness;
  g.offset = offset;
  return g;
}

void paint(core::TerrainProject& p, uint8_t id, uint8_t alpha) {
  core::StackGrid& grid = p.stack_grid_mut(core::LayerKind::GroundCover);
  for (uint64_t i = 0; i < p.cells(); ++i) grid.add_layer(static_cast<uint32_t>(i), id, alpha);
}

// ---- column stacks -----------------------------------------------------------------------------------

TEST(ChunkFill, FlatChunkStacksBedrockDeepslateStoneAndTheSurface) {
  core::TerrainProject p = project(32, 32, -64, 320);
  set_heights(p, 64.0f);
  const WorldConfig c = config_of(p);
  ASSERT_EQ(c.min_y, -64);
  ASSERT_EQ(c.max_y, 319);
  const Filled f = fill(1, 1, p, c);
  ASSERT_EQ(f.blocks.size(), 98304u);  // 24 sections
  int random_bedrock = 0;
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      const uint32_t wx = 16 + static_cast<uint32_t>(x);
      const uint32_t wz = 16 + static_cast<uint32_t>(z);
      for (int32_t y = -64; y <= 54; ++y) {
        ASSERT_EQ(f.name(x, y, z), expected_ground(wx, y, wz, -64, 54)) << x << "," << y << "," << z;
        if (y > -64 && f.id(x, y, z) == kBedrockId) ++random_bedrock;
      }
      for (int32_t y = 55; y <= 64; ++y) ASSERT_EQ(f.name(x, y, z), "minecraft:grass_block") << y;
      for (int32_t y = 65; y <= 319; ++y) ASSERT_EQ(f.id(x, y, z), kAirId) << y;
      EXPECT_EQ(f.top(x, z), 65);
    }
  }
  // About (0.8 + 0.6 + 0.4 + 0.2) x 256 cells.
  EXPECT_GT(random_bedrock, 400);
  EXPECT_LT(random_bedrock, 620);
}

TEST(ChunkFill, ChunksOutsideTheMapStayAir) {
  core::TerrainProject p = project(16, 16);
  set_heights(p, 20.0f);
  const WorldConfig c = config_of(p);
  // Chunks left of and above the map hold no cells either: they must not repeat the first ones.
  for (const auto& [cx, cz] : std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {-1, -1}, {9, 9}}) {
    const Filled f = fill(cx, cz, p, c);
    ASSERT_EQ(f.blocks.size(), 3u * 4096) << cx << "," << cz;
    EXPECT_EQ(f.blocks, ChunkBlocks(3u * 4096, kAirId)) << cx << "," << cz;
    for (int16_t t : f.tops) ASSERT_EQ(t, c.min_y + 1);
  }
}

TEST(ChunkFill, ColumnsBeyondTheMapEdgeGetOnlyTheBedrockFloor) {
  core::TerrainProject p = project(20, 20);
  set_heights(p, 20.0f);
  const WorldConfig c = config_of(p);
  const Filled f = fill(1, 1, p, c);  // cells 16..19 of both axes lie in the map
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      if (x < 4 && z < 4) {
        for (int32_t y = 0; y <= 10; ++y) {
          ASSERT_EQ(f.name(x, y, z), expected_ground(16u + x, y, 16u + z, 0, 10)) << x << "," << y << "," << z;
        }
        for (int32_t y = 11; y <= 20; ++y) ASSERT_EQ(f.name(x, y, z), "minecraft:grass_block");
        for (int32_t y = 21; y <= 40; ++y) ASSERT_EQ(f.id(x, y, z), kAirId);
        EXPECT_EQ(f.top(x, z), 21);
      } else {
        EXPECT_EQ(f.id(x, 0, z), kBedrockId) << x << "," << z;
        for (int32_t y = 1; y <= 47; ++y) ASSERT_EQ(f.id(x, y, z), kAirId) << x << "," << y << "," << z;
        EXPECT_EQ(f.top(x, z), 1);
      }
    }
  }
}

TEST(ChunkFill, TerrainAboveTheWorldIsCutAtItsCeiling) {
  core::TerrainProject p = project(16, 16);
  set_heights(p, 100.0f);
  const WorldConfig c = config_of(p);
  ASSERT_EQ(c.max_y, 40);
  const Filled f = fill(0, 0, p, c);
  // Only the ten blocks under the (cut) top are the surface: all of them lie above the world.
  for (int32_t y = 5; y <= 40; ++y) ASSERT_EQ(f.name(3, y, 4), "minecraft:stone") << y;
  EXPECT_EQ(f.id(3, 0, 4), kBedrockId);
  EXPECT_EQ(f.top(3, 4), 41);
}

TEST(ChunkFill, HigherColumnsKeepTenSurfaceBlocksOverStone) {
  core::TerrainProject p = project(16, 16);
  set_heights(p, 12.0f);
  p.set_height_at(3 + 2 * 16, 30.0f);
  const WorldConfig c = config_of(p);
  const Filled f = fill(0, 0, p, c);
  for (int32_t y = 5; y <= 20; ++y) ASSERT_EQ(f.name(3, y, 2), "minecraft:stone") << y;
  for (int32_t y = 21; y <= 30; ++y) ASSERT_EQ(f.name(3, y, 2), "minecraft:grass_block") << y;
  EXPECT_EQ(f.top(3, 2), 31);
  EXPECT_EQ(f.name(4, 2, 2), "minecraft:stone");
  EXPECT_EQ(f.name(4, 3, 2), "minecraft:grass_block");
}

TEST(ChunkFill, ColumnSunkBelowTheWorldHoldsNoGround) {
  core::TerrainProject p = project(16, 16, -64, 100);
  set_heights(p, 10.0f);
  p.set_height_at(5 + 6 * 16, -100.0f);
  p.set_height_at(7 + 6 * 16, -64.0f);  // at the bottom of the world: no ground either
  p.water_level = 0;
  const WorldConfig c = config_of(p);
  const Filled f = fill(0, 0, p, c);
  // The sunk column floods from the bottom of the world to the sea; no bedrock, no stone.
  for (int32_t y = -64; y <= 0; ++y) ASSERT_EQ(f.name(5, y, 6), "minecraft:water") << y;
  for (int32_t y = 1; y <= 100; ++y) ASSERT_EQ(f.id(5, y, 6), kAirId) << y;
  EXPECT_EQ(f.top(5, 6), 1);
  EXPECT_EQ(f.id(7, -64, 6), kAirId);
  EXPECT_EQ(f.name(7, -63, 6), "minecraft:water");
  EXPECT_EQ(f.top(7, 6), 1);
  // Its neighbours are whole.
  EXPECT_EQ(f.id(4, -64, 6), kBedrockId);
  EXPECT_EQ(f.name(4, 10, 6), "minecraft:grass_block");
  EXPECT_EQ(f.top(4, 6), 11);
}

TEST(ChunkFill, ChunkIsTheSameInAReusedBuffer) {
  core::TerrainProject p = project(32, 16);
  set_heights(p, 18.3f);
  p.set_height_at(20, 30.0f);
  const WorldConfig c = config_of(p);
  const Filled first = fill(0, 0, p, c);
  Filled reused;
  reused.config = &c;
  reused.blocks.assign(20 * 4096, 7);  // a larger buffer left by another chunk
  fill_chunk(1, 0, p, c, reused.blocks, reused.tops);
  fill_chunk(0, 0, p, c, reused.blocks, reused.tops);
  EXPECT_EQ(reused.blocks, first.blocks);
  EXPECT_EQ(reused.tops, first.tops);
}

// A buffer handed from chunk to chunk with what is known of its empty top: whatever the chunk
// before it left, each chunk comes out as a fresh fill makes it, and the empty top it reports is
// truly empty.
TEST(ChunkFill, ReusedBufferWithKnownAirGivesTheFreshChunk) {
  core::TerrainProject p = project(56, 16, -64, 320);
  for (uint64_t z = 0; z < 16; ++z) {
    for (uint64_t x = 0; x < 56; ++x) {
      const uint64_t i = x + z * 56;
      float h = 80.0f;  // chunk 0: high ground with one spike
      if (x == 3 && z == 3) h = 250.0f;
      if (x >= 16 && x < 32) {  // chunk 1: low ground under a lake
        h = -50.0f;
        p.set_tile_water_at(i, 10);
      }
      if (x >= 32 && x < 48) h = x % 2 == 0 ? -100.0f : 30.0f;  // chunk 2: half its columns sunk
      if (x >= 48) h = 5.0f;                                      // chunk 3: partly past the map
      p.set_height_at(i, h);
    }
  }
  const WorldConfig c = config_of(p);
  const size_t sections = section_count(c.min_y, c.max_y);
  ASSERT_EQ(sections, 24u);
  const auto air_from_section = [](const ChunkBlocks& b, size_t from) {
    return std::all_of(b.begin() + static_cast<ptrdiff_t>(from * kSectionBlocks), b.end(),
                       [](uint16_t id) { return id == kAirId; });
  };

  struct Step {
    int32_t cx;
    size_t hint;             // kAirUnknown: carry on with what the fill before reported
    size_t buffer_sections;  // 0: keep the buffer as it is
  };
  // Chunk 4 lies wholly past the map. The buffer starts dirty, and once of another size with a
  // hint that belongs to no buffer of that size.
  const std::vector<Step> steps = {
      {0, kAirUnknown, 24}, {1, kAirUnknown, 0}, {4, kAirUnknown, 0}, {2, kAirUnknown, 0},
      {0, kAirUnknown, 0},  {3, kAirUnknown, 0}, {1, 3, 20},          {2, kAirUnknown, 0},
      {4, kAirUnknown, 0},  {0, kAirUnknown, 0}, {1, kAirUnknown, 0},
  };
  ChunkBlocks blocks;
  ColumnTops tops{};
  size_t known = kAirUnknown;
  for (size_t k = 0; k < steps.size(); ++k) {
    const Step& s = steps[k];
    if (s.buffer_sections != 0) blocks.assign(s.buffer_sections * kSectionBlocks, 7);
    if (s.hint != kAirUnknown) known = s.hint;
    tops.fill(12345);
    known = fill_chunk_reusing(s.cx, 0, p, c, blocks, tops, known);
    const Filled fresh = fill(s.cx, 0, p, c);
    ASSERT_EQ(blocks, fresh.blocks) << "step " << k << ", chunk " << s.cx;
    ASSERT_EQ(tops, fresh.tops) << "step " << k;
    ASSERT_LE(known, sections) << "step " << k;
    EXPECT_TRUE(air_from_section(blocks, known)) << "step " << k;
    if (s.cx == 4) {
      EXPECT_EQ(known, 0u);
    } else if (s.cx == 0) {
      EXPECT_EQ(known, static_cast<size_t>((250 + 64) / 16 + 1));  // above the spike's section
    }
  }
}

// ---- surface materials ---------------------------------------------------------------------------------

TEST(ChunkFill, MixedMaterialsPickTheirTopBlockPerCell) {
  struct Case {
    const char* label;
    core::Disposition distribution;
  };
  for (const Case& k : {Case{"white noise", core::WhiteNoise{}}, Case{"simplex", core::Simplex{0.07f}}}) {
    core::TerrainProject p = project(48, 48);
    set_heights(p, 20.0f);
    core::Material m;
    m.name = "Mix";
    m.blocks = {BlockMix{"minecraft:dirt", 1.0f, {}}, BlockMix{"minecraft:gravel", 3.0f, {}}};
    m.distribution = k.distribution;
    p.materials = {m};
    const WorldConfig c = config_of(p);
    const Filled f = fill(2, 1, p, c);
    int dirt = 0;
    for (int32_t z = 0; z < 16; ++z) {
      for (int32_t x = 0; x < 16; ++x) {
        const uint32_t wx = 32 + static_cast<uint32_t>(x);
        const uint32_t wz = 16 + static_cast<uint32_t>(z);
        const float v = std::holds_alternative<core::Simplex>(k.distribution)
                            ? core::noise::simplex_seeded(0, static_cast<float>(wx) * 0.07f,
                                                          static_cast<float>(wz) * 0.07f)
                            : mix_fraction(wx, wz);
        const std::string expected = v < 0.25f ? "minecraft:dirt" : "minecraft:gravel";
        for (int32_t y = 11; y <= 20; ++y) ASSERT_EQ(f.name(x, y, z), expected) << k.label << " " << x << "," << z;
        dirt += expected == "minecraft:dirt";
      }
    }
    EXPECT_GT(dirt, 0) << k.label;
    EXPECT_LT(dirt, 256) << k.label;
  }
}

TEST(ChunkFill, RandomPropertiesAreResolvedPerCell) {
  core::TerrainProject p = project(16, 16);
  set_heights(p, 20.0f);
  core::Material m;
  m.name = "Furnaces";
  const std::vector<BlockProperty> lit = {BlockProperty{"lit", PropType::Boolean, true, false, "", 0, 0}};
  m.blocks = {BlockMix{"minecraft:furnace", 1.0f, lit}};
  p.materials = {m};
  const WorldConfig c = config_of(p);
  const Filled f = fill(0, 0, p, c);
  int on = 0;
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      const std::string expected = resolve_random("minecraft:furnace", lit, static_cast<uint32_t>(x), static_cast<uint32_t>(z));
      ASSERT_EQ(f.name(x, 20, z), expected);
      ASSERT_EQ(f.name(x, 11, z), expected);
      on += expected == "minecraft:furnace[lit=true]";
    }
  }
  EXPECT_GT(on, 0);
  EXPECT_LT(on, 256);
}

TEST(ChunkFill, LayeredMaterialFollowsItsBandsDownFromZero) {
  core::TerrainProject p = project(16, 16);
  set_heights(p, 20.0f);
  core::Material m;
  m.name = "Mesa";
  m.blocks = {BlockMix{"minecraft:red_terracotta", 2.0f, {}}, BlockMix{"minecraft:white_terracotta", 1.0f, {}}};
  m.distribution = core::Layered{};
  p.materials = {m};
  const WorldConfig c = config_of(p);
  const Filled f = fill(0, 0, p, c);
  // Period 3: (-y) mod 3 is 0 or 1 in the red band and 2 (y mod 3 = 1) in the white one.
  for (int32_t y = 11; y <= 20; ++y) {
    EXPECT_EQ(f.name(7, y, 9), y % 3 == 1 ? "minecraft:white_terracotta" : "minecraft:red_terracotta") << y;
  }
  EXPECT_EQ(f.name(7, 10, 9), "minecraft:stone");
}

TEST(ChunkFill, LayeredRandomEntriesAreResolvedPerCell) {
  core::TerrainProject p = project(16, 16);
  set_heights(p, 20.0f);
  const std::vector<BlockProperty> lit = {BlockProperty{"lit", PropType::Boolean, true, false, "", 0, 0}};
  core::Material m;
  m.name = "Workshop";
  m.blocks = {BlockMix{"minecraft:furnace", 1.0f, lit}, BlockMix{"minecraft:stone_bricks", 1.0f, {}}};
  m.distribution = core::Layered{};
  p.materials = {m};
  core::GroundCover pickles;
  pickles.name = "Pickles";
  const std::vector<BlockProperty> count = {BlockProperty{"pickles", PropType::Number, true, false, "", 1, 4}};
  pickles.blocks = {BlockMix{"minecraft:sea_pickle", 1.0f, count}};
  pickles.distribution = core::Layered{};
  pickles.thickness = 2;
  p.ground_covers = {pickles};
  paint(p, 1, 255);
  const WorldConfig c = config_of(p);
  const Filled f = fill(0, 0, p, c);
  for (int32_t z = 0; z < 16; z += 5) {
    for (int32_t x = 0; x < 16; x += 3) {
      const std::string furnace = resolve_random("minecraft:furnace", lit, static_cast<uint32_t>(x), static_cast<uint32_t>(z));
      const std::string pickle =
          resolve_random("minecraft:sea_pickle", count, static_cast<uint32_t>(x), static_cast<uint32_t>(z));
      // Period 2: even heights in the first band, odd ones in the second.
      for (int32_t y = 11; y <= 20; ++y) ASSERT_EQ(f.name(x, y, z), y % 2 == 0 ? furnace : "minecraft:stone_bricks") << y;
      EXPECT_EQ(f.column(x, z, 21, 23), (std::vector<std::string>{pickle, pickle, "minecraft:air"}));
    }
  }
}

core::Material smoothing_snow() {
  core::Material m;
  m.name = "Snow";
  m.blocks = {BlockMix{"minecraft:snow_block", 1.0f, {}}};
  m.smooth = true;
  m.smooth_blocks = {"minecraft:snow"};
  m.smooth_prop = "layers";
  m.smooth_steps = 8;
  return m;
}

TEST(ChunkFill, SmoothedTopTakesThePartialBlockOfItsStep) {
  core::TerrainProject p = project(16, 16);
  set_heights(p, 20.0f);
  p.materials = {smoothing_snow()};
  p.water_level = 30;
  struct Case {
    int32_t x;
    float height;
    int16_t water;
    const char* top;
  };
  const std::vector<Case> cases = {
      {0, 30.2f, kNoWater, "minecraft:snow[layers=6,waterlogged=true]"},  // f 0.7: step 6; sea at the top
      {1, 29.2f, kNoWater, "minecraft:snow[layers=6,waterlogged=true]"},  // under the sea: water above
      {2, 31.2f, kNoWater, "minecraft:snow[layers=6]"},                   // above the sea
      {3, 30.45f, kNoWater, "minecraft:snow_block"},                      // f 0.95: step 8 is the full block
      {4, 29.6f, kNoWater, "minecraft:snow[layers=1,waterlogged=true]"},  // f 0.1 (top 30)
      {5, 30.2f, -20010, "minecraft:snow[layers=6]"},                     // drained: flooded but dry at the top
  };
  for (const Case& k : cases) {
    p.set_height_at(static_cast<uint64_t>(k.x), k.height);
    p.set_tile_water_at(static_cast<uint64_t>(k.x), k.water);
  }
  const WorldConfig c = config_of(p);
  const Filled f = fill(0, 0, p, c);
  for (const Case& k : cases) {
    const int32_t top = static_cast<int32_t>(std::lround(k.height));
    EXPECT_EQ(f.name(k.x, top, 0), k.top) << k.x;
    EXPECT_EQ(f.name(k.x, top - 1, 0), "minecraft:snow_block") << k.x;
    const int32_t surface = std::max(top + 1, 31);
    EXPECT_EQ(f.top(k.x, 0), surface) << k.x;
    for (int32_t y = top + 1; y <= 30; ++y) EXPECT_EQ(f.name(k.x, y, 0), "minecraft:water") << k.x << " " << y;
    EXPECT_EQ(f.id(k.x, surface, 0), kAirId) << k.x;
  }
}

// ---- fluids ----------------------------------------------------------------------------------------------

TEST(ChunkFill, FluidFollowsTheCellsWater) {
  struct Case {
    const char* label;
    float height;
    int16_t water;
    uint8_t fluid;
    int16_t global;
    const char* block;  // nullptr: no fluid
    int32_t level;
  };
  const std::vector<Case> cases = {
      {"sea", 20.0f, kNoWater, 0, 30, "minecraft:water", 30},
      {"sea at the top", 30.0f, kNoWater, 0, 30, nullptr, 0},
      {"sea above the world", 20.0f, kNoWater, 0, 200, "minecraft:water", 100},
      {"lake above the sea", 20.0f, 35, 0, 30, "minecraft:water", 35},
      {"lake below the sea", 20.0f, 25, 0, 30, "minecraft:water", 30},
      {"low lake keeps its own level", -20.0f, -5, 0, 30, "minecraft:water", -5},
      {"lava", 20.0f, 35, 1, 30, "minecraft:lava", 35},
      {"drained then flooded", 20.0f, -20010, 0, 62, "minecraft:water", 62},
      {"drained lava flooded", 20.0f, -20010, 1, 62, "minecraft:lava", 62},
      {"drained and dry", -125.0f, -19900, 0, -120, nullptr, 0},
      {"drained under its own mark", 5.0f, -20010, 0, 8, nullptr, 0},
      {"drained at its own mark", 5.0f, -20010, 0, 10, nullptr, 0},
      {"drained just over its mark", 5.0f, -20010, 0, 11, "minecraft:water", 11},
  };
  for (const Case& k : cases) {
    core::TerrainProject p = project(16, 16, -128, 100);
    set_heights(p, k.height);
    p.water_level = k.global;
    for (uint64_t i = 0; i < p.cells(); ++i) {
      p.set_tile_water_at(i, k.water);
      p.set_fluid_at(i, k.fluid);
    }
    const WorldConfig c = config_of(p);
    const Filled f = fill(0, 0, p, c);
    const int32_t top = static_cast<int32_t>(k.height);
    EXPECT_EQ(f.name(9, top, 2), "minecraft:grass_block") << k.label;
    if (k.block == nullptr) {
      EXPECT_EQ(f.id(9, top + 1, 2), kAirId) << k.label;
      EXPECT_EQ(f.top(9, 2), top + 1) << k.label;
      continue;
    }
    for (int32_t y = top + 1; y <= k.level; ++y) ASSERT_EQ(f.name(9, y, 2), k.block) << k.label << " " << y;
    if (k.level < 100) {
      EXPECT_EQ(f.id(9, k.level + 1, 2), kAirId) << k.label;
    }
    EXPECT_EQ(f.top(9, 2), k.level + 1) << k.label;
  }
}

// ---- ground covers --------------------------------------------------------------------------------------

TEST(ChunkFill, CoverPresenceFollowsAlphaAndPlacement) {
  core::TerrainProject p = project(16, 16);
  set_heights(p, 20.0f);
  core::GroundCover snow = cover("Snow", "minecraft:snow", 1);
  snow.placement = 0.5f;
  p.ground_covers = {cover("Unused", "minecraft:dirt", 1), snow, cover("Empty", "minecraft:sand", 0)};
  paint(p, 2, 200);
  paint(p, 3, 255);  // thickness 0: nothing
  paint(p, 9, 255);  // no such cover
  const WorldConfig c = config_of(p);
  const Filled f = fill(0, 0, p, c);
  int present = 0;
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      const bool on = cover_fraction(2, static_cast<uint32_t>(x), static_cast<uint32_t>(z)) < (200.0f / 255.0f) * 0.5f;
      ASSERT_EQ(f.name(x, 21, z), on ? "minecraft:snow" : "minecraft:air") << x << "," << z;
      ASSERT_EQ(f.name(x, 20, z), "minecraft:grass_block");
      ASSERT_EQ(f.top(x, z), on ? 22 : 21);
      present += on;
    }
  }
  EXPECT_GT(present, 60);
  EXPECT_LT(present, 140);
}

TEST(ChunkFill, CoverRunsLayBodyUnderCap) {
  struct Case {
    const char* label;
    core::GroundCover cover;
    std::vector<std::string> above_top;  // from the top block up
  };
  core::GroundCover tall = cover("Tall", "minecraft:tall_grass", 2);
  tall.tall = true;
  core::GroundCover snow = cover("Snow", "minecraft:snow", 2);
  snow.smooth = true;
  snow.smooth_prop = " layers ";
  snow.smooth_steps = 8;
  core::GroundCover pickles = cover("Pickles", "minecraft:sea_pickle", 1);
  pickles.blocks[0].properties = {BlockProperty{"pickles", PropType::Number, true, false, "", 1, 4}};
  core::GroundCover drifts = cover("Drifts", "minecraft:snow", 2);
  drifts.blocks[0].properties = {BlockProperty{"layers", PropType::Number, false, true, "", 1, 8}};
  core::GroundCover mossy = cover("Moss", "minecraft:moss_block", 3, -3);  // replaces the top three
  core::GroundCover air = cover("Air", "minecraft:air", 2);

  // Height 20.2: the fraction 0.7 gives smoothing step 6 of 8 and height value 6 of 1..8.
  const std::vector<Case> cases = {
      {"tall plant", tall, {"minecraft:grass_block", "minecraft:tall_grass[half=lower]", "minecraft:tall_grass[half=upper]"}},
      {"smoothed", snow, {"minecraft:grass_block", "minecraft:snow[layers=8]", "minecraft:snow[layers=6]"}},
      {"random", pickles, {"minecraft:grass_block", resolve_random("minecraft:sea_pickle", pickles.blocks[0].properties, 3, 5)}},
      {"height driven", drifts, {"minecraft:grass_block", "minecraft:snow[layers=8]", "minecraft:snow[layers=6]"}},
      {"sunk into the ground", mossy, {"minecraft:moss_block", "minecraft:air"}},
      {"air", air, {"minecraft:grass_block", "minecraft:air"}},
  };
  for (const Case& k : cases) {
    core::TerrainProject p = project(16, 16);
    set_heights(p, 20.2f);
    p.ground_covers = {k.cover};
    paint(p, 1, 255);
    const WorldConfig c = config_of(p);
    const Filled f = fill(0, 0, p, c);
    EXPECT_EQ(f.column(3, 5, 20, 20 + static_cast<int32_t>(k.above_top.size()) - 1), k.above_top) << k.label;
    if (k.label == std::string("sunk into the ground")) {
      EXPECT_EQ(f.column(3, 5, 17, 19), (std::vector<std::string>{"minecraft:grass_block", "minecraft:moss_block",
                                                                   "minecraft:moss_block"}));
    }
  }
}

TEST(ChunkFill, CoverRunClippedAtTheCeilingLosesItsCap) {
  core::TerrainProject p = project(16, 16);
  set_heights(p, 39.0f);
  core::GroundCover tall = cover("Tall", "minecraft:tall_grass", 2);
  tall.tall = true;
  p.ground_covers = {tall};
  paint(p, 1, 255);
  const WorldConfig c = config_of(p);
  const Filled f = fill(0, 0, p, c);
  EXPECT_EQ(f.name(8, 40, 8), "minecraft:tall_grass[half=lower]");
  EXPECT_EQ(f.top(8, 8), 41);
}

TEST(ChunkFill, CoversUnderWaterAreWaterlogged) {
  core::TerrainProject p = project(16, 16);
  set_heights(p, 20.0f);
  p.water_level = 22;
  p.set_fluid_at(1, 1);  // a lava cell keeps its cover dry
  p.set_tile_water_at(1, 22);
  p.ground_covers = {cover("Kelp", "minecraft:seagrass", 3)};
  paint(p, 1, 255);
  const WorldConfig c = config_of(p);
  const Filled f = fill(0, 0, p, c);
  EXPECT_EQ(f.column(0, 0, 21, 24), (std::vector<std::string>{"minecraft:seagrass[waterlogged=true]",
                                                               "minecraft:seagrass[waterlogged=true]",
                                                               "minecraft:seagrass", "minecraft:air"}));
  EXPECT_EQ(f.top(0, 0), 24);
  EXPECT_EQ(f.column(1, 0, 21, 23),
            (std::vector<std::string>{"minecraft:seagrass", "minecraft:seagrass", "minecraft:seagrass"}));
}

TEST(ChunkFill, LayeredCoverPicksItsBandPerHeight) {
  core::TerrainProject p = project(16, 16);
  set_heights(p, 20.0f);
  core::GroundCover dunes;
  dunes.name = "Dunes";
  dunes.blocks = {BlockMix{"minecraft:sand", 1.0f, {}}, BlockMix{"minecraft:sandstone", 1.0f, {}},
                  BlockMix{"minecraft:air", 1.0f, {}}};
  dunes.distribution = core::Layered{};
  dunes.thickness = 5;
  p.ground_covers = {dunes};
  paint(p, 1, 255);
  const WorldConfig c = config_of(p);
  const Filled f = fill(0, 0, p, c);
  // Period 3 from y = 0 down: (-y) mod 3 is 0 for sand, 1 for sandstone, 2 for air (left alone).
  EXPECT_EQ(f.column(6, 6, 21, 25),
            (std::vector<std::string>{"minecraft:sand", "minecraft:air", "minecraft:sandstone", "minecraft:sand",
                                      "minecraft:air"}));
  EXPECT_EQ(f.top(6, 6), 26);
}

// ---- objects -------------------------------------------------------------------------------------------

// 2 x 2 x 1: a log at the anchor corner, air beside it, two leaves above.
std::shared_ptr<const core::Schematic> bush() {
  auto s = std::make_shared<core::Schematic>();
  s->palette = {"minecraft:air", "minecraft:oak_log[axis=y]", "minecraft:oak_leaves"};
  s->air_mask = {true, false, false};
  s->size = {2, 2, 1};
  s->blocks = {1, 0, 2, 2};
  s->origin = {0, 0, 0};
  return s;
}

TEST(ChunkFill, ObjectsArePastedAcrossChunksAndWaterlogged) {
  core::TerrainProject p = project(32, 16);
  set_heights(p, 10.0f);
  p.placed_schematics.resize(1);
  p.placed_schematics[0].schematic = bush();
  p.placed_objects = {{0, 15, 3, 0, 0}};  // corner at (15, 11, 3): across chunks 0 and 1
  p.set_tile_water_at(16 + 3 * 32, 15);   // the right half stands in a pond
  const WorldConfig c = config_of(p);

  const Filled left = fill(0, 0, p, c);
  EXPECT_EQ(left.column(15, 3, 10, 13), (std::vector<std::string>{"minecraft:grass_block", "minecraft:oak_log[axis=y]",
                                                                  "minecraft:oak_leaves", "minecraft:air"}));
  EXPECT_EQ(left.top(15, 3), 13);
  EXPECT_EQ(left.top(14, 3), 11);

  const Filled right = fill(1, 0, p, c);
  EXPECT_EQ(right.column(0, 3, 10, 16),
            (std::vector<std::string>{"minecraft:grass_block", "minecraft:water",
                                      "minecraft:oak_leaves[waterlogged=true]", "minecraft:water", "minecraft:water",
                                      "minecraft:water", "minecraft:air"}));
  EXPECT_EQ(right.top(0, 3), 16);
  EXPECT_EQ(right.top(1, 3), 11);
}

}  // namespace
}  // namespace quarrend::core::worldgen
