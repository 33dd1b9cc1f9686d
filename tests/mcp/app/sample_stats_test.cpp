// The map-reading tools through the dispatcher: cells sampled as text rows and the map's statistics.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "core/codec/json_parser.hpp"
#include "core/objects/project_scatter.hpp"
#include "core/objects/scatter_fixtures.hpp"
#include "support/door_fixture.hpp"
#include "support/height_step.hpp"
#include "support/height_sink.hpp"

namespace quarrend::app {
namespace {

using core::json::Array;
using core::json::Object;
using core::json::Value;
using Items = std::vector<Value>;

// The pairs come in by value, so that each value can be moved into the object instead of being
// copied a second time.
Value args(std::vector<std::pair<std::string, Value>> members) {
  Object o;
  for (auto& [key, value] : members) o.insert(key, std::move(value));
  return Value(std::move(o));
}

// Without `a` the tool gets an empty object, not a null, and so falls back on its own defaults.
McpReply run(test::DoorFixture& app, const std::string& tool, const Value& a = Value(Object{})) {
  return app.run(tool, a);
}
// Runs `body` with the pool limited to `threads`, the count's worker included.
template <class Body>
void on_threads(size_t threads, Body body) {
  // The limit lasts as long as this object: `body` has to finish its parallel work before it
  // returns, as the earlier limit is back in force afterwards.
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  body();
}
// A reply that holds a string is a refusal. Any other kind of reply gives the "<success>" marker,
// so one EXPECT_EQ can check for success and still print the refusal when it fails.
std::string error_of(const McpReply& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<success>";
}
// Reads the first content item, which has to be an object with a "text" string. A refusal or an
// empty list is turned into a marker carrying the error, so that a failed check prints the tool's
// own words.
std::string text_of(const McpReply& r) {
  const Items* items = std::get_if<Items>(&r);
  if (!items || items->empty()) return "<none: " + error_of(r) + ">";
  return items->front().as_object().find("text")->as_string();
}
// Text that does not parse is recorded as a failure without ending the test, and the null value
// handed back makes later lookups through at() find nothing.
Value json_of(const McpReply& r) {
  Result<Value> parsed = core::json::parse(text_of(r));
  EXPECT_TRUE(parsed.has_value()) << text_of(r);
  return parsed ? *parsed : Value();
}
// Gives a shared null for a missing key or for a value that is no object, so lookups can be nested
// without checks between them. A found member is a reference into `v`, so the document has to live
// as long as the result is used.
const Value& at(const Value& v, std::string_view key) {
  static const Value missing;
  const Value* found = v.is_object() ? v.as_object().find(key) : nullptr;
  return found ? *found : missing;
}
// A value that is no array gives no rows, so comparing a field left out of the reply fails on the
// contents.
std::vector<std::string> rows_of(const Value& v) {
  std::vector<std::string> rows;
  if (v.is_array()) {
    for (const Value& row : v.as_array()) rows.push_back(row.as_string());
  }
  return rows;
}

// A flat project at height 60 with its sea at 62 (every cell under water) unless `sea` is false.
void flat_project(test::DoorFixture& app, int64_t w, int64_t d, bool sea = true) {
  // The tool's "height" is the map's size along z, here `d`; the altitude of the ground is
  // "flat_height".
  std::vector<std::pair<std::string, Value>> a = {{"width", Value(w)}, {"height", Value(d)}, {"flat_height", Value(60)}};
  if (sea) a.emplace_back("sea_level", Value(62));
  // A failed ASSERT leaves this helper alone; the calling test goes on after it.
  ASSERT_EQ(error_of(run(app, "project_new", args(std::move(a)))), "<success>");
}

// ---- sample_cells -------------------------------------------------------------------------------------

TEST(SampleCells, ColumnsStopAtTheMapsEdge) {
  test::DoorFixture f;
  flat_project(f, 1024, 4);
  // On a map 1024 wide, x 1020 with step 1 leaves the columns 1020 to 1023, so 4 of the 64 asked
  // for.
  const Value got = json_of(run(f, "sample_cells", args({{"x", Value(1020)}, {"width", Value(64)}, {"step", Value(1)}})));
  EXPECT_EQ(at(got, "columns").as_i64(), 4);
  EXPECT_EQ(at(got, "rows").as_i64(), 4);  // 8 wanted, 4 in the map
  EXPECT_EQ(at(at(got, "origin"), "x").as_i64(), 1020);
  EXPECT_EQ(rows_of(at(got, "height")).front(), "60.0 60.0 60.0 60.0");
  EXPECT_FALSE(at(got, "nodes_applied").as_bool());
}

TEST(SampleCells, GivesEachFieldAsRowsAndWaterOnlyWhereItStandsAboveTheGround) {
  test::DoorFixture f;
  flat_project(f, 16, 16);
  core::TerrainProject& p = *f.ctx.project_mut();
  // 70.25 is exact as a float and lies midway between two one-decimal values, so the expected
  // "70.2" also pins how the tie is rounded.
  p.set_height_at(2, 70.25f);    // dry, above the sea
  p.set_tile_water_at(4, 80);    // a lake above the sea
  p.set_surface_at(16, 3);       // row 1, column 0
  p.set_biome_at(17, 9);
  // Three columns and two rows at step 2 read x 0, 2 and 4 at z 0 and 2. In a map 16 wide these
  // are the cells 0, 2, 4 and 32, 34, 36, which is why the height and water edits above sit at 2
  // and 4.
  const Value got = json_of(run(f, "sample_cells",
                                args({{"width", Value(3)}, {"height", Value(2)}, {"step", Value(2)}})));
  EXPECT_EQ(at(got, "step").as_i64(), 2);
  EXPECT_EQ(rows_of(at(got, "height")), (std::vector<std::string>{"60.0 70.2 60.0", "60.0 60.0 60.0"}));
  // Ground at 60 shows the sea's 62, the cell raised to 70.25 is dry and shows a dash, and the
  // lake at 80 is given in place of the sea.
  EXPECT_EQ(rows_of(at(got, "water")), (std::vector<std::string>{"62 - 80", "62 62 62"}));
  EXPECT_EQ(rows_of(at(got, "material")).size(), 2u);
  EXPECT_EQ(rows_of(at(got, "biome")).size(), 2u);
}

TEST(SampleCells, FieldListsAreCheckedAndMayBeEmpty) {
  test::DoorFixture f;
  flat_project(f, 16, 16);
  // One unknown name refuses the whole call, even beside a valid one.
  EXPECT_EQ(error_of(run(f, "sample_cells", args({{"fields", Value(Array{Value("height"), Value("slope")})}}))),
            "Unknown field: slope (height, material, biome or water)");
  // An empty list is not the same as no list: it yields no field at all, while the test above
  // leaves the key out and gets all four.
  const Value bare = json_of(run(f, "sample_cells", args({{"fields", Value(Array{})}})));
  for (const char* field : {"height", "material", "biome", "water"}) EXPECT_TRUE(at(bare, field).is_null()) << field;
  EXPECT_EQ(at(bare, "layout").as_string(),
            "One string per row (z grows downward), values separated by spaces (x grows rightward).");
  // An entry that is no string is passed over and a repeated name does no harm, so this list
  // amounts to "biome" alone.
  const Value one = json_of(run(f, "sample_cells", args({{"fields", Value(Array{Value("biome"), Value(3), Value("biome")})}})));
  EXPECT_FALSE(at(one, "biome").is_null());
  EXPECT_TRUE(at(one, "height").is_null());
}

TEST(MapReadingTools, ApplyNodesLooksAtTheBakedCopyAndLeavesTheProjectAndHistoriesAlone) {
  test::DoorFixture f;
  flat_project(f, 16, 16);
  test::add_height_sink(f.ctx.node_graph);
  test::push_height_step(f.ctx, 1.0f);
  // Both counts are taken after the setup, so that a difference at the end can come from the tools
  // alone.
  const size_t steps = f.ctx.undo.undo_count();
  const size_t nodes = f.ctx.node_graph.nodes.size();
  const Value sampled = json_of(run(f, "sample_cells",
                                    args({{"width", Value(2)}, {"height", Value(1)}, {"fields", Value(Array{Value("height")})},
                                          {"apply_nodes", Value(true)}})));
  EXPECT_TRUE(at(sampled, "nodes_applied").as_bool());
  // The project has 61 in cell 0 and 60 in cell 1, yet both read 80: the values come from the
  // nodes' result.
  EXPECT_EQ(rows_of(at(sampled, "height")), (std::vector<std::string>{"80.0 80.0"}));
  const Value counted = json_of(run(f, "stats", args({{"apply_nodes", Value(true)}})));
  EXPECT_TRUE(at(counted, "nodes_applied").as_bool());
  EXPECT_EQ(at(at(counted, "altitude"), "min").as_double(), 80.0);
  // Cell 0 keeps the 1.0 of the pushed step and cell 1 the flat height, so the 80 never reached
  // the project.
  EXPECT_EQ(f.ctx.project->height_at(0), 61.0f);
  EXPECT_EQ(f.ctx.project->height_at(1), 60.0f);
  EXPECT_EQ(f.ctx.undo.undo_count(), steps);
  EXPECT_EQ(f.ctx.node_graph.nodes.size(), nodes);
  EXPECT_FALSE(at(json_of(run(f, "stats")), "nodes_applied").as_bool());
}

// ---- stats --------------------------------------------------------------------------------------------

TEST(Stats, AMapWithoutWaterCountsNoWaterCells) {
  test::DoorFixture f;
  flat_project(f, 8, 8, false);
  const McpReply reply = run(f, "stats");
  // Copied, not bound as a reference, because the parsed document is a temporary that is gone
  // after this statement.
  const Value water = at(json_of(reply), "water");
  EXPECT_EQ(at(water, "sea_cells").as_i64(), 0);
  EXPECT_EQ(at(water, "local_cells").as_i64(), 0);
  // The raw text is searched because the decimal point has to be in the written number, which a
  // comparison of the parsed value would not show.
  EXPECT_NE(text_of(reply).find("\"sea_percent\": 0.0"), std::string::npos) << text_of(reply);
  EXPECT_NE(text_of(reply).find("\"local_percent\": 0.0"), std::string::npos);
}

TEST(Stats, CountsMaterialsAndWaterWithOneDecimalPercentages) {
  test::DoorFixture f;
  // Three cells make the shares uneven: 1 of 3 has to round to 33.3 and 2 of 3 to 66.7.
  flat_project(f, 3, 1);
  core::TerrainProject& p = *f.ctx.project_mut();
  // Read from the project, not assumed. It has to differ from 3, or the check for two materials
  // below fails.
  const uint8_t base = p.surface_at(0);
  p.set_surface_at(1, 3);
  p.set_height_at(2, 100.0f);  // dry
  p.set_tile_water_at(0, 90);  // local water
  const Value got = json_of(run(f, "stats"));
  EXPECT_EQ(at(got, "cells").as_i64(), 3);
  EXPECT_EQ(at(at(got, "altitude"), "max").as_double(), 100.0);
  // Cell 1 alone counts as sea: cell 0 has its own water at 90 and is counted as local, and cell 2
  // stands at 100, above the sea at 62.
  EXPECT_EQ(at(at(got, "water"), "sea_cells").as_i64(), 1);
  EXPECT_EQ(at(at(got, "water"), "local_cells").as_i64(), 1);
  EXPECT_EQ(at(at(got, "water"), "sea_percent").as_double(), 33.3);
  const Array& materials = at(got, "materials").as_array();
  ASSERT_EQ(materials.size(), 2u);
  // The list runs in order of id, so the smaller of the two comes first whichever material the
  // project starts with.
  EXPECT_EQ(at(materials[0], "id").as_i64(), std::min<int64_t>(base, 3));
  EXPECT_EQ(at(materials[base < 3 ? 0 : 1], "percent").as_double(), 66.7);
  EXPECT_EQ(at(materials[1], "name").as_string(), p.materials.at(std::max<uint8_t>(base, 3)).name);
}

TEST(Stats, ObjectLayersGiveTheirPlacementsSlotsAndUnloadedSchematics) {
  test::DoorFixture f;
  flat_project(f, 64, 64);
  core::TerrainProject& p = *f.ctx.project_mut();
  namespace fx = core::objects::testing;
  // The null entry stands for a schematic that is not loaded: it counts among the two schematics
  // and makes up the one unloaded.
  p.object_layers = {fx::layer({fx::entry(fx::solid_box(3, 2, 3, {1, 0, 1})), fx::entry(nullptr)})};
  for (uint32_t i = 0; i < 64 * 64; i += 3) p.stack_grid_mut(core::LayerKind::Object).add_layer(i, 1, 255);
  // The expected figures come from the core's own count on the same project. They are read at
  // index 1, the id painted above.
  const core::objects::PlacedPerLayer want = core::objects::placed_per_layer(p);
  const McpReply reply = run(f, "stats");
  const Value got = json_of(reply);
  const Array& objects = at(got, "objects").as_array();
  ASSERT_EQ(objects.size(), 1u);
  // Painting starts at cell 0 and takes every third one, so the count rounds up: 4098 / 3 = 1366.
  EXPECT_EQ(at(objects[0], "cells").as_i64(), (64 * 64 + 2) / 3);
  // Without this the comparison below could pass with two zeros.
  EXPECT_GT(want.placed[1], 0u);
  EXPECT_EQ(at(objects[0], "placed").as_u64(), want.placed[1]);
  EXPECT_EQ(at(objects[0], "free_slots").as_u64(), want.free_slots[1]);
  EXPECT_EQ(at(objects[0], "schematics").as_i64(), 2);
  EXPECT_EQ(at(objects[0], "unloaded_schematics").as_i64(), 1);
  // Stays 0 although the layer has placements, so this figure does not include them.
  EXPECT_EQ(at(got, "placed_objects").as_i64(), 0);
  EXPECT_EQ(at(got, "fields").as_string(),
            "cells = painted cells, percent = share of the map they cover (where: nodes_preview of a LayerInput node "
            "on the layer, or of the Mask input of its Apply sink). objects.free_slots = places where a schematic fits "
            "without overlapping one already drawn; objects.placed = the instances the export will place, about "
            "free_slots × density × intensity. covers.expected_blocks = cells × intensity × placement.");
}

TEST(Stats, CoversGiveTheirExpectedBlocks) {
  test::DoorFixture f;
  flat_project(f, 16, 16);
  core::TerrainProject& p = *f.ctx.project_mut();
  ASSERT_FALSE(p.ground_covers.empty());
  p.ground_covers[0].placement = 0.5f;
  // Id 1 stands for the first cover in the list, as the name check below confirms, and 255 is full
  // intensity.
  for (uint32_t i = 0; i < 10; ++i) p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(i, 1, 255);
  const Value got = json_of(run(f, "stats"));
  const Array& covers = at(got, "covers").as_array();
  ASSERT_EQ(covers.size(), 1u);
  // 10 cells × intensity 1 × placement 0.5 = 5.
  EXPECT_EQ(at(covers[0], "expected_blocks").as_double(), 5.0);
  EXPECT_EQ(at(covers[0], "name").as_string(), p.ground_covers[0].name);
}

TEST(Stats, GivesTheSameDocumentOnOneThreadAndOnEight) {
  test::DoorFixture f;
  flat_project(f, 300, 200);
  core::TerrainProject& p = *f.ctx.project_mut();
  // 7 shares no factor with 5 or 256, so the painted cells go through all five materials and
  // through many different intensities.
  for (uint32_t i = 0; i < 300 * 200; i += 7) {
    p.set_surface_at(i, static_cast<uint8_t>(i % 5));
    p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(i, 1, static_cast<uint8_t>(i % 256));
  }
  std::string one, eight;
  on_threads(1, [&] { one = text_of(run(f, "stats")); });
  on_threads(8, [&] { eight = text_of(run(f, "stats")); });
  // The whole text is compared, so a change in the order of the entries or in the rounding of a
  // sum would show as well.
  EXPECT_EQ(one, eight);
}

// Every kind of count "stats" gives, varied over the map: heights on both sides of the sea,
// local water, materials, biomes, covers and an object layer.
void varied_map(core::TerrainProject& p) {
  namespace fx = core::objects::testing;
  p.object_layers = {fx::layer({fx::entry(fx::solid_box(3, 2, 3, {1, 0, 1}))})};
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      const auto i = static_cast<uint32_t>(z * p.width + x);
      // The remainder runs from 0 to 19, giving heights from 55 to 74. With the sea at 62, x 0 at
      // z 0 lies under water and x 2 at z 0, at 69, is dry.
      p.set_height_at(i, 55.0f + static_cast<float>((x * 7 + z * 3) % 20));
      p.set_surface_at(i, static_cast<uint8_t>((x + z) % 5));
      p.set_biome_at(i, static_cast<uint8_t>(x * z % 7));
      // 80 is above the highest ground of 74, so these cells do hold water of their own.
      if (i % 11 == 0) p.set_tile_water_at(i, 80);
      // The ids run from 1 to 3 (cell 0 gives 1, cell 10 gives 2, cell 5 gives 3), hence the three
      // covers expected by the test below.
      if (i % 5 == 0) p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(i, static_cast<uint8_t>(1 + i % 3), static_cast<uint8_t>(i % 256));
      if (i % 3 == 0) p.stack_grid_mut(core::LayerKind::Object).add_layer(i, 1, 255);
    }
  }
}

// The counts do not depend on how the planes are stored: paged planes under a budget below one
// tile (tiles loaded and evicted again during the walks) give the dense project's document, on one
// thread and on eight. Each map spans three tiles, across and down.
TEST(Stats, APagedProjectGivesTheDenseDocumentOnOneThreadAndOnEight) {
  test::DoorFixture f;
  for (const auto& [w, d] : {std::pair<int64_t, int64_t>{1030, 20}, {20, 1030}}) {
    flat_project(f, w, d);
    // Taken again in each round, after flat_project has set up the new map.
    core::TerrainProject& p = *f.ctx.project_mut();
    varied_map(p);
    // The dense text is made first, then the same project is switched to paging, so both documents
    // describe the same cells.
    const std::string dense = text_of(run(f, "stats"));
    const Value counted = json_of(McpReply(Items{text_content(dense)}));
    // These checks make sure that the document has objects, covers and local water in it;
    // otherwise equal texts would prove little.
    ASSERT_EQ(at(counted, "objects").as_array().size(), 1u) << dense;
    EXPECT_GT(at(at(counted, "objects").as_array()[0], "placed").as_u64(), 0u);
    EXPECT_EQ(at(counted, "covers").as_array().size(), 3u);
    EXPECT_GT(at(at(counted, "water"), "local_cells").as_u64(), 0u);

    ASSERT_EQ(p.maybe_enable_paging(uint64_t{1} << 16), std::nullopt);
    // Asked separately, so that the runs below cannot pass by comparing the dense project with
    // itself.
    ASSERT_TRUE(p.is_paged());
    std::string one, eight;
    on_threads(1, [&] { one = text_of(run(f, "stats")); });
    on_threads(8, [&] { eight = text_of(run(f, "stats")); });
    EXPECT_EQ(one, dense) << w << " × " << d;
    EXPECT_EQ(eight, dense) << w << " × " << d;
    EXPECT_EQ(p.paging_faults(), 0u);
  }
}

}  // namespace
}  // namespace quarrend::app
