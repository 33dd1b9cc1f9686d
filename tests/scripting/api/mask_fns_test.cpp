// Masks, annotation ids from grids, outputs, progress and the selection functions.
#include <gtest/gtest.h>

#include "scripting/script_fixture.hpp"

namespace quarrend::scripting {
namespace {

using test::run_body;

class MaskFns : public ::testing::TestWithParam<bool> {
 protected:
  // 8 × 6 cells of material 1 with four materials.
  core::TerrainProject make() const {
    core::TerrainProject p = test::project(8, 6, GetParam());
    p.materials.resize(4);
    for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, 1);
    return p;
  }
};

INSTANTIATE_TEST_SUITE_P(DenseAndPaged, MaskFns, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Paged" : "Dense"; });

// Surfaces as rows of digits.
std::vector<std::string> surfaces(const core::TerrainProject& p) {
  std::vector<std::string> rows;
  for (uint64_t z = 0; z < p.depth; ++z) {
    std::string row;
    for (uint64_t x = 0; x < p.width; ++x) row += static_cast<char>('0' + p.surface_at(x + z * p.width));
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> annotations(const core::TerrainProject& p) {
  std::vector<std::string> rows;
  for (uint64_t z = 0; z < p.depth; ++z) {
    std::string row;
    for (uint64_t x = 0; x < p.width; ++x) {
      const auto s = p.stack_at(core::LayerKind::Annotation, static_cast<uint32_t>(x + z * p.width));
      row += s.empty() ? '.' : (s.size() == 1 && s[0].alpha == 255 ? static_cast<char>('a' + s[0].id - 1) : '?');
    }
    rows.push_back(row);
  }
  return rows;
}

// A mask of the map's size set on its left half (x < 4), with odd values in row 5.
constexpr const char* kLeftHalf =
    "let m = new_map2d(map.width(), map.height());"
    "for z in 0..6 { for x in 0..4 { m.set(x, z, 1.0); } }"
    "m.set(0, 5, 0.5); m.set(1, 5, 0.49); m.set(2, 5, 0.0 / 0.0);";

TEST_P(MaskFns, SurfacesThroughAMask) {
  struct Case {
    const char* call;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"map.set_surface_mask(m, 3);", {"33330000", "33330000", "33330000", "33330000", "33330000", "30030000"}},
      {"map.set_surface_mask(new_map2d(0, 0), 3);", {"11111111", "11111111", "11111111", "11111111", "11111111", "11111111"}},
      {"map.set_surface_mask(m, 2, 5);", {"22223333", "22223333", "22223333", "22223333", "22223333", "23323333"}},
      {"map.set_surface_mask(m, 2, -10, -10, 4, 4);", {"22220111", "22220111", "22220111", "22220111", "22220111", "11111111"}},
      {"map.set_surface_mask(m, 2, 6, 0, 4, 4);", {"11111111", "11111111", "11111111", "11111111", "11111111", "11111111"}},
      {"let short = new_map2d(5, 1); short.set(0, 0, 1.0); map.set_surface_mask(short, 3, 2);",
       {"32222111", "11111111", "11111111", "11111111", "11111111", "11111111"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ScriptSuccess r = run_body(std::string(kLeftHalf) + c.call, make());
    EXPECT_EQ(surfaces(r.project), c.expected);
  }
}

TEST_P(MaskFns, AnnotationsThroughAMaskAndFromIdGrids) {
  struct Case {
    const char* call;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"map.set_annotation_mask(m, 20);", {"pppp....", "pppp....", "pppp....", "pppp....", "pppp....", "p..p...."}},
      {"map.set_annotation_mask(m, 0);", {"........", "........", "........", "........", "........", "...b...."}},
      {"map.set_annotation_mask(m, 2, 0);", {"bbbb....", "bbbb....", "bbbb....", "bbbb....", "bbbb....", "b..b...."}},
      {"map.set_annotation_mask(m, 2, 7);", {"bbbbgggg", "bbbbgggg", "bbbbgggg", "bbbbgggg", "bbbbgggg", "bggbgggg"}},
      {"map.set_annotation_mask(m, 2, 7, 3, 4, 100, 100);", {"........", "........", "........", "........", "...bgggg", "...bgggg"}},
      {"let g = new_map2d(3, 3); g.set(0, 0, 9.0); g.set(1, 1, 2.4); g.set(2, 1, 2.5); g.set(1, 2, 0.4); g.set(2, 2, 40.0);"
       "map.set_annotation_ids(g, -1, -1);",
       {"bc......", ".p......", "........", "........", "........", "...b...."}},
      {"let g = new_map2d(2, 2); g.set(1, 1, 5.0); map.set_annotation_ids(g, 9223372036854775807, 9223372036854775807);",
       {"........", "........", "........", "........", "........", "...b...."}},
      {"let g = new_map2d(2, 1); g.set(0, 0, 5.0); g.set(1, 0, 5.0); map.set_annotation_ids(g, 7, 5);",
       {"........", "........", "........", "........", "........", "...b...e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    core::TerrainProject p = make();
    p.stack_grid_mut(core::LayerKind::Annotation).add_layer(3 + 5 * 8, 2, 255);  // an annotation already there
    ScriptSuccess r = run_body(std::string(kLeftHalf) + c.call, std::move(p));
    EXPECT_EQ(annotations(r.project), c.expected);
  }
}

TEST(OutputFns, ALaterStoreUnderTheSameIdReplacesTheEarlierOne) {
  ScriptSuccess r = run_body(
      "let g = new_map2d(2, 1); map.set_output(\"a\", g); map.set_output_color(\"a\", 300, -4, 12);"
      "map.set_output_material(\"m\", 999); map.set_output(\"g\", g); g.set(0, 0, 1.0);",
      test::project(2, 2));
  ASSERT_EQ(r.outputs.size(), 3u);
  EXPECT_EQ(std::get<api::OutputColor>(r.outputs.at("a")), (api::OutputColor{255, 0, 12}));
  EXPECT_EQ(std::get<api::OutputMaterial>(r.outputs.at("m")).index, 999);
  EXPECT_EQ(std::get<api::Map2d>(r.outputs.at("g")).data(), (std::vector<float>{0, 0})) << "the stored grid keeps its cells";
}

TEST(ProgressFns, ReportedCountsAreKeptWithinTheirBounds) {
  auto progress = std::make_shared<api::ScriptProgress>();
  ScriptEvent e = ScriptEngine::run_in_thread("fn apply(map, p) { map.report_progress(-5, 0, \"x\"); }", test::project(2, 2),
                                              progress, {}, test::test_host());
  ASSERT_TRUE(std::holds_alternative<ScriptSuccess>(e));
  EXPECT_EQ(progress->done.load(), 0u);
  EXPECT_EQ(progress->total.load(), 1u);
  EXPECT_EQ(progress->status_copy(), "x");
  progress->cancel();
  // A raised flag is seen by the script (which then returns at once).
  ScriptEvent seen = ScriptEngine::run_in_thread("fn apply(map, p) { }", test::project(2, 2), progress, {}, test::test_host());
  EXPECT_TRUE(std::holds_alternative<ScriptSuccess>(seen));
}

TEST(SelectionFns, BoundsOfTheSelectionOrOfTheWholeMap) {
  struct Case {
    const char* what;
    std::vector<uint32_t> cells;  // flat indices of a 256 × 128 map
    bool given = true;
    bool exclude = false;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no selection", {}, false, false, "false [0, 0, 255, 127]"},
      {"an empty selection", {}, true, false, "false [0, 0, 255, 127]"},
      {"an exclusion", {10 + 20 * 256}, true, true, "false [0, 0, 255, 127]"},
      {"two cells", {10 + 20 * 256, 40 + 5 * 256}, true, false, "true [10, 5, 40, 20]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRunInputs in;
    if (c.given) {
      core::SelectionMask mask(256, 128);
      for (uint32_t i : c.cells) mask.insert_index(i);
      in.selection = std::make_shared<const core::SelectionMask>(std::move(mask));
    }
    in.exclude_selection = c.exclude;
    const std::string error = test::run_error("fn apply(map, p) { throw `${map.has_selection()} ${map.selection_bounds()}`; }",
                                              test::project(256, 128), in);
    EXPECT_EQ(error.substr(0, error.find(" (")), "Runtime error: " + c.expected);
  }
  core::TerrainProject empty = core::TerrainProject::new_flat(0, 3).value();
  EXPECT_TRUE(test::run_error("fn apply(map, p) { throw `${map.selection_bounds()}`; }", std::move(empty)).starts_with("Runtime error: [0, 0, 0, 2]"));
}

}  // namespace
}  // namespace quarrend::scripting
