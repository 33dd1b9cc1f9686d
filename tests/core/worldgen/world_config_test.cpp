#include "core/worldgen/world_config.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "core/objects/project_scatter.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::worldgen {
namespace {

using core::BlockMix;
using core::BlockProperty;
using core::PropType;

const std::vector<std::string> kBase = {"minecraft:air", "minecraft:stone", "minecraft:bedrock", "minecraft:deepslate"};

core::TerrainProject empty_project(uint64_t width = 4, uint64_t depth = 4) {
  core::TerrainProject p = core::TerrainProject::new_flat(width, depth).value();
  p.materials.clear();
  p.ground_covers.clear();
  p.object_layers.clear();
  p.placed_schematics.clear();
  p.placed_objects.clear();
  p.resource_layers.clear();
  return p;
}

WorldConfig build(const core::TerrainProject& p, const core::ExportSteps& steps = {},
                  TargetVersion target = TargetVersion::V1_19, std::span<const ScatteredObject> scattered = {}) {
  auto c = WorldConfig::from_project_steps(p, steps, target, scattered);
  EXPECT_TRUE(c.has_value()) << (c.has_value() ? "" : c.error().to_string());
  return std::move(c).value();
}

void expect_consistent(const WorldConfig& c) {
  EXPECT_EQ(std::set<std::string>(c.palette.begin(), c.palette.end()).size(), c.palette.size());
  for (size_t i = 0; i < c.palette.size(); ++i) EXPECT_EQ(c.palette_index.at(c.palette[i]), i) << c.palette[i];
  for (const auto& [name, id] : c.palette_index) EXPECT_LT(id, c.palette.size()) << name;
  for (const auto& [id, twin] : c.waterlogged) {
    EXPECT_LT(id, c.palette.size());
    EXPECT_LT(twin, c.palette.size());
  }
}

TEST(WorldConfig, EmptyProjectWithEverySwitchOff) {
  const WorldConfig c = build(empty_project());
  std::vector<std::string> expected = kBase;
  expected.insert(expected.end(), {"minecraft:water", "minecraft:lava"});
  EXPECT_EQ(c.palette, expected);
  EXPECT_EQ(c.water, 4);
  EXPECT_EQ(c.lava, 5);
  EXPECT_TRUE(c.cave_decorations.empty());
  EXPECT_TRUE(c.ore_hosts.empty());
  EXPECT_EQ(c.width, 4u);
  EXPECT_EQ(c.min_y, -64);
  EXPECT_EQ(c.max_y, 319);  // the default range ends one below 320 in the world
  expect_consistent(c);
}

TEST(WorldConfig, HeightRangeIsClampedToTheWorld) {
  core::TerrainProject p = empty_project();
  p.min_height = -3000;
  p.max_height = 3000;
  const WorldConfig c = build(p);
  EXPECT_EQ(c.min_y, -2032);
  EXPECT_EQ(c.max_y, 2031);
  p.min_height = 0;
  p.max_height = 0;
  const WorldConfig flat = build(p);
  EXPECT_EQ(flat.min_y, 0);
  EXPECT_EQ(flat.max_y, 0);
}

TEST(WorldConfig, CavesInternLavaBeforeTheLichens) {
  core::ExportSteps steps;
  steps.vanilla_caves = true;
  const WorldConfig c = build(empty_project(), steps);
  ASSERT_EQ(c.cave_decorations.size(), 6u);
  EXPECT_EQ(c.palette[c.lava], "minecraft:lava");
  EXPECT_EQ(c.palette[c.cave_decorations[0]], "minecraft:glow_lichen[down=true]");
  EXPECT_EQ(c.palette[c.cave_decorations[5]], "minecraft:glow_lichen[east=true]");
  for (uint16_t id : c.cave_decorations) EXPECT_LT(c.lava, id);
}

TEST(WorldConfig, OreHostsOnlyWithResources) {
  core::TerrainProject p = empty_project();
  p.resource_layers.push_back(core::ResourceLayer::make("Iron", {}, "minecraft:iron_ore"));
  p.resource_layers.push_back(core::ResourceLayer::make("Other", {}, "minecraft:gold_ore"));
  EXPECT_TRUE(build(p).ore_hosts.empty());

  core::ExportSteps steps;
  steps.resource_layers = {"Iron", "Iron", "Missing"};
  const WorldConfig c = build(p, steps);
  ASSERT_EQ(c.ore_hosts.size(), 6u);
  EXPECT_FALSE(c.ore_hosts.at(c.palette_index.at("minecraft:granite")));
  EXPECT_TRUE(c.ore_hosts.at(c.palette_index.at("minecraft:deepslate")));
  EXPECT_TRUE(c.ore_hosts.at(c.palette_index.at("minecraft:tuff")));
  EXPECT_TRUE(c.palette_index.contains("minecraft:iron_ore"));
  EXPECT_TRUE(c.palette_index.contains("minecraft:deepslate_iron_ore"));
  EXPECT_FALSE(c.palette_index.contains("minecraft:gold_ore"));  // its layer is not listed
  // iron ore and its twin right after water, then the hosts (stone keeps id 1).
  EXPECT_EQ(c.palette[4], "minecraft:water");
  EXPECT_EQ(c.palette[5], "minecraft:iron_ore");
  EXPECT_EQ(c.palette[6], "minecraft:deepslate_iron_ore");
  expect_consistent(c);
}

TEST(WorldConfig, MixedMaterialsCoversAndPassNames) {
  core::TerrainProject p = empty_project();
  p.materials.push_back(core::Material::solid("Sand", {}, "minecraft:sand"));
  core::Material furnace;
  furnace.name = "Lit";
  furnace.blocks = {BlockMix{"minecraft:furnace", 1.0f, {BlockProperty{"lit", PropType::Boolean, true, false, "", 0, 0}}}};
  p.materials.push_back(furnace);
  core::GroundCover grass;
  grass.name = "Grass";
  grass.blocks = {BlockMix{"minecraft:short_grass", 1.0f, {}}};
  p.ground_covers.push_back(grass);
  core::ExportSteps steps;
  steps.cactus = true;
  steps.grass_patches = true;
  steps.flowers = true;
  steps.sugar_cane = true;
  steps.animals = true;

  const WorldConfig old = build(p, steps, TargetVersion::V1_19);
  // Sand was interned by its material and keeps that id.
  EXPECT_EQ(old.palette[4], "minecraft:sand");
  EXPECT_EQ(std::get<MixBlock::Fixed>(old.material_mixes[0][0].first.kind).id, 4);
  EXPECT_EQ(old.palette[5], "minecraft:furnace[lit=false]");
  EXPECT_EQ(old.palette[6], "minecraft:furnace[lit=true]");
  // The cover's short grass is written as 1.20.1 knows it, and both spellings find it.
  EXPECT_EQ(old.palette[7], "minecraft:grass");
  EXPECT_EQ(old.palette[8], "minecraft:grass[waterlogged=true]");
  EXPECT_EQ(old.palette_index.at("minecraft:short_grass"), 7);
  EXPECT_EQ(old.cover_mixes[0][0].first.fixed->block, 7);
  EXPECT_EQ(old.waterlogged.at(7), 8);
  EXPECT_EQ(old.palette[9], "minecraft:water");
  // The eyeblossom does not exist in 1.20.1: it is left out rather than written.
  EXPECT_FALSE(old.palette_index.contains("minecraft:open_eyeblossom"));
  EXPECT_TRUE(old.palette_index.contains("minecraft:cactus"));
  EXPECT_TRUE(old.palette_index.contains("minecraft:sunflower[half=upper]"));
  EXPECT_TRUE(old.palette_index.contains("minecraft:muddy_mangrove_roots"));
  expect_consistent(old);

  const WorldConfig newest = build(p, steps, TargetVersion::V26_1);
  EXPECT_EQ(newest.palette[7], "minecraft:short_grass");
  EXPECT_EQ(newest.palette_index.at("minecraft:grass"), 7);
  EXPECT_TRUE(newest.palette_index.contains("minecraft:open_eyeblossom"));
  for (const std::string& n : newest.palette) EXPECT_NE(n.rfind("minecraft:grass[", 0), 0u) << n;
  expect_consistent(newest);
}

TEST(WorldConfig, TooManyStatesFailTheBuildWithTheBlockNamed) {
  core::TerrainProject p = empty_project();
  core::Material wide;
  wide.name = "Wide";
  wide.blocks = {BlockMix{"minecraft:x", 1.0f, {BlockProperty{"n", PropType::Number, true, false, "", 0, 40000}}},
                 BlockMix{"minecraft:y", 1.0f, {BlockProperty{"n", PropType::Number, true, false, "", 0, 40000}}}};
  p.materials.push_back(wide);
  const auto c = WorldConfig::from_project_steps(p, {}, TargetVersion::V1_19, {});
  ASSERT_FALSE(c.has_value());
  EXPECT_NE(c.error().to_string().find("Wide"), std::string::npos);
  EXPECT_NE(c.error().to_string().find("65536"), std::string::npos);
}

// A 2 × 3 × 1 schematic: one log at the anchor (0, 0, 0), air elsewhere but a leaf at x 1, y 2.
std::shared_ptr<const core::Schematic> tree() {
  auto s = std::make_shared<core::Schematic>();
  s->palette = {"minecraft:air", "minecraft:oak_log[axis=y]", "minecraft:oak_leaves"};
  s->air_mask = {true, false, false};
  s->size = {2, 3, 1};
  s->blocks = {1, 0, 1, 0, 0, 2};
  s->origin = {0, 0, 0};
  return s;
}

TEST(WorldConfig, ObjectsAreResolvedPlacedAndIndexedByChunk) {
  core::TerrainProject p = empty_project(40, 40);
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, 70.4f);
  p.set_height_at(0, 80.5f);
  p.set_height_at(39 + 39 * 40, 90.0f);
  core::ObjectLayer layer;
  layer.name = "Trees";
  layer.schematics.resize(2);
  layer.schematics[1].schematic = tree();  // the first entry is not loaded: this one is slot 0
  p.object_layers.push_back(layer);
  p.placed_schematics.resize(2);
  p.placed_schematics[0].schematic = tree();
  p.placed_objects = {{0, -5, -3, 2, 4}, {1, 0, 0, 0, 0}, {7, 0, 0, 0, 0}, {0, 50, 50, 0, 1}};

  const std::vector<ScatteredObject> scattered = {
      {0, 0, 0, 1, 0, 0}, {0, 15, 5, 1, 1, 0}, {0, 20, 5, 1, 5, 0}, {1, 0, 0, 1, 0, 0}, {0, 0, 0, 2, 0, 0},
      {0, 3, 3, 0, 0, 0}, {0, 30, 30, 1, 2, 2}, {0, 31, 31, 1, 2, 2}};
  const WorldConfig c = build(p, {}, TargetVersion::V1_19, scattered);
  expect_consistent(c);

  // Layer schematic, placed schematic, one turn, the trunk variant (shared by both trunk samples),
  // the placed object's own turn: five variants.
  ASSERT_EQ(c.schematics.size(), 5u);
  EXPECT_EQ(c.schematics[0], c.schematics[1]);
  const uint16_t log = c.palette_index.at("minecraft:oak_log[axis=y]");
  EXPECT_EQ(c.palette[c.waterlogged.at(log)], "minecraft:oak_log[axis=y,waterlogged=true]");
  EXPECT_EQ(c.schematics[0].blocks, (std::vector<uint16_t>{log, 0, log, 0, 0, c.palette_index.at("minecraft:oak_leaves")}));
  EXPECT_FALSE(c.waterlogged.contains(0));

  ASSERT_EQ(c.placements.size(), 7u);
  EXPECT_EQ(c.placements[0], (Placement{0, 82, 0, 0}));   // 80.5 rounds away from zero
  EXPECT_EQ(c.placements[1].schematic, 2u);                // one quarter turn
  EXPECT_EQ(c.placements[2].schematic, 2u);                // five turns are one
  EXPECT_EQ(c.placements[3].schematic, 3u);                // trunk variant, resolved once
  EXPECT_EQ(c.placements[4].schematic, 3u);
  EXPECT_EQ(c.schematics[3].size_y, 5u);
  // Placed objects: 4 turns are none; outside the map the edge cell's ground is used.
  EXPECT_EQ(c.placements[5], (Placement{-5, 82 + 2, -3, 1}));
  EXPECT_EQ(c.placements[6], (Placement{50, 91, 50, 4}));

  // The first placement (cells 0..1) lies in chunk (0, 0); the one at x -5 in chunk (-1, -1).
  EXPECT_EQ(c.chunk_placements.at({0, 0}), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(c.chunk_placements.at({-1, -1}), std::vector<uint32_t>{5});
  EXPECT_EQ(c.chunk_placements.at({3, 3}), std::vector<uint32_t>{6});
  EXPECT_EQ(c.chunk_placements.at({1, 1}), (std::vector<uint32_t>{3, 4}));
}

TEST(ChunkPlacements, FootprintsSpanEveryChunkTheyTouch) {
  core::TerrainProject p = empty_project(64, 16);
  auto wide = std::make_shared<core::Schematic>();
  wide->palette = {"minecraft:stone"};
  wide->air_mask = {false};
  wide->size = {20, 1, 1};
  wide->blocks.assign(20, 0);
  auto narrow = std::make_shared<core::Schematic>(*wide);
  narrow->size = {2, 1, 1};
  narrow->blocks.assign(2, 0);
  p.placed_schematics.resize(2);
  p.placed_schematics[0].schematic = wide;
  p.placed_schematics[1].schematic = narrow;
  p.placed_objects = {{0, 10, 0, 0, 0}, {1, -3, 0, 0, 0}};
  const WorldConfig c = build(p);
  EXPECT_EQ(c.chunk_placements.at({0, 0}), std::vector<uint32_t>{0});
  EXPECT_EQ(c.chunk_placements.at({1, 0}), std::vector<uint32_t>{0});
  EXPECT_EQ(c.chunk_placements.at({-1, 0}), std::vector<uint32_t>{1});
  EXPECT_EQ(c.chunk_placements.size(), 3u);
}

TEST(WorldConfig, PaintedObjectLayersArePlacedFromTheScatter) {
  core::TerrainProject p = empty_project(32, 32);
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, 64.0f);
  core::ObjectLayer layer;
  layer.name = "Trees";
  layer.density = 1.0f;
  layer.schematics.resize(1);
  layer.schematics[0].schematic = tree();
  p.object_layers.push_back(layer);
  core::StackGrid& grid = p.stacks[core::index_of(core::LayerKind::Object)];
  grid.fit(p.width, p.depth);
  for (uint32_t i = 0; i < p.cells(); ++i) grid.insert(i, core::LayerStack{core::LayerInst{1, 255}});

  const auto scatter = core::objects::object_samples_with_slots(p, grid);
  ASSERT_FALSE(scatter.samples.empty());
  const WorldConfig c = WorldConfig::from_project_steps(p, {}, TargetVersion::V1_20_5).value();
  ASSERT_EQ(c.placements.size(), scatter.samples.size());
  for (size_t i = 0; i < c.placements.size(); ++i) {
    const auto& s = scatter.samples[i];
    const ResolvedSchematic& r = c.schematics[c.placements[i].schematic];
    EXPECT_EQ(c.placements[i].x, s.x - r.anchor_x);
    EXPECT_EQ(c.placements[i].y, 65 - r.anchor_y);
    EXPECT_EQ(c.placements[i].z, s.z - r.anchor_z);
  }
  expect_consistent(c);
}

}  // namespace
}  // namespace quarrend::core::worldgen
