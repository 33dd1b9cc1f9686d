#include "core/worldgen/block_names.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/layers/defaults.hpp"
#include "core/layers/vanilla.hpp"
#include "core/worldgen/mob_support.hpp"
#include "core/worldgen/vegetation_names.hpp"

namespace quarrend::core::worldgen {
namespace {

const TargetVersion kTargets[] = {TargetVersion::V1_19, TargetVersion::V1_20_5, TargetVersion::V26_1};

std::string base_of(std::string_view state) { return std::string(state.substr(0, state.find('['))); }

std::set<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::set<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.insert(line);
  }
  return out;
}

// The block lists of the game per version name, as generate.js wrote them beside candidates.txt.
std::map<std::string, std::set<std::string>> known_blocks() {
  std::map<std::string, std::set<std::string>> known;
  for (const std::string& line : read_lines(std::string(QUARREND_TEST_DATA) + "/block_names/known_blocks.tsv")) {
    const size_t tab = line.find('\t');
    known[line.substr(0, tab)].insert(line.substr(tab + 1));
  }
  return known;
}

// Every block the exporter places by itself, in the spelling its code uses.
std::set<std::string> exporter_blocks() {
  std::set<std::string> names = {"minecraft:air",       "minecraft:stone",    "minecraft:bedrock",
                                 "minecraft:deepslate", "minecraft:water",    "minecraft:lava",
                                 "minecraft:glow_lichen", "minecraft:andesite", "minecraft:diorite",
                                 "minecraft:granite",   "minecraft:tuff",     "minecraft:ice",
                                 "minecraft:frosted_ice", "minecraft:packed_ice", "minecraft:blue_ice"};
  auto add = [&](const auto& list) {
    for (const auto& n : list) names.insert(base_of(n));
  };
  add(cactus_palette_names());
  add(grass_patch_palette_names());
  add(flower_palette_names());
  add(sugar_cane_palette_names());
  add(mob_support_palette_names());
  for (const core::ResourceLayer& layer : {core::vanilla::vanilla_ore_layer(), core::vanilla::vanilla_geo_layer()}) {
    for (const core::ResourceBlock& b : layer.blocks) {
      names.insert(base_of(b.block));
      names.insert(base_of(b.deepslate_block));
    }
  }
  for (const core::Material& m : core::layers::default_materials()) {
    for (const core::BlockMix& b : m.blocks) names.insert(base_of(b.block));
    for (const std::string& b : m.smooth_blocks) names.insert(base_of(b));
  }
  for (const core::GroundCover& c : core::layers::default_ground_covers()) {
    for (const core::BlockMix& b : c.blocks) names.insert(base_of(b.block));
  }
  names.erase("");
  return names;
}

TEST(BlockNames, EveryBlockTheExporterWritesExistsInTheVersionTheWorldClaims) {
  const auto known = known_blocks();
  const std::set<std::string> candidates =
      read_lines(std::string(QUARREND_TEST_DATA) + "/block_names/candidates.txt");
  for (const std::string& name : exporter_blocks()) {
    // A new built-in block must be added to candidates.txt and the table regenerated.
    ASSERT_TRUE(candidates.contains(name)) << name << " is missing from tests/data/block_names/candidates.txt";
    for (TargetVersion t : kTargets) {
      const auto& blocks = known.at(std::string(t.version_name()));
      const std::string written = name_for_target(name, t);
      EXPECT_TRUE(blocks.contains(written)) << name << " is written as " << written << " for " << t.version_name();
      EXPECT_EQ(exists_in_target(name, t), blocks.contains(name)) << name << " in " << t.version_name();
    }
  }
}

TEST(BlockNames, RenamedBlocksKeepTheirPropertiesAndNewBlocksBecomeAirInOlderTargets) {
  struct Case {
    std::string_view state;
    TargetVersion target;
    std::string_view written;
  };
  const Case cases[] = {
      {"minecraft:grass", TargetVersion::V1_19, "minecraft:grass"},
      {"minecraft:grass", TargetVersion::V1_20_5, "minecraft:short_grass"},
      {"minecraft:short_grass[waterlogged=true]", TargetVersion::V1_19, "minecraft:grass[waterlogged=true]"},
      {"short_grass", TargetVersion::V26_1, "short_grass"},
      {"grass", TargetVersion::V26_1, "minecraft:short_grass"},
      {"minecraft:open_eyeblossom", TargetVersion::V1_20_5, "minecraft:air"},
      {"minecraft:open_eyeblossom", TargetVersion::V26_1, "minecraft:open_eyeblossom"},
      {"minecraft:grass_block[snowy=false]", TargetVersion::V1_20_5, "minecraft:grass_block[snowy=false]"},
      {"mymod:grass", TargetVersion::V1_20_5, "mymod:grass"},
  };
  for (const Case& c : cases) EXPECT_EQ(name_for_target(c.state, c.target), c.written) << c.state;
}

}  // namespace
}  // namespace quarrend::core::worldgen
