// Constraint rows and presets: the constraint-set file, its readers' refusals, equality and
// resolving against a project.
#include "core/layers/constraints.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/codec/record_json.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/project/terrain_project.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core::brush {
namespace {

using quarrend::test::FailsWith;
using quarrend::test::IsOk;

// One row of each of the six kinds, shared by the round-trip and resolve tests. The resolve test
// reads rows 4 and 5 by position as Selection and Near, so reordering the rows here breaks its
// std::get calls.
ConstraintPreset sample() {
  return ConstraintPreset{ConstraintLogic::Any,
                          {row::Altitude{60, 90}, row::Slope{0.0f, 30.0f}, row::Layer{LayerRef::Cover(0), true},
                           row::Water{false}, row::Selection{true}, row::Near{LayerRef::Biome(2), 4, false, true}}};
}

TEST(ConstraintPresetFile, IndentedTextInTableOrder) {
  const ConstraintPreset p{ConstraintLogic::All, {row::Slope{0.0f, 30.0f}, row::Near{LayerRef::Cover(2), 4, false, false}}};
  // Rows are one-key objects named after their kind. Whole floats keep their ".0", integers do
  // not, and exclude_target is written even when false, although the reader can do without it.
  EXPECT_EQ(constraint_preset_to_text(p),
            "{\n"
            "  \"logic\": \"All\",\n"
            "  \"rows\": [\n"
            "    {\n"
            "      \"Slope\": {\n"
            "        \"min\": 0.0,\n"
            "        \"max\": 30.0\n"
            "      }\n"
            "    },\n"
            "    {\n"
            "      \"Near\": {\n"
            "        \"target\": {\n"
            "          \"Cover\": 2\n"
            "        },\n"
            "        \"dist\": 4,\n"
            "        \"beyond\": false,\n"
            "        \"exclude_target\": false\n"
            "      }\n"
            "    }\n"
            "  ]\n"
            "}");
  // An empty list stays on one line as [], and the default logic is All.
  EXPECT_EQ(constraint_preset_to_text(ConstraintPreset{}), "{\n  \"logic\": \"All\",\n  \"rows\": []\n}");
}

TEST(ConstraintPresetFile, RoundTripsThroughTextAndValueTree) {
  const ConstraintPreset p = sample();
  auto text = constraint_preset_from_text(constraint_preset_to_text(p));
  ASSERT_THAT(text, IsOk());
  EXPECT_EQ(*text, p);
  // The second path skips text altogether: the preset becomes a JSON value tree, which has a
  // reader of its own.
  auto tree = constraint_preset_from_value(rec::to_json_value(p));
  ASSERT_THAT(tree, IsOk());
  EXPECT_EQ(*tree, p);
}

TEST(ConstraintPresetFile, NonFiniteSlopeBoundSavesAndReadsBackAsNan) {
  // JSON has no number for NaN or infinity. Both bounds are tried because they end up the same:
  // null in the text reads back as NaN, so the infinite max does not survive as infinity.
  const ConstraintPreset p{ConstraintLogic::All,
                           {row::Slope{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}}};
  const std::string text = constraint_preset_to_text(p);
  EXPECT_NE(text.find("\"min\": null"), std::string::npos);
  auto back = constraint_preset_from_text(text);
  ASSERT_THAT(back, IsOk());
  const auto& slope = std::get<row::Slope>(back->rows[0]);
  // NaN is unequal even to itself, so the bounds are tested with isnan; comparing the whole
  // presets would fail.
  EXPECT_TRUE(std::isnan(slope.min));
  EXPECT_TRUE(std::isnan(slope.max));
  // A NaN bound passes no cell.
  TerrainProject project = TerrainProject::new_flat(4, 4).value();
  // With a single row under All, the outcome for a cell is the outcome of the slope row alone.
  const ConstraintSet set = resolve(*back, project);
  for (uint64_t z = 0; z < 4; ++z) {
    for (uint64_t x = 0; x < 4; ++x) EXPECT_FALSE(cell_passes(project, x, z, set));
  }
}

TEST(ConstraintPresetFile, AcceptedForms) {
  struct Case {
    const char* text;
    ConstraintPreset expected;
  };
  // Key order is free and unknown keys are skipped. A logic name may be wrapped as a key holding
  // null. Near does without exclude_target, which then reads as false, in both its object and its
  // array form. Altitude [70, 60] keeps its bounds as given: the reader neither swaps nor refuses
  // a min above max.
  const Case cases[] = {
      {R"({"rows": [{"Water": {"exclude": false}}], "logic": "All", "extra": 1})",
       {ConstraintLogic::All, {row::Water{false}}}},
      {R"({"logic": {"Any": null}, "rows": []})", {ConstraintLogic::Any, {}}},
      {R"({"logic": "All", "rows": [{"Near": {"target": {"Cover": 1}, "dist": 3, "beyond": true, "x": 0}}]})",
       {ConstraintLogic::All, {row::Near{LayerRef::Cover(1), 3, true, false}}}},
      {R"({"logic": "All", "rows": [{"Near": [{"Object": 2}, 5, false]}]})",
       {ConstraintLogic::All, {row::Near{LayerRef::Object(2), 5, false, false}}}},
      {R"(["Any", [{"Altitude": [70, 60]}]])", {ConstraintLogic::Any, {row::Altitude{70, 60}}}},
  };
  for (const Case& c : cases) {
    auto got = constraint_preset_from_text(c.text);
    ASSERT_THAT(got, IsOk()) << c.text;
    EXPECT_EQ(*got, c.expected) << c.text;
  }
}

TEST(ConstraintPresetFile, RefusedForms) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Columns count from 1 and mark where the reader noticed the problem. A missing field is noticed
  // at the closing brace, so the 12 characters of the first text give column 12. A repeated key is
  // noticed at the end of its second appearance, which gives column 24 for the second "logic". The
  // numeric rows follow the field types: 40000 is above the i16 maximum of 32767, and 256 is just
  // above the u8 maximum of 255.
  const Case cases[] = {
      {R"({"rows": []})", "missing field `logic` at line 1 column 12"},
      {R"({"logic": "All"})", "missing field `rows` at line 1 column 16"},
      {R"({"logic": "All", "rows": [{"Altitude": {"min": 1}}]})", "missing field `max` at line 1 column 49"},
      {R"({"logic": "All", "logic": "Any", "rows": []})", "duplicate field `logic` at line 1 column 24"},
      {R"({"logic": "All", "rows": [{"Water": {"exclude": true, "exclude": false}}]})",
       "duplicate field `exclude` at line 1 column 63"},
      {R"({"logic": "All", "rows": [{"Lava": {}}]})",
       "unknown variant `Lava`, expected one of `Altitude`, `Slope`, `Layer`, `Water`, `Selection`, `Near` at line 1 column 38"},
      {R"({"logic": "All", "rows": ["Water"]})", "invalid type: unit variant, expected struct variant at line 1 column 33"},
      {R"({"logic": "All", "rows": [{"Altitude": {"min": 40000, "max": 1}}]})",
       "invalid value: integer `40000`, expected i16 at line 1 column 52"},
      {R"({"logic": "All", "rows": [{"Near": {"target": {"Cover": 1}, "dist": 256, "beyond": true}}]})",
       "invalid value: integer `256`, expected u8 at line 1 column 71"},
      {R"({"logic": "All", "rows": [{"Altitude": {"min": 1.5, "max": 2}}]})",
       "invalid type: floating point `1.5`, expected i16 at line 1 column 50"},
      {R"({"logic": "Both", "rows": []})", "unknown variant `Both`, expected `All` or `Any` at line 1 column 16"},
      {R"({"logic": "All", "rows": []} x)", "trailing characters at line 1 column 30"},
  };
  for (const Case& c : cases) {
    auto got = constraint_preset_from_text(c.text);
    // Checking the kind first also guards error(), which is read only from a failed result.
    ASSERT_THAT(got, FailsWith(ErrorKind::InvalidData)) << c.text;
    EXPECT_EQ(got.error().message(), c.message) << c.text;
  }
}

TEST(ConstraintPresetFile, ValueTreeReaderTakesRowsOnlyAsObjects) {
  // The text is valid JSON, so parsing succeeds and the refusal comes from the conversion. The
  // text reader accepts rows as arrays, as in {"Altitude": [70, 60]}; this reader does not.
  auto tree = json::parse(R"({"logic": "All", "rows": [{"Water": [true]}]})");
  ASSERT_THAT(tree, IsOk());
  auto got = constraint_preset_from_value(std::move(*tree));
  ASSERT_THAT(got, FailsWith(ErrorKind::InvalidData));
  // Unlike the text reader's messages, this one has no line and column.
  EXPECT_EQ(got.error().message(), "invalid type: sequence, expected struct variant");
}

TEST(ConstraintPresetEquality, RowOrderAndFloatsCompareAsValues) {
  // The same two rows in swapped order: under either logic they would ask for the same cells, yet
  // the presets count as different because rows are compared by position.
  ConstraintPreset a{ConstraintLogic::All, {row::Water{true}, row::Selection{false}}};
  ConstraintPreset b{ConstraintLogic::All, {row::Selection{false}, row::Water{true}}};
  EXPECT_NE(a, b);
  // 0.0 and -0.0 differ in their bits but are equal as floats, so the comparison goes by value.
  EXPECT_EQ(ConstraintRow(row::Slope{0.0f, 1.0f}), ConstraintRow(row::Slope{-0.0f, 1.0f}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The same rule makes a row with a NaN bound unequal to an identical row.
  EXPECT_NE(ConstraintRow(row::Slope{nan, 1.0f}), ConstraintRow(row::Slope{nan, 1.0f}));
}

TEST(ConstraintResolve, RowsKeepTheirOrderAndShareTheSelection) {
  TerrainProject project = TerrainProject::new_flat(8, 8).value();
  // Held through a shared pointer so that the check below can compare addresses.
  auto selection = std::make_shared<const SelectionMask>(SelectionMask::from_indices(8, 8, {3, 9}));
  const ConstraintSet set = resolve(sample(), project, selection);
  // The count is asserted first because the lines below index up to row 5.
  ASSERT_EQ(set.constraints.size(), 6u);
  EXPECT_EQ(set.logic, ConstraintLogic::Any);
  // Pointer equality: the resolved row refers to the very mask passed in, not to a copy with the
  // same cells.
  EXPECT_EQ(std::get<resolved::Selection>(set.constraints[4]).cells, selection);
  const auto& near = std::get<resolved::Near>(set.constraints[5]);
  // The sample's Near row sets exclude_target, and the resolved row carries this as the target
  // layer itself.
  EXPECT_EQ(near.exclude_layer, LayerRef::Biome(2));
  ASSERT_TRUE(near.mask);
  // The mask has one entry for each of the 8 x 8 cells.
  EXPECT_EQ(near.mask->size(), 64u);
  EXPECT_TRUE(resolve(ConstraintPreset{}, project).constraints.empty());
}

TEST(ConstraintResolve, SelectionWithoutASelection) {
  TerrainProject project = TerrainProject::new_flat(3, 3).value();
  for (bool exclude : {false, true}) {
    // No selection is passed. The row then treats no cell as selected, so exclude false rejects
    // all nine cells and exclude true passes them all.
    const ConstraintSet set = resolve(ConstraintPreset{ConstraintLogic::All, {row::Selection{exclude}}}, project);
    // The flat index is split into x and z on a grid three wide: i = 5 gives x = 2, z = 1.
    for (uint64_t i = 0; i < 9; ++i) EXPECT_EQ(cell_passes(project, i % 3, i / 3, set), exclude);
  }
}

}  // namespace
}  // namespace quarrend::core::brush
