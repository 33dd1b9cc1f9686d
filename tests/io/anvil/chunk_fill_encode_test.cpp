// A filled chunk through the encoder and back through the NBT reader: the biomes and heightmap the
// game reads must agree with the filled columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/chunk_encoder.hpp"
#include "core/worldgen/chunk_fill.hpp"
#include "io/anvil/nbt_reader.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::io::anvil {

using core::worldgen::BiomeGrid;
using core::worldgen::ChunkBlocks;
using core::worldgen::ColumnTops;
using core::worldgen::fill_chunk;
using core::worldgen::kCompressionZlib;
using core::worldgen::section_of;
using core::worldgen::TargetVersion;
using core::worldgen::WorldConfig;

namespace {

const NbtValue& child(const NbtValue& v, std::string_view name) {
  const NbtValue* found = v.find(name);
  if (found == nullptr) {
    ADD_FAILURE() << "missing " << name;
    static const NbtValue empty = NbtValue::make_compound();
    return empty;
  }
  return *found;
}

std::set<std::string> string_list(const NbtValue& v) {
  std::set<std::string> out;
  const auto* list = v.get<NbtValue::List>();
  if (list == nullptr) return out;
  for (const NbtValue& item : list->items) {
    if (const auto* s = item.get<std::string>()) out.insert(*s);
  }
  return out;
}

// Values of `bits` bits packed from the least significant end, 64 / bits per long.
std::vector<uint32_t> unpack(const NbtValue::LongArray& longs, size_t count, unsigned bits) {
  std::vector<uint32_t> out;
  const size_t per_long = 64 / bits;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t word = static_cast<uint64_t>(longs.at(i / per_long));
    out.push_back(static_cast<uint32_t>((word >> ((i % per_long) * bits)) & ((uint64_t{1} << bits) - 1)));
  }
  return out;
}

TEST(ChunkFillEncode, FilledChunkDecodesWithItsBiomesAndHeightmap) {
  // 24 x 16 cells: chunk 1 holds cells 16..23 of each row and eight columns outside the map.
  core::TerrainProject p = core::TerrainProject::new_flat(24, 16).value();
  p.materials = {core::Material::solid("Grass", {}, "minecraft:grass_block")};
  p.ground_covers.clear();
  p.placed_objects.clear();
  p.water_level = 62;
  for (uint64_t z = 0; z < 16; ++z) {
    for (uint64_t x = 0; x < 24; ++x) {
      const uint64_t i = x + z * 24;
      p.set_height_at(i, x < 20 ? 58.0f : 70.0f + static_cast<float>(z));
      p.set_biome_at(i, x < 20 ? 2 : 1);
    }
  }
  const TargetVersion target = TargetVersion::V1_20_5;
  const WorldConfig c = WorldConfig::from_project_steps(p, {}, target).value();

  ChunkBlocks blocks;
  ColumnTops tops{};
  fill_chunk(1, 0, p, c, blocks, tops);
  BiomeGrid biomes{};
  for (uint64_t z = 0; z < 16; ++z) {
    for (uint64_t x = 0; x < 8; ++x) biomes[z * 16 + x] = p.biome_at(16 + x + z * 24);
  }
  std::vector<std::string> biome_names;
  for (const core::BiomeDef& b : p.biome_defs) biome_names.push_back(b.id);

  const std::vector<Bytes> entries = build_palette_entries(c.palette).value();
  const int32_t height = c.max_y - c.min_y + 1;
  const Bytes packed =
      encode_chunk({1, 0, blocks, biomes, {}}, {entries, biome_names, section_of(c.min_y), target.data_version(),
                                                c.min_y, height, kCompressionZlib})
          .value();
  const Bytes nbt = decompress_chunk(packed, kCompressionZlib, size_t{1} << 24).value();
  const NamedNbt root = read_nbt(nbt).value();

  EXPECT_EQ(child(root.value, "xPos").as_integer(), 1);
  EXPECT_EQ(child(root.value, "zPos").as_integer(), 0);

  // Every written section carries the chunk's two biomes: the desert cells 16..19 and the forest
  // cells 20..23 (the columns outside the map read biome 0, plains).
  const auto* sections = child(root.value, "sections").get<NbtValue::List>();
  ASSERT_NE(sections, nullptr);
  ASSERT_FALSE(sections->items.empty());
  std::set<int64_t> ys;
  for (const NbtValue& s : sections->items) {
    ys.insert(child(s, "Y").as_integer().value_or(-999));
    EXPECT_EQ(string_list(child(child(s, "biomes"), "palette")),
              (std::set<std::string>{"minecraft:desert", "minecraft:forest", "minecraft:plains"}));
  }
  // Sections from the bottom up to the one holding the highest block (y 85, section 5).
  EXPECT_EQ(*ys.begin(), -4);
  EXPECT_EQ(*ys.rbegin(), 5);

  // The section of y 48..63 holds the low cells' surface and water, the stone under the high
  // cells' surface, and air.
  for (const NbtValue& s : sections->items) {
    if (child(s, "Y").as_integer() != 3) continue;
    const std::set<std::string> names = [&] {
      std::set<std::string> out;
      const auto* list = child(child(s, "block_states"), "palette").get<NbtValue::List>();
      if (list == nullptr) return out;
      for (const NbtValue& e : list->items) {
        if (const auto* n = child(e, "Name").get<std::string>()) out.insert(*n);
      }
      return out;
    }();
    EXPECT_EQ(names, (std::set<std::string>{"minecraft:air", "minecraft:grass_block", "minecraft:stone", "minecraft:water"}));
  }

  // WORLD_SURFACE counts from the world's bottom: one above the highest block, as the tops say.
  const auto* longs = child(child(root.value, "Heightmaps"), "WORLD_SURFACE").get<NbtValue::LongArray>();
  ASSERT_NE(longs, nullptr);
  const std::vector<uint32_t> surface = unpack(*longs, 256, 9);  // 384 layers need 9 bits
  for (size_t col = 0; col < 256; ++col) {
    const size_t x = col % 16;
    const size_t z = col / 16;
    int32_t expected_top = 1 + c.min_y;                                    // outside: the bedrock floor
    if (x < 4) expected_top = 63;                                          // water up to 62
    if (x >= 4 && x < 8) expected_top = 71 + static_cast<int32_t>(z);      // dry land
    EXPECT_EQ(tops[col], expected_top) << col;
    EXPECT_EQ(static_cast<int32_t>(surface[col]), tops[col] - c.min_y) << col;
  }
}

}  // namespace
}  // namespace quarrend::io::anvil
