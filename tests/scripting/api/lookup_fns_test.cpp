// The lookup functions: exact names to layer numbers, list lengths, and the nearest material to
// a colour among the project's materials and among the blocks of a block colour table.
#include <gtest/gtest.h>

#include "core/color/lab.hpp"
#include "scripting/api/fns.hpp"
#include "scripting/script_fixture.hpp"

namespace quarrend::scripting {
namespace {

using test::run_body;

// The block list replaces whatever the solid material came with. Left out, it is empty, and the
// material is then judged by its own colour.
core::Material material(std::string name, core::Rgb color, std::vector<core::BlockMix> blocks = {}) {
  core::Material m = core::Material::solid(std::move(name), color, "minecraft:stone");
  m.blocks = std::move(blocks);
  return m;
}

class LookupFns : public ::testing::TestWithParam<bool> {
 protected:
  core::TerrainProject make() const {
    core::TerrainProject p = test::project(4, 4, GetParam());
    // The list holds the awkward cases: "Grass" twice for the first-match rule, "grass" for case,
    // and "Sand" in the colour of the first "Grass" for ties between equal colours.
    p.materials = {material("Grass", {0, 200, 0}), material("grass", {0, 0, 200}), material("Grass", {200, 0, 0}),
                   material("Sand", {0, 200, 0})};
    p.ground_covers.resize(2);
    p.ground_covers[0].name = "Snow";
    p.ground_covers[1].name = "Moss";
    p.biome_defs.resize(2);
    p.biome_defs[1].name = "Desert";
    p.object_layers.clear();
    p.resource_layers.resize(3);
    p.resource_layers[2].name = "Ore";
    p.feature_layers.clear();
    p.combined_layers.resize(1);
    p.combined_layers[0].name = "Mix";
    return p;
  }
};

INSTANTIATE_TEST_SUITE_P(DenseAndPaged, LookupFns, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Paged" : "Dense"; });

// The numbers follow the ids the cells store: materials and biomes count from 0, so "Desert" in
// second place is 1, while covers, resources and combined layers count from 1, so "Moss" in second
// place is 2 and "Ore" in third is 3. A failed search gives -1, since 0 is a valid material. Case,
// a leading space and another spelling each make a name different.
TEST_P(LookupFns, NamesAreMatchedExactlyAndTheFirstMatchWins) {
  run_body(
      "let got = [map.material_index(\"Grass\"), map.material_index(\"grass\"), map.material_index(\"GRASS\"),"
      "  map.material_index(\" Grass\"), map.cover_index(\"Moss\"), map.biome_index(\"Desert\"), map.resource_index(\"Ore\"),"
      "  map.combined_index(\"Mix\"), map.object_index(\"Mix\"), map.feature_index(\"\"), map.annotation_index(\"Light Gray\"),"
      "  map.annotation_index(\"light gray\"), map.annotation_index(\"Light Grey\"), map.annotation_index(\"Red\")];"
      "if got != [0, 1, -1, -1, 2, 1, 3, 1, -1, -1, 13, -1, -1, 1] { throw `${got}`; }"
      "let counts = [map.material_count(), map.cover_count(), map.biome_count(), map.object_count(), map.resource_count(),"
      "  map.feature_count(), map.combined_count(), map.annotation_count()];"
      "if counts != [4, 2, 2, 0, 3, 0, 1, 16] { throw `${counts}`; }",
      make());
}

TEST_P(LookupFns, ACoverFoundByNameIsTheIdTheStackFunctionsTake) {
  ScriptSuccess r = run_body("map.add_cover(1, 1, map.cover_index(\"Snow\"));", make());
  // Cell 5 is (1, 1) on a map 4 wide. "Snow" is the first cover, so its index and the id in the
  // stack are both 1; an index counted from 0 would have been refused.
  const auto s = r.project.stack_at(core::LayerKind::GroundCover, 5);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].id, 1);
}

TEST_P(LookupFns, TheNearestMaterialIsByCielabWithTiesToTheFirst) {
  // The first colour is equally near to materials 0 and 3, which share a colour, and must give 0.
  // Channels are clamped before the search, so (300, -20, 128) finds what (255, 0, 128) finds.
  run_body(
      "let got = [map.nearest_material(0, 190, 10), map.nearest_material(0, 0, 255), map.nearest_material(255, 0, 0),"
      "  map.nearest_material(300, -20, 128) == map.nearest_material(255, 0, 128)];"
      "if got != [0, 1, 2, true] { throw `${got}`; }",
      make());
  // With no materials there is nothing to be nearest, and the answer is -1 rather than index 0.
  core::TerrainProject none = make();
  none.materials.clear();
  run_body("if map.nearest_material(1, 2, 3) != -1 || map.material_count() != 0 { throw \"none\"; }", std::move(none));
}

TEST(MaterialLab, BlocksFoundInTheTableAreWeightAveragedElseTheOwnColourCounts) {
  const std::vector<core::BlockColor> table = {{"a", {10.0, 1.0, 2.0}}, {"b", {50.0, 3.0, 4.0}}};
  const core::color::Lab own = core::color::srgb_to_lab(core::Rgb{9, 99, 199});
  struct Case {
    const char* what;
    std::vector<core::BlockMix> blocks;
    bool with_table;
    core::color::Lab expected;
  };
  // In the weighted case c is not in the table, so its weight of 5 drops out of the divisor as
  // well: (1 × 10 + 3 × 50) / 4 = 40, and likewise 2.5 and 3.5. When no positive weight is left
  // there is nothing to divide by, and the material's own colour is used.
  const std::vector<Case> cases = {
      {"weighted", {{"a", 1.0f, {}}, {"b", 3.0f, {}}, {"c", 5.0f, {}}}, true, {40.0, 2.5, 3.5}},
      {"no table", {{"a", 1.0f, {}}}, false, own},
      {"no block found", {{"c", 1.0f, {}}}, true, own},
      {"zero and negative weights", {{"a", 0.0f, {}}, {"b", -2.0f, {}}}, true, own},
      {"NaN weight counts as 0", {{"a", std::nanf(""), {}}, {"b", 2.0f, {}}}, true, {50.0, 3.0, 4.0}},
      {"no blocks", {}, true, own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::Material m = material("m", {9, 99, 199}, c.blocks);
    const core::color::Lab lab = api::material_lab(m, c.with_table ? &table : nullptr);
    EXPECT_DOUBLE_EQ(lab.l, c.expected.l);
    EXPECT_DOUBLE_EQ(lab.a, c.expected.a);
    EXPECT_DOUBLE_EQ(lab.b, c.expected.b);
  }
}

TEST_P(LookupFns, BlockColoursTurnIntoOneMaterialThatLaterCallsFind) {
  // Without a colour table the call finds no block, answers -1 and must not add a material.
  run_body("if map.nearest_block_material(1, 2, 3) != -1 || map.material_count() != 4 { throw \"no table\"; }", make());
  ScriptRunInputs in;
  in.block_colors = std::make_shared<const std::vector<core::BlockColor>>(std::vector<core::BlockColor>{
      {"minecraft:red_wool", {core::color::srgb_to_lab(core::Rgb{200, 30, 30}).l, core::color::srgb_to_lab(core::Rgb{200, 30, 30}).a,
                              core::color::srgb_to_lab(core::Rgb{200, 30, 30}).b}},
      {"minecraft:blue_wool", {30.0, 20.0, -60.0}}});
  // The project starts with four materials, so the first call appends the red wool one at index 4.
  // The second call must find that one again instead of appending a twin, which keeps the count at
  // 5.
  ScriptSuccess r = run_body(
      "let a = map.nearest_block_material(210, 20, 20); let b = map.nearest_block_material(210, 20, 20);"
      "if a != 4 || b != 4 || map.material_count() != 5 { throw `${a} ${b} ${map.material_count()}`; }",
      make(), in);
  ASSERT_EQ(r.project.materials.size(), 5u);
  ASSERT_EQ(r.project.materials[4].blocks.size(), 1u);
  EXPECT_EQ(r.project.materials[4].blocks[0].block, "minecraft:red_wool");
}

}  // namespace
}  // namespace quarrend::scripting
