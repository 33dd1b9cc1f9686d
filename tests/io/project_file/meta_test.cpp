/*
 * Checks how a project's meta record is written as compressed JSON, read back, and brought up from
 * older versions. Many tests start from rich_project, take its JSON through meta_text, edit the
 * text or its parsed tree, and pass the bytes to decode_meta with a project version. Version 1
 * sets off the ground-cover migration and version 2 does not, so tests of other rules pass 2 or
 * kProjectVersion. Expected values come from meta_of, which builds the same record straight from
 * the project.
 */
#include "io/project_file/meta.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"
#include "core/codec/record_json.hpp"
#include "core/codec/zstd.hpp"
#include "core/schematic/schematic.hpp"
#include "io/project_file/container.hpp"
#include "support/project_compare.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::io {
namespace {

namespace json = core::json;
using core::TerrainProject;

// decode_meta takes plain JSON bytes, so edited text can be handed to it without being compressed
// again.
Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Undoes the compression of build_meta_blob under the kMaxMetaBytes cap, so that tests can look at
// the exact JSON text it wrote.
std::string meta_text(const TerrainProject& p) {
  const Bytes blob = build_meta_blob(p).value();
  const Bytes raw = core::zstd::decompress(blob, kMaxMetaBytes).value();
  return std::string(raw.begin(), raw.end());
}

// A project with something in every stored property.
TerrainProject rich_project() {
  // Width and depth differ, so a reader that swaps them is caught.
  TerrainProject p = TerrainProject::new_flat(40, 30).value();
  p.name = "Île d'essai";
  p.min_height = -32;
  p.max_height = 256;
  p.water_level = 40;
  core::ObjectLayer trees;
  trees.name = "Trees";
  trees.color = {1, 2, 3};
  trees.density = 0.25f;
  trees.random_rotation = true;
  core::SchematicEntry oak;
  oak.name = "oak";
  // The path and the loaded schematic below are set because the round-trip test has to see both
  // dropped from the stored entry.
  oak.source_path = "/home/someone/oak.schem";
  oak.weight = 2.5f;
  oak.trunk_variation = {true, 5};
  oak.schematic = std::make_shared<const core::Schematic>();
  trees.schematics = {oak, oak};
  p.object_layers = {trees};
  p.object_order = {0};
  p.placed_schematics = {oak};
  p.placed_objects = {{0, -5, 7, 2, 3}};
  p.combined_layers.push_back({"Mix", {9, 9, 9}, {}});
  p.combined_order = {0};
  p.spawn_x = 11;
  p.spawn_z = 12;
  p.stand_points[0] = core::StandPoint{1.5f, 70.0f, 2.5f, 0.25f, -0.5f, true};
  p.stand_points[8] = core::StandPoint{};
  // Negative and too large for 32 bits, so a reader that narrows the seed or loses its sign
  // changes the value.
  p.seed = -1234567890123;
  core::PathBranch branch;
  branch.points = {{1.0f, 2.0f, 3.0f, std::nullopt, std::array<float, 2>{0.5f, -0.5f}}, {4.0f, 5.0f, {}, 1.0f, {}}};
  p.river_paths.branches = {branch};
  p.river_paths.defaults.water = 0.5f;
  // The river set already holds its own copy of the branch, so this anchor reaches the two curve
  // branches and the river branch keeps its default.
  branch.anchor = std::array<uint64_t, 2>{0, 1};
  p.curve_paths.branches = {branch, branch};
  core::Node node;
  node.id = 7;
  node.pos = {10.0f, -20.0f};
  node.kind = core::kinds::NoiseField{core::NoiseType::Voronoi, 0.1f, 3, 0.5f, 7};
  node.custom_width = 120.0f;
  p.node_graph.nodes = {node};
  // Both ends of the connection name node 7, and next_id is one past that id.
  p.node_graph.connections = {{7, 0, 7, 1}};
  p.node_graph.next_id = 8;
  p.export_steps = core::ExportSteps{};
  p.export_steps->cactus = true;
  p.export_steps->feature_layers = {"Caves"};
  return p;
}

TEST(Meta, ReadsBackTheProjectsValuesWithSchematicSourcesCleared) {
  const TerrainProject p = rich_project();
  const Bytes blob = build_meta_blob(p).value();
  const Bytes raw = core::zstd::decompress(blob, kMaxMetaBytes).value();
  auto meta = decode_meta(raw, kProjectVersion);
  ASSERT_THAT(meta, test::IsOk());

  // meta_of does not go through JSON, so a value lost or changed on either the writing or the
  // reading side breaks this equality.
  Meta expected = meta_of(p);
  EXPECT_TRUE(*meta == expected);
  EXPECT_EQ(meta->name, "Île d'essai");
  EXPECT_EQ(meta->width, 40u);
  // The depth is the second argument of new_flat; in the JSON it is stored under the key "height".
  EXPECT_EQ(meta->depth, 30u);
  EXPECT_EQ(meta->node_graph, p.node_graph);
  EXPECT_EQ(meta->river_paths, p.river_paths);
  EXPECT_EQ(meta->curve_paths, p.curve_paths);
  EXPECT_EQ(meta->stand_points, p.stand_points);
  ASSERT_EQ(meta->object_layers.size(), 1u);
  // A stored entry keeps its weight and trunk variation but comes back with an empty path and a
  // null schematic pointer.
  for (const core::SchematicEntry& e : meta->object_layers[0].schematics) {
    EXPECT_EQ(e.source_path, "");
    EXPECT_EQ(e.weight, 2.5f);
    EXPECT_EQ(e.trunk_variation, (core::TrunkVariation{true, 5}));
    EXPECT_FALSE(e.schematic);
  }
  EXPECT_EQ(meta->placed_schematics[0].source_path, "");
  // The project itself keeps its sources.
  EXPECT_EQ(p.object_layers[0].schematics[0].source_path, "/home/someone/oak.schem");
}

TEST(Meta, WritesAllThirtyKeysInOrderCompactly) {
  TerrainProject p = TerrainProject::new_flat(3, 2).value();
  // With the steps cleared, the last key has to appear as null rather than be left out.
  p.export_steps.reset();
  const std::string text = meta_text(p);
  const char* keys[] = {"name", "width", "height", "min_height", "max_height", "water_level", "materials",
                        "ground_covers", "object_layers", "placed_objects", "placed_schematics", "resource_layers",
                        "feature_layers", "combined_layers", "biome_defs", "material_order", "cover_order",
                        "object_order", "resource_order", "feature_order", "combined_order", "biome_order",
                        "spawn_x", "spawn_z", "stand_points", "seed", "node_graph", "curve_paths", "river_paths",
                        "export_steps"};
  // `at` moves past each match, so every key has to be found after the one listed before it.
  size_t at = 0;
  for (const char* key : keys) {
    // Top-level keys follow a '{' or ','; nested records reuse some names, so search forward.
    const std::string quoted = std::string("\"") + key + "\":";
    const size_t found = text.find(quoted, at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found + quoted.size();
  }
  EXPECT_EQ(text.rfind("{\"name\":\"Untitled terrain\",\"width\":3,\"height\":2,", 0), 0u);
  // The closing brace in the pattern shows that export_steps is the last member of the whole
  // object.
  EXPECT_NE(text.find("\"export_steps\":null}"), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  auto tree = json::parse(text);
  ASSERT_THAT(tree, test::IsOk());
  // The ordered search would not notice an additional key; the count does.
  EXPECT_EQ(tree->as_object().size(), 30u);
}

// Walks the project's field table: a definition added there is written, read back and compared
// without any edit to the meta record, `meta_of`, or the comparison helper.
TEST(Meta, EveryStoredDefinitionOfTheFieldTableTravelsAndIsCompared) {
  const TerrainProject p = rich_project();
  const std::vector<std::string> stored = test::stored_definition_keys();
  // The written JSON, the record's field list and the field table must agree on the number of
  // stored keys.
  EXPECT_EQ(json::parse(meta_text(p))->as_object().size(), stored.size());
  EXPECT_EQ(core::rec::field_count<Meta>(), stored.size());
  for (const std::string& key : test::definition_keys()) {
    // Each round starts again from p, so the expected difference is one key and not the sum of
    // earlier changes.
    TerrainProject changed = p.clone().value();
    ASSERT_TRUE(test::change_definition(changed, key)) << key;
    const bool is_stored = std::find(stored.begin(), stored.end(), key) != stored.end();
    EXPECT_THAT(test::differing_definitions(p, changed, test::Compare::Everything), ::testing::ElementsAre(key));
    // A definition that is not stored must leave no trace in the file: the stored comparison
    // reports nothing and the JSON text stays the same.
    if (!is_stored) {
      EXPECT_THAT(test::differing_definitions(p, changed, test::Compare::AsStored), ::testing::IsEmpty()) << key;
      EXPECT_EQ(meta_text(changed), meta_text(p)) << key;
      continue;
    }
    EXPECT_THAT(test::differing_definitions(p, changed, test::Compare::AsStored), ::testing::ElementsAre(key));
    const std::string text = meta_text(changed);
    EXPECT_NE(text, meta_text(p)) << key;
    Result<Meta> read = decode_meta(text_bytes(text), kProjectVersion);
    ASSERT_THAT(read, test::IsOk()) << key;
    EXPECT_TRUE(*read == meta_of(changed)) << key;
    // Without this, a field that the equality of Meta ignored would still pass the check above.
    EXPECT_FALSE(*read == meta_of(p)) << key;
  }
}

// Seventeen of the thirty keys may be absent. The tree is cut down from a filled project, so an
// empty or zero result shows that the reader supplied the default.
TEST(Meta, MissingOptionalKeysTakeTheirDefaults) {
  json::Value tree = json::parse(meta_text(rich_project())).value();
  for (const char* key : {"placed_objects", "placed_schematics", "resource_layers", "feature_layers",
                          "combined_layers", "material_order", "cover_order", "object_order", "resource_order",
                          "feature_order", "combined_order", "biome_order", "seed", "node_graph", "curve_paths",
                          "river_paths", "export_steps"}) {
    // A key that is misspelt or no longer written fails here instead of leaving the test with
    // nothing removed.
    ASSERT_TRUE(tree.as_object().erase(key)) << key;
  }
  auto meta = decode_meta(text_bytes(json::to_text(tree)), 2);
  ASSERT_THAT(meta, test::IsOk());
  EXPECT_TRUE(meta->placed_objects.empty());
  EXPECT_TRUE(meta->resource_layers.empty());
  EXPECT_TRUE(meta->biome_order.empty());
  EXPECT_EQ(meta->seed, 0);
  EXPECT_EQ(meta->node_graph, core::NodeGraph{});
  EXPECT_EQ(meta->curve_paths, core::PathSet{});
  EXPECT_EQ(meta->river_paths.defaults.profile, core::RiverProfile::default_profile());
  EXPECT_FALSE(meta->export_steps.has_value());
}

// Each case is valid JSON of the wrong shape, so the error must be the record reader's own, naming
// the field, the length or the expected type.
TEST(Meta, InvalidRecordsFailWithTheReadersError) {
  const json::Value full = json::parse(meta_text(rich_project())).value();
  struct Case {
    const char* what;
    std::string text;
    const char* message_part;
  };
  json::Value no_materials = full;
  no_materials.as_object().erase("materials");
  // An array is read as the positional form; three elements do not cover the required fields, and
  // the error names the full size of 30.
  json::Value short_array = json::Value(json::Array{json::Value("x"), json::Value(1), json::Value(1)});
  json::Value bad_points = full;
  // The copy already has this key, so the insert has to replace the good value for the case to
  // fail.
  bad_points.as_object().insert("stand_points", json::Value(json::Array{json::Value()}));
  const Case cases[] = {
      {"missing required key", json::to_text(no_materials), "missing field `materials`"},
      {"short array", json::to_text(short_array), "struct Meta with 30 elements"},
      {"not a record", "42", "expected struct Meta"},
      {"eight stand points", json::to_text(bad_points), "invalid length 1"},
  };
  for (const Case& c : cases) {
    auto meta = decode_meta(text_bytes(c.text), 2);
    ASSERT_FALSE(meta.has_value()) << c.what;
    const std::string msg = meta.error().to_string();
    EXPECT_NE(msg.find(c.message_part), std::string::npos) << c.what << ": " << msg;
    EXPECT_EQ(msg.find("meta illisible"), std::string::npos) << c.what << ": JSON is never tried as legacy";
  }
}

// The graph is read from the meta's value tree by the graph's own readers; a graph that cannot
// be read fails the whole meta with their error, never a meta with an empty graph.
TEST(Meta, UnreadableGraphFailsTheWholeMeta) {
  const json::Value full = json::parse(meta_text(rich_project())).value();
  struct Case {
    const char* what;
    const char* graph;
    const char* message_part;
  };
  // Nodes come both as a keyed object and as positional arrays. A port of 256 is one past the u8
  // maximum of 255. The node with the unknown kind has six elements out of eight, but the kind is
  // its third element, so that error is expected before one about the length.
  const Case cases[] = {
      {"node without disabled",
       R"({"nodes":[{"id":0,"pos":[0,0],"kind":{"Constant":{"value":1}},"custom_height":null,"custom_width":null}],"connections":[],"next_id":1})",
       "missing field `disabled`"},
      {"short node array", R"({"nodes":[[0,[0,0]]],"connections":[],"next_id":1})", "struct Node with 8 elements"},
      {"short connection array", R"({"nodes":[],"connections":[[0,0,1]],"next_id":1})", "struct Connection with 4 elements"},
      {"port of 256", R"({"nodes":[],"connections":[[0,0,1,256]],"next_id":1})", "expected u8"},
      {"unknown kind",
       R"({"nodes":[[0,[0,0],{"NoSuchKind":{}},null,null,false]],"connections":[],"next_id":1})", "NoSuchKind"},
      {"graph not a record", "7", "expected struct NodeGraph"},
  };
  for (const Case& c : cases) {
    json::Value meta = full;
    // The graph is swapped inside an otherwise readable meta, so the failure can come from the
    // graph alone.
    meta.as_object().insert("node_graph", json::parse(c.graph).value());
    auto read = decode_meta(text_bytes(json::to_text(meta)), 2);
    ASSERT_FALSE(read.has_value()) << c.what;
    const std::string msg = read.error().to_string();
    EXPECT_NE(msg.find(c.message_part), std::string::npos) << c.what << ": " << msg;
  }
}

TEST(Meta, UnknownKeysAreSkippedAndARepeatedKeyKeepsItsLastValue) {
  std::string text = meta_text(rich_project());
  // Position 1 is just after the opening brace, so the added name comes before the real one and
  // the later value wins. The unknown key's nested array has to be skipped as a whole.
  text.insert(1, R"("future_key":[1,2,{"x":null}],"name":"first",)");
  auto meta = decode_meta(text_bytes(text), 2);
  ASSERT_THAT(meta, test::IsOk());
  EXPECT_EQ(meta->name, "Île d'essai");
}

TEST(Meta, ArrayFormIsReadPositionally) {
  const Meta m = meta_of(rich_project());
  const json::Value object = core::rec::to_json_value(m);
  json::Array positional;
  // Meta::fields visits the fields in stored order, so looking up each key in the object form
  // yields the values in the order that the positional form needs.
  Meta::fields([&](std::string_view key, auto, core::rec::Presence) {
    positional.push_back(*object.as_object().find(key));
  });
  // Counted in key order, number 25 is stand_points; seed, node_graph, curve_paths, river_paths
  // and export_steps are cut off. Hence stand_points must match below while node_graph takes its
  // default.
  positional.resize(25);  // the trailing defaulted fields left off
  auto meta = decode_meta(text_bytes(json::to_text(json::Value(std::move(positional)))), 2);
  ASSERT_THAT(meta, test::IsOk());
  EXPECT_EQ(meta->name, m.name);
  EXPECT_EQ(meta->stand_points, m.stand_points);
  EXPECT_EQ(meta->node_graph, core::NodeGraph{});
}

// Bytes that do not parse as JSON are tried as a fixed-width record next, so a failure of both has
// to report both reasons. Valid JSON of the wrong shape does not get this second attempt.
TEST(Meta, BytesThatAreNotJsonFailWithBothReasons) {
  // Empty bytes, and the start of a legacy record: the u64 length of the name, then the name.
  const Bytes legacy = {5, 0, 0, 0, 0, 0, 0, 0, 'H', 'e', 'l', 'l', 'o'};
  for (const Bytes& bytes : {Bytes{}, legacy}) {
    auto meta = decode_meta(bytes, 2);
    ASSERT_FALSE(meta.has_value());
    const std::string msg = meta.error().message();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(msg.rfind("meta illisible (json: ", 0), 0u) << msg;
    EXPECT_NE(msg.find(") (fixed-width: "), std::string::npos) << msg;
    EXPECT_EQ(msg.back(), ')');
  }
}

// JSON has no notation for NaN or infinity. All of them become null, so an infinity loses its sign
// and comes back as NaN.
TEST(Meta, NonFiniteFloatsAreWrittenAsNullAndReadBackAsNaN) {
  TerrainProject p = rich_project();
  const float inf = std::numeric_limits<float>::infinity();
  // rich_project adds no materials or ground covers of its own; the first ones used here come from
  // new_flat.
  p.materials[0].blocks[0].weight = std::numeric_limits<float>::quiet_NaN();
  p.ground_covers[0].placement = inf;
  p.object_layers[0].density = -inf;
  p.stand_points[0]->yaw = std::numeric_limits<float>::quiet_NaN();
  p.river_paths.branches[0].points[0].x = inf;
  const std::string text = meta_text(p);
  EXPECT_NE(text.find("\"yaw\":null"), std::string::npos);
  auto meta = decode_meta(text_bytes(text), 2);
  ASSERT_THAT(meta, test::IsOk());
  EXPECT_TRUE(std::isnan(meta->materials[0].blocks[0].weight));
  EXPECT_TRUE(std::isnan(meta->ground_covers[0].placement));
  EXPECT_TRUE(std::isnan(meta->object_layers[0].density));
  EXPECT_TRUE(std::isnan(meta->stand_points[0]->yaw));
  EXPECT_TRUE(std::isnan(meta->river_paths.branches[0].points[0].x));
}

// ---- ground-cover migration ----

struct CoverCase {
  const char* what;
  const char* blocks;        // the cover's "blocks" JSON
  // Versions 0 and 1 are migrated; version 2 leaves the cover as it is.
  uint32_t version;
  const char* blocks_after;  // expected "blocks" JSON after reading
  std::optional<double> placement;  // expected "placement" member, none when unchanged
};

// The placement is the non-air weight over the total: 3 / (3 + 1) = 0.75, and 1 / (1 + 1) = 0.5.
// Air counts with or without its namespace, as cave_air, and with a state suffix in brackets. A
// cover made only of air stays whole, since removing its blocks would leave an empty list.
TEST(Meta, OldCoversMoveTheirAirShareIntoThePlacement) {
  const CoverCase cases[] = {
      {"stone 3, air 1", R"([{"block":"minecraft:stone","weight":3},{"block":"minecraft:air","weight":1}])", 1,
       R"([{"block":"minecraft:stone","weight":3}])", 0.75},
      {"integer weights 1 and 1", R"([{"block":"air","weight":1},{"block":"minecraft:grass","weight":1}])", 0,
       R"([{"block":"minecraft:grass","weight":1}])", 0.5},
      {"air with a state suffix", R"([{"block":"minecraft:cave_air[x=1]","weight":1.0},{"block":"a","weight":3.0}])",
       1, R"([{"block":"a","weight":3.0}])", 0.75},
      {"only air", R"([{"block":"minecraft:cave_air","weight":2}])", 1, R"([{"block":"minecraft:cave_air","weight":2}])",
       std::nullopt},
      {"no air", R"([{"block":"minecraft:stone","weight":2}])", 1, R"([{"block":"minecraft:stone","weight":2}])",
       std::nullopt},
      {"current version", R"([{"block":"minecraft:stone","weight":3},{"block":"minecraft:air","weight":1}])", 2,
       R"([{"block":"minecraft:stone","weight":3},{"block":"minecraft:air","weight":1}])", std::nullopt},
  };
  for (const CoverCase& c : cases) {
    json::Value meta = json::parse(R"({"ground_covers":[{"name":"c","blocks":)" + std::string(c.blocks) + "}]}").value();
    // The migration function takes no version, so its caller has to decide. This condition makes
    // that choice for the table; the next test checks it in decode_meta itself.
    if (c.version <= 1) migrate_cover_air_to_placement(meta);
    const json::Value& cover = meta.as_object().find("ground_covers")->as_array()[0];
    EXPECT_EQ(*cover.as_object().find("blocks"), json::parse(c.blocks_after).value()) << c.what;
    // The input covers have no placement member, so finding one means that the migration wrote it.
    const json::Value* placement = cover.as_object().find("placement");
    ASSERT_EQ(placement != nullptr, c.placement.has_value()) << c.what;
    if (placement) {
      EXPECT_DOUBLE_EQ(placement->as_double(), *c.placement) << c.what;
    }
  }
}

TEST(Meta, MigrationRunsOnlyForOldVersionsAndLeavesOddShapesAlone) {
  TerrainProject p = rich_project();
  // With weights 3 and 1 and a placement of 1.0, reading as version 1 leaves one block and 3 / 4 =
  // 0.75. Reading the same text as version 2 keeps both blocks and 1.0.
  p.ground_covers[0].blocks = {{"minecraft:stone", 3.0f, {}}, {"minecraft:air", 1.0f, {}}};
  p.ground_covers[0].placement = 1.0f;
  const std::string text = meta_text(p);
  auto v1 = decode_meta(text_bytes(text), 1);
  auto v2 = decode_meta(text_bytes(text), 2);
  ASSERT_TRUE(v1 && v2);
  EXPECT_EQ(v1->ground_covers[0].blocks.size(), 1u);
  EXPECT_EQ(v1->ground_covers[0].placement, 0.75f);
  EXPECT_EQ(v2->ground_covers[0].blocks.size(), 2u);
  EXPECT_EQ(v2->ground_covers[0].placement, 1.0f);

  // The shapes go wrong at different depths: the root, the cover list, single covers, and the
  // weight or name of a block.
  for (const char* odd : {R"([1,2])", R"({"ground_covers":7})", R"({"ground_covers":[3,{"blocks":[]},[1]]})",
                          R"({"ground_covers":[{"blocks":[{"weight":"3"},{"block":7,"weight":1}]}]})"}) {
    json::Value v = json::parse(odd).value();
    // The migration edits the tree in place, so a copy is needed to show that nothing changed.
    const json::Value before = v;
    migrate_cover_air_to_placement(v);
    EXPECT_EQ(v, before) << odd;
  }
}

}  // namespace
}  // namespace quarrend::io
