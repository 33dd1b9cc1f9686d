// The layer definition tools through the dispatcher (create, delete, replace, read, reorder and
// list definitions in their JSON form), the block check every new definition passes, and the block
// search over the built-in block source.
#include "mcp/app/layers.hpp"
#include "mcp/app/palettes.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/codec/json_parser.hpp"
#include "io/import/schematic/load_any.hpp"
#include "mcp/app/blocks.hpp"
#include "support/door_fixture.hpp"
#include "support/height_step.hpp"
#include "support/placed_schematic.hpp"
#include "support/tool_calls.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
using core::json::Array;
using core::json::Object;
using core::json::Value;

using test::at;
using test::error_of;
using test::json;
using test::json_of;
using test::run;
using test::run_args;
using test::text_at;

std::vector<std::string> strings(const Value& v) {
  std::vector<std::string> out;
  if (v.is_array()) {
    for (const Value& s : v.as_array()) out.push_back(s.as_string());
  }
  return out;
}

constexpr std::string_view kClearedNote = "Note: this operation cleared the terrain undo history.";

void small_project(test::DoorFixture& app) {
  ASSERT_EQ(error_of(run(app, "project_new", R"({"width": 16, "height": 12})")), "<success>");
}

std::string material(std::string_view name, std::string_view block) {
  return R"({"name": ")" + std::string(name) + R"(", "color": [10, 20, 30], "blocks": [{"block": ")" +
         std::string(block) + R"(", "weight": 1}]})";
}
std::string cover(std::string_view name) {
  return R"({"name": ")" + std::string(name) + R"(", "color": [1, 2, 3], "blocks": [{"block": "minecraft:grass_block", "weight": 1}]})";
}
std::string create(std::string_view kind, const std::string& definition) {
  return R"({"kind": ")" + std::string(kind) + R"(", "definition": )" + definition + "}";
}

// ---- kinds and ids --------------------------------------------------------------------------------

TEST(LayerPalettes, WordsParseExactlyAndIdsCountFromZeroOrOneByKind) {
  for (size_t i = 0; i < mcp::layers::kPaletteWords.size(); ++i) {
    Result<mcp::layers::Palette> kind = mcp::layers::parse_palette(mcp::layers::kPaletteWords[i]);
    ASSERT_TRUE(kind.has_value());
    EXPECT_EQ(static_cast<size_t>(*kind), i);
  }
  for (const char* word : {"", "Material", "covers", "material "}) {
    Result<mcp::layers::Palette> kind = mcp::layers::parse_palette(word);
    ASSERT_FALSE(kind.has_value()) << word;
    EXPECT_EQ(kind.error().to_string(), "Unknown palette: " + std::string(word) +
                                             " (material, cover, biome, object, resource, feature, combined)");
  }
  using mcp::layers::Palette;
  struct Case {
    Palette kind;
    int64_t id;
    size_t length;
    std::optional<size_t> index;
  };
  const Case cases[] = {
      {Palette::Material, 0, 3, 0},  {Palette::Material, 2, 3, 2},  {Palette::Material, 3, 3, std::nullopt},
      {Palette::Biome, -1, 3, std::nullopt}, {Palette::Cover, 0, 3, std::nullopt}, {Palette::Cover, 1, 3, 0},
      {Palette::Combined, 3, 3, 2},  {Palette::Object, 4, 3, std::nullopt},
      {Palette::Feature, std::numeric_limits<int64_t>::min(), 3, std::nullopt},
  };
  for (const Case& c : cases) {
    Result<size_t> index = mcp::layers::palette_index(c.kind, c.id, c.length);
    EXPECT_EQ(index.has_value() ? std::optional<size_t>(*index) : std::nullopt, c.index) << c.id;
    if (!index) {
      EXPECT_EQ(index.error().to_string(), "Id out of range.");
    }
  }
}

TEST(LayerTarget, KindAndIdNameASelectionOrFail) {
  test::DoorFixture f;
  small_project(f);
  const core::TerrainProject& p = *f.ctx.project;
  ASSERT_GE(p.ground_covers.size(), 1u);
  struct Case {
    const char* args;
    std::optional<ActiveLayer> layer;
    const char* error;
  };
  const Case cases[] = {
      {R"({"kind": "material", "id": 0})", active::Material{0}, ""},
      {R"({"kind": "cover", "id": 1})", active::Stack{core::LayerKind::GroundCover, 1}, ""},
      {R"({"kind": "cover", "id": 0})", std::nullopt, "Id out of range."},
      {R"({"kind": "biome", "id": 1.0})", std::nullopt, "Id out of range."},
      {R"({"kind": "material", "id": 18446744073709551615})", std::nullopt, "Id out of range."},
      {R"({"id": 0})", std::nullopt,
       "Unknown palette:  (material, cover, biome, object, resource, feature, combined)"},
  };
  for (const Case& c : cases) {
    Result<ActiveLayer> got = mcp::layers::layer_target(p, json(c.args));
    if (c.layer) {
      ASSERT_TRUE(got.has_value()) << c.args;
      EXPECT_EQ(*got, *c.layer) << c.args;
    } else {
      ASSERT_FALSE(got.has_value()) << c.args;
      EXPECT_EQ(got.error().to_string(), c.error) << c.args;
    }
  }
}

// ---- layer_create ---------------------------------------------------------------------------------

TEST(LayerCreate, RefusalsChangeNothing) {
  test::DoorFixture f;
  small_project(f);
  const size_t materials = f.ctx.project->materials.size();
  struct Case {
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {R"({"definition": {}})", "Unknown palette:  (material, cover, biome, object, resource, feature, combined)"},
      {R"({"kind": 3, "definition": {}})", "Unknown palette:  (material, cover, biome, object, resource, feature, combined)\nArguments not taken as given:\n- 'kind': expected a string, got an integer; treated as missing"},
      {R"({"kind": "material"})", "Missing field 'definition'."},
      {create("material", R"({"name": "X", "color": [1, 2, 3], "blocks": [{"block": "minecraft:stoen", "weight": 1},
                                {"block": "minecraft:stoen[a=b]", "weight": 1}]})"),
       "Unknown block(s) in the block sources: minecraft:stoen, minecraft:stoen[a=b]. Find valid ids with block_search."},
      {create("material", R"({"name": "X", "color": [1, 2, 3]})"), "Invalid definition: missing field `blocks`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(run(f, "layer_create", c.args)), c.error) << c.args;
    EXPECT_EQ(f.ctx.project->materials.size(), materials) << c.args;
  }
  EXPECT_FALSE(f.ctx.dirty);
}

TEST(LayerCreate, ANewMaterialIsLastInTheListAndTheDisplayOrderWithItsIdInTheReply) {
  test::DoorFixture f;
  small_project(f);
  const size_t before = f.ctx.project->materials.size();
  // Block states are checked by their id alone; a name may repeat.
  const std::string existing = f.ctx.project->materials[0].name;
  const McpReply reply = run(f, "layer_create", create("material", material(existing, "minecraft:stone[foo=bar]")));
  EXPECT_EQ(text_at(reply), "Layer '" + existing + "' created in material, id " + std::to_string(before) + ".");
  EXPECT_EQ(f.ctx.project->materials.size(), before + 1);
  EXPECT_EQ(f.ctx.project->material_order.back(), before);
  EXPECT_TRUE(f.ctx.dirty);
  const Value listed = json_of(run(f, "palette_list"));
  const Array& entries = at(listed, "entries").as_array();
  EXPECT_EQ(at(entries.back(), "id").as_i64(), static_cast<int64_t>(before));
  EXPECT_EQ(at(entries.back(), "name").as_string(), existing);
  EXPECT_EQ(at(entries.back(), "color"), json("[10, 20, 30]"));
}

TEST(LayerCreate, AKindHoldsAtMost255StackLayersOr256MaterialsAndFullComesBeforeBusy) {
  test::DoorFixture f;
  small_project(f);
  core::TerrainProject& p = *f.ctx.project_mut();
  p.ground_covers.resize(254, p.ground_covers.front());
  p.materials.resize(255, p.materials.front());
  EXPECT_EQ(text_at(run(f, "layer_create", create("cover", cover("c255")))), "Layer 'c255' created in cover, id 255.");
  EXPECT_EQ(error_of(run(f, "layer_create", create("cover", cover("c256")))), "This category is full.");
  EXPECT_EQ(text_at(run(f, "layer_create", create("material", material("m", "minecraft:stone")))),
            "Layer 'm' created in material, id 255.");
  const std::shared_ptr<core::TerrainProject> job = f.ctx.project;  // a job holds the project
  EXPECT_EQ(error_of(run(f, "layer_create", create("material", material("m", "minecraft:stone")))),
            "This category is full.");
  EXPECT_EQ(error_of(run(f, "layer_create", create("biome", R"({"name": "b", "id": "minecraft:plains", "color": [0, 0, 0]})"))),
            std::string(kRetryText));
}

// ---- layer_delete -----------------------------------------------------------------------------------

TEST(LayerDelete, IdsAreReadStrictlyAndEntryZeroStays) {
  test::DoorFixture f;
  small_project(f);
  const size_t covers = f.ctx.project->ground_covers.size();
  struct Case {
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {R"({"kind": "material", "id": 0})", "Entry 0 cannot be deleted."},
      {R"({"kind": "cover", "id": 0})", "Entry 0 cannot be deleted."},
      {R"({"kind": "biome", "id": 0})", "Entry 0 cannot be deleted."},
      {R"({"kind": "cover", "id": 2.0})", "Missing field 'id'.\nArguments not taken as given:\n- 'id': expected an integer, got a number with a fraction; treated as missing"},
      {R"({"kind": "cover", "id": -1})", "Missing field 'id'."},
      {R"({"kind": "cover", "id": "1"})", "Missing field 'id'.\nArguments not taken as given:\n- 'id': expected an integer, got a string; treated as missing"},
      {R"({"kind": "cover"})", "Missing field 'id'."},
      {R"({"kind": "cover", "id": )" + std::to_string(covers + 1) + "}", "Id out of range."},
      {R"({"kind": "colour", "id": 1})", "Unknown palette: colour (material, cover, biome, object, resource, feature, combined)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(run(f, "layer_delete", c.args)), c.error) << c.args;
  EXPECT_EQ(f.ctx.project->ground_covers.size(), covers);
}

TEST(LayerDelete, ACoverDeletedRenumbersLaterCoversCellsAndCombinedLayersAndClearsHistory) {
  test::DoorFixture f;
  small_project(f);
  core::TerrainProject& p = *f.ctx.project_mut();
  p.ground_covers.resize(1);
  p.cover_order = {0};
  for (const char* name : {"second", "third"}) {
    ASSERT_EQ(error_of(run(f, "layer_create", create("cover", cover(name)))), "<success>");
  }
  ASSERT_EQ(error_of(run(f, "layer_create",
                         create("combined", R"({"name": "mix", "color": [0, 0, 0], "components": [{"Stack": ["GroundCover", 3]}]})"))),
            "<success>");
  p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(5, 3, 255);
  test::push_height_step(f.ctx);

  const McpReply reply = run(f, "layer_delete", R"({"kind": "cover", "id": 2})");
  EXPECT_EQ(text_at(reply), "Layer cover 2 deleted.");
  EXPECT_EQ(text_at(reply, 1), kClearedNote);
  EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
  const Value covers = json_of(run(f, "palette_list", R"({"kind": "cover"})"));
  EXPECT_EQ(at(covers, "count").as_i64(), 2);
  EXPECT_EQ(at(at(covers, "entries").as_array()[1], "id").as_i64(), 2);
  EXPECT_EQ(at(at(covers, "entries").as_array()[1], "name").as_string(), "third");
  const Value mix = json_of(run(f, "layer_get", R"({"kind": "combined", "id": 1})"));
  EXPECT_EQ(at(at(mix, "definition"), "components"), json(R"([{"Stack": ["GroundCover", 2]}])"));
  EXPECT_EQ(f.ctx.project->cover_order, (std::vector<uint64_t>{0, 1}));
  bool moved = false;
  for (const core::LayerInst& inst : f.ctx.project->stacks[core::index_of(core::LayerKind::GroundCover)].get(5)) moved |= inst.id == 2;
  EXPECT_TRUE(moved) << "the painted cell follows its cover";
}

TEST(LayerDelete, AnObjectLayerDeletedAlsoEmptiesTheHistoryWithTheNote) {
  test::DoorFixture f;
  small_project(f);
  ASSERT_EQ(error_of(run(f, "layer_create",
                         create("object", R"({"name": "trees", "color": [0, 90, 0], "density": 0.5, "schematics": []})"))),
            "<success>");
  const std::string id = std::to_string(f.ctx.project->object_layers.size());
  test::push_height_step(f.ctx);
  const McpReply reply = run(f, "layer_delete", R"({"kind": "object", "id": )" + id + "}");
  EXPECT_EQ(text_at(reply), "Layer object " + id + " deleted.");
  EXPECT_EQ(text_at(reply, 1), kClearedNote);
  EXPECT_TRUE(f.ctx.layers_changed);
}

// ---- layer_update -----------------------------------------------------------------------------------

TEST(LayerUpdate, RangeTestsComeBeforeOrAfterTheBusyTestAsTheKindSays) {
  test::DoorFixture f;
  small_project(f);
  const std::string past = std::to_string(f.ctx.project->materials.size());
  EXPECT_EQ(error_of(run(f, "layer_update", R"({"kind": "material", "id": )" + past + R"(, "definition": {}})")),
            "Invalid definition: missing field `name`");
  const std::string good = material("m", "minecraft:stone");
  EXPECT_EQ(error_of(run(f, "layer_update", R"({"kind": "material", "id": )" + past + R"(, "definition": )" + good + "}")),
            "Id out of range.");
  EXPECT_EQ(error_of(run(f, "layer_update", R"({"kind": "material", "id": 0, "definition": )" +
                                                     material("m", "minecraft:stoen") + "}")),
            "Unknown block(s) in the block sources: minecraft:stoen. Find valid ids with block_search.");
  const std::shared_ptr<core::TerrainProject> job = f.ctx.project;
  EXPECT_EQ(error_of(run(f, "layer_update", R"({"kind": "cover", "id": 0, "definition": )" + cover("c") + "}")),
            "Id out of range.");
  EXPECT_EQ(error_of(run(f, "layer_update", R"({"kind": "material", "id": )" + past + R"(, "definition": )" + good + "}")),
            std::string(kRetryText));
}

TEST(LayerUpdate, ReplacesTheWholeDefinitionAndMayRenameIt) {
  test::DoorFixture f;
  small_project(f);
  const McpReply reply = run(f, "layer_update", R"({"kind": "material", "id": 0, "definition": )" +
                                                         material("Basalt", "minecraft:basalt") + "}");
  EXPECT_EQ(text_at(reply), "Layer material 0 replaced by 'Basalt'.");
  const core::Material& m = f.ctx.project->materials[0];
  EXPECT_EQ(m.name, "Basalt");
  ASSERT_EQ(m.blocks.size(), 1u);
  EXPECT_EQ(m.blocks[0].block, "minecraft:basalt");
  EXPECT_FALSE(m.smooth) << "nothing of the old definition survives";
  EXPECT_TRUE(f.ctx.dirty);
}

// An object layer with a file entry and an embedded one, both loaded.
struct ObjectLayerFiles {
  test::DoorFixture f;
  fs::path file;
  std::string id;
  ObjectLayerFiles() {
    small_project(f);
    file = f.data.path() / "tree.schem";
    EXPECT_TRUE(io::schems::save_schematic_any(*test::red_under_blue(), file));
    const std::string def = R"({"name": "trees", "color": [0, 90, 0], "density": 0.5, "schematics": [{"name": "tree", "source_path": ")" +
                            file.string() + R"("}, {"name": "tree", "source_path": ")" + file.string() + R"("}]})";
    EXPECT_EQ(error_of(run(f, "layer_create", create("object", def))), "<success>");
    core::ObjectLayer& layer = f.ctx.project_mut()->object_layers.back();
    core::SchematicEntry embedded;
    embedded.name = "kept";
    embedded.schematic = test::red_under_blue();
    layer.schematics.push_back(embedded);
    id = std::to_string(f.ctx.project->object_layers.size());
  }
  Value get() { return json_of(run(f, "layer_get", R"({"kind": "object", "id": )" + id + "}")); }
  McpReply update(const Value& definition) {
    Object a;
    a.insert("kind", Value("object"));
    a.insert("id", json(id));
    a.insert("definition", definition);
    return run_args(f, "layer_update", Value(std::move(a)));
  }
};

TEST(LayerGet, ObjectLayersReportEachSchematicsSourceLoadAndDuplicate) {
  ObjectLayerFiles o;
  const Value got = o.get();
  EXPECT_EQ(at(got, "kind").as_string(), "object");
  EXPECT_EQ(at(got, "usage").as_string(), "Edit 'definition', then send it back whole to layer_update.");
  const Value expected = json(R"([
    {"duplicate_of": null, "index": 0, "loaded": true, "name": "tree", "source": "file"},
    {"duplicate_of": 0, "index": 1, "loaded": true, "name": "tree", "source": "file"},
    {"duplicate_of": null, "index": 2, "loaded": true, "name": "kept", "source": "embedded in the project"}])");
  EXPECT_EQ(at(got, "schematics_status"), expected);
  fs::remove(o.file);
  EXPECT_EQ(at(at(o.get(), "schematics_status").as_array()[0], "source").as_string(), "embedded, source file missing");
  EXPECT_EQ(error_of(run(o.f, "layer_get", R"({"kind": "object"})")), "Id out of range.");
  EXPECT_TRUE(at(json_of(run(o.f, "layer_get", R"({"kind": "material", "id": 0})")), "schematics_status").is_null());
}

TEST(LayerUpdate, AnObjectLayerSentBackUnchangedReusesItsSchematicsWithoutReadingFiles) {
  ObjectLayerFiles o;
  Value definition = at(o.get(), "definition");
  fs::remove(o.file);  // a read would now fail
  EXPECT_EQ(text_at(o.update(definition)), "Layer object " + o.id + " replaced by 'trees'.");
  for (const core::SchematicEntry& e : o.f.ctx.project->object_layers.back().schematics) {
    ASSERT_TRUE(e.schematic) << e.name;
    EXPECT_EQ(*e.schematic, *test::red_under_blue()) << e.name;
  }
  EXPECT_TRUE(o.f.ctx.layers_changed);
  // An embedded entry is found by its name: renamed, it has nothing to load from.
  definition.as_object().find("schematics")->as_array()[2].as_object().find("name")->as_string() = "renamed";
  const std::string refused = error_of(o.update(definition));
  EXPECT_EQ(refused.rfind("Cannot read: ", 0), 0u) << refused;
  EXPECT_EQ(o.f.ctx.project->object_layers.back().schematics[2].name, "kept");
}

// ---- layer_move -------------------------------------------------------------------------------------

TEST(LayerMove, PositionsAreClampedToTheOrderList) {
  test::DoorFixture f;
  small_project(f);
  const size_t n = f.ctx.project->materials.size();
  ASSERT_GE(n, 2u);
  EXPECT_EQ(text_at(run(f, "layer_move", R"({"kind": "material", "id": 0, "position": 99})")),
            "Layer material 0 moved to position " + std::to_string(n - 1) + " of the list.");
  EXPECT_EQ(f.ctx.project->material_order.back(), 0u);
  EXPECT_EQ(f.ctx.project->material_order.size(), n);
  EXPECT_EQ(text_at(run(f, "layer_move", R"({"kind": "material", "id": 0, "position": -4})")),
            "Layer material 0 moved to position 0 of the list.");
  EXPECT_EQ(f.ctx.project->material_order.front(), 0u);
  EXPECT_EQ(error_of(run(f, "layer_move", R"({"kind": "cover", "position": 1})")), "Id out of range.");
}

// ---- palette_list -----------------------------------------------------------------------------------

TEST(PaletteList, ListsAKindInListOrderWithItsIdBase) {
  test::DoorFixture f;
  small_project(f);
  const core::TerrainProject& p = *f.ctx.project;
  const Value materials = json_of(run_args(f, "palette_list", Value(nullptr)));
  EXPECT_EQ(at(materials, "kind").as_string(), "material");
  EXPECT_FALSE(at(materials, "one_based").as_bool());
  EXPECT_EQ(at(materials, "count").as_i64(), static_cast<int64_t>(p.materials.size()));
  EXPECT_EQ(at(at(materials, "entries").as_array()[0], "id").as_i64(), 0);
  const Value covers = json_of(run(f, "palette_list", R"({"kind": "cover"})"));
  EXPECT_TRUE(at(covers, "one_based").as_bool());
  EXPECT_EQ(at(at(covers, "entries").as_array()[0], "id").as_i64(), 1);
  const Value biomes = json_of(run(f, "palette_list", R"({"kind": "biome"})"));
  EXPECT_EQ(at(at(biomes, "entries").as_array()[0], "minecraft").as_string(), p.biome_defs[0].id);
  EXPECT_EQ(error_of(run(f, "palette_list", R"({"kind": "objects"})")),
            "Unknown palette: objects (material, cover, biome, object, resource, feature, combined)");
}

// ---- block checks -------------------------------------------------------------------------------------

TEST(UnknownBlocks, WalkVisitsBlockMembersAtAnyDepthInKeyOrder) {
  const std::vector<std::string> ids = {"a:known", "a:stone"};
  struct Case {
    const char* definition;
    std::vector<std::string> unknown;
  };
  const Case cases[] = {
      {R"({"z": {"block": "a:z"}, "b": [{"deepslate_block": "a:b"}, {"block": "a:b"}], "block": "a:m"})",
       {"a:b", "a:b", "a:m", "a:z"}},
      {R"({"smooth_blocks": ["a:s1", 3, {"block": "a:inner"}, "a:known[x=1]", "", "[p=q]"]})", {"a:s1"}},
      {R"({"block": 4, "deepslate_block": {"block": "a:nested"}, "other": "a:plain"})", {"a:nested"}},
      {R"([{"block": "a:stone[foo=bar]"}, {"block": "a:stoen[foo=bar]"}])", {"a:stoen[foo=bar]"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> unknown;
    mcp::unknown_blocks::walk(json(c.definition), ids, unknown);
    EXPECT_EQ(unknown, c.unknown) << c.definition;
  }
  EXPECT_FALSE(mcp::unknown_blocks::refusal(json(R"({"block": "x:anything"})"), {}).has_value())
      << "no known block: nothing can be tested";
  EXPECT_EQ(mcp::unknown_blocks::refusal(json(R"({"block": "a:x"})"), ids),
            "Unknown block(s) in the block sources: a:x. Find valid ids with block_search.");
}

// ---- block search -------------------------------------------------------------------------------------

TEST(BlockWords, NaturalWordsAndSmoothVariants) {
  struct Case {
    const char* id;
    bool natural;
  };
  const Case cases[] = {
      {"minecraft:mossy_stone", true},  {"minecraft:stone_bricks", false}, {"minecraft:oak_planks", false},
      {"stone", true},                  {"x:deep__dirt", true},            {"minecraft:Stone", false},
      {"minecraft:large_rock", false},  {"conquest:stone:sand", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mcp::blocks::is_natural(c.id), c.natural) << c.id;

  const auto variant = [](std::string_view id, std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return mcp::blocks::smooth_variant(id, ids).value_or("<none>");
  };
  const std::vector<std::string> all = {"minecraft:snow_block_layer", "minecraft:snow_layer", "conquest:snow_block_layer",
                                        "minecraft:snow"};
  // Each candidate wins over the ones after it.
  for (size_t first = 0; first < all.size(); ++first) {
    EXPECT_EQ(variant("minecraft:snow_block", std::vector<std::string>(all.begin() + static_cast<ptrdiff_t>(first), all.end())),
              all[first]);
  }
  EXPECT_EQ(variant("snow_block", all), "<none>");
  EXPECT_EQ(variant("mod:snow", {"conquest:snow_layer", "minecraft:snow"}), "<none>");
  EXPECT_EQ(variant("minecraft:_block", {"minecraft:_layer"}), "minecraft:_layer");
}

struct SearchCase {
  test::DoorFixture f;
  Value search(std::string_view args) { return json_of(run(f, "block_search", args)); }
};

TEST(BlockSearch, WithoutArgumentsListsTheFirstHundredFullBlocksInIdOrderWithTheirColour) {
  SearchCase s;
  const Value page = s.search("{}");
  const std::vector<std::string> lines = strings(at(page, "blocks"));
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(at(page, "page").as_i64(), 1);
  const size_t full = s.f.block_provider->block_colors().size();
  EXPECT_EQ(at(page, "total").as_i64(), static_cast<int64_t>(full));
  EXPECT_EQ(at(page, "pages").as_i64(), static_cast<int64_t>((full + 99) / 100));
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  for (const std::string& line : lines) {
    const size_t hash = line.rfind(" | #");
    ASSERT_NE(hash, std::string::npos) << line;
    EXPECT_EQ(line.size(), hash + 10) << line;
  }
  EXPECT_EQ(at(page, "format").as_string(),
            "id | smooth: layered variant for the material smooth option | average color | Δ CIELAB distance to 'color'.");
}

TEST(BlockSearch, FiltersByWordsNamespaceNaturalAndSmoothVariant) {
  SearchCase s;
  auto ids = [&](std::string_view args) {
    std::vector<std::string> out;
    for (const std::string& line : strings(at(s.search(args), "blocks"))) out.push_back(line.substr(0, line.find(' ')));
    return out;
  };
  auto has = [](const std::vector<std::string>& list, std::string_view id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  const std::vector<std::string> bricks = ids(R"({"query": "Stone  BRICK", "page_size": 500})");
  EXPECT_TRUE(has(bricks, "minecraft:stone_bricks"));
  EXPECT_FALSE(has(bricks, "minecraft:stone"));
  EXPECT_EQ(at(s.search(R"({"namespace": "Minecraft"})"), "total").as_i64(), 0);
  EXPECT_GT(at(s.search(R"({"namespace": "minecraft"})"), "total").as_i64(), 0);
  const std::vector<std::string> natural = ids(R"({"natural": true, "page_size": 500})");
  EXPECT_TRUE(has(natural, "minecraft:stone"));
  EXPECT_FALSE(has(natural, "minecraft:stone_bricks"));
  EXPECT_FALSE(has(natural, "minecraft:oak_planks"));
  for (const std::string& id : natural) EXPECT_TRUE(mcp::blocks::is_natural(id)) << id;
  const std::vector<std::string> smooth = strings(at(s.search(R"({"with_smooth": true, "query": "snow"})"), "blocks"));
  ASSERT_FALSE(smooth.empty());
  EXPECT_EQ(smooth[0].rfind("minecraft:snow_block | smooth: minecraft:snow | #", 0), 0u) << smooth[0];
  // Without "full" blocks that are not full cubes come in, with their own colour when they have one.
  const std::vector<std::string> all = strings(at(s.search(R"({"full": false, "query": "air", "page_size": 500})"), "blocks"));
  EXPECT_TRUE(has(all, "minecraft:air"));
}

TEST(BlockSearch, AColourSortsByDistanceWithColourlessBlocksLast) {
  SearchCase s;
  const Value red = s.search(R"({"color": [255, 0, 0], "full": false, "page_size": 500, "page": 3})");
  const int64_t total = *at(red, "total").as_i64();
  ASSERT_GT(total, 1000);
  const Value last = s.search(R"({"color": [255, 0, 0], "full": false, "page_size": 500, "page": )" +
                              std::to_string(*at(red, "pages").as_i64()) + "}");
  const std::vector<std::string> tail = strings(at(last, "blocks"));
  ASSERT_FALSE(tail.empty());
  EXPECT_EQ(tail.back().find(" | #"), std::string::npos) << "colourless blocks come last: " << tail.back();
  EXPECT_EQ(tail.back().find(" | Δ"), std::string::npos);

  const std::vector<std::string> first = strings(at(s.search(R"({"color": [255, 0, 0], "page_size": 500})"), "blocks"));
  std::vector<double> distances;
  for (const std::string& line : first) {
    const size_t delta = line.rfind(" | Δ");
    ASSERT_NE(delta, std::string::npos) << line;
    const std::string number = line.substr(delta + std::string(" | Δ").size());
    EXPECT_EQ(number.size() - number.find('.'), 2u) << line;
    distances.push_back(std::stod(number));
  }
  EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end()));
  EXPECT_EQ(s.search(R"({"color": [300, -1, 0.5]})"), s.search(R"({"color": [255, 0, 0]})"));
  EXPECT_EQ(s.search(R"({"color": [1, 2]})"), s.search("{}"));
}

TEST(BlockSearch, PagesAreClampedAndAPagePastTheEndIsEmpty) {
  SearchCase s;
  struct Case {
    const char* args;
    int64_t page;
    size_t lines;
  };
  const Case cases[] = {
      {R"({"page_size": 0})", 1, 1},
      {R"({"page_size": 1000})", 1, 500},
      {R"({"page_size": 2.5, "page": 0})", 1, 100},
      {R"({"page": 99999999999})", 99999999999, 0},
      {R"({"page": 9223372036854775807, "page_size": 500})", 9223372036854775807, 0},
  };
  const int64_t total = *at(s.search("{}"), "total").as_i64();
  for (const Case& c : cases) {
    const Value page = s.search(c.args);
    EXPECT_EQ(at(page, "page").as_i64(), c.page) << c.args;
    EXPECT_EQ(strings(at(page, "blocks")).size(), std::min<size_t>(c.lines, static_cast<size_t>(total))) << c.args;
    EXPECT_EQ(at(page, "total").as_i64(), total) << c.args;
  }
  const Value none = s.search(R"({"query": "no such block anywhere"})");
  EXPECT_EQ(at(none, "total").as_i64(), 0);
  EXPECT_EQ(at(none, "pages").as_i64(), 1);
}

}  // namespace
}  // namespace quarrend::app
