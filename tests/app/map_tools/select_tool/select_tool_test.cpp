// The selection tool's model: drawing shapes with either button, constraints on adding, the
// revision rule and the cached bounds, and the tool's own history.
#include "app/map_tools/select_tool/select_tool.hpp"

#include <gtest/gtest.h>

#include "core/edit/brushes/constraint_eval.hpp"

namespace quarrend::app::selection {
namespace {

using Cell = std::pair<int64_t, int64_t>;

AppContext context(uint64_t w = 32, uint64_t d = 32) {
  AppContext ctx;
  ctx.project = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(w, d).value());
  return ctx;
}

SelectInput press(bool primary, bool secondary, std::optional<Cell> at) { return {primary, secondary, true, at}; }
SelectInput release(std::optional<Cell> at) { return {false, false, true, at}; }

// One gesture: pressed at the first cell, moved through the rest, released at the last.
void gesture(AppContext& ctx, SelectShape shape, bool primary, bool secondary, const std::vector<Cell>& cells,
             uint32_t radius = 1, const core::brush::ConstraintSet& constraints = {}) {
  for (const Cell& c : cells) select_frame(ctx, nullptr, shape, radius, press(primary, secondary, c), constraints);
  select_frame(ctx, nullptr, shape, radius, release(cells.back()), constraints);
}

std::vector<uint32_t> cells_of(const AppContext& ctx) {
  return ctx.selection.mask ? ctx.selection.mask->indices() : std::vector<uint32_t>{};
}

TEST(SelectTool, RectanglesAddWithThePrimaryOrBothButtonsAndRemoveWithTheSecondaryAlone) {
  struct Case {
    const char* name;
    bool primary, secondary;
    uint64_t count_after;  // over a 4 × 3 box already selected; the second box meets it in 4 cells
  };
  const Case cases[] = {{"primary", true, false, 12 + 5}, {"both", true, true, 12 + 5}, {"secondary", false, true, 12 - 4}};
  for (const Case& c : cases) {
    AppContext ctx = context();
    gesture(ctx, SelectShape::Rectangle, true, false, {{10, 10}, {7, 12}});
    ASSERT_EQ(ctx.selection.mask->count(), 12u) << "x 7..10, z 10..12";
    gesture(ctx, SelectShape::Rectangle, c.primary, c.secondary, {{9, 11}, {11, 13}});
    EXPECT_EQ(ctx.selection.mask->count(), c.count_after) << c.name;
    EXPECT_FALSE(ctx.selection.drawing);
  }
}

TEST(SelectTool, ARectangleNeedsACellAtBothEndsAndSkipsCellsOffTheMap) {
  AppContext ctx = context(8, 8);
  select_frame(ctx, nullptr, SelectShape::Rectangle, 1, press(true, false, std::nullopt), {});
  select_frame(ctx, nullptr, SelectShape::Rectangle, 1, release(Cell{3, 3}), {});
  EXPECT_TRUE(ctx.selection.empty()) << "started off the map";
  gesture(ctx, SelectShape::Rectangle, true, false, {{6, 6}, {10, 9}});
  EXPECT_EQ(cells_of(ctx), (std::vector<uint32_t>{6 + 6 * 8, 7 + 6 * 8, 6 + 7 * 8, 7 + 7 * 8}));
}

TEST(SelectTool, TheCircleBrushPaintsADiscAtEveryHoveredCell) {
  AppContext ctx = context();
  gesture(ctx, SelectShape::Circle, true, false, {{5, 5}});
  EXPECT_EQ(cells_of(ctx), (std::vector<uint32_t>{5 + 4 * 32, 4 + 5 * 32, 5 + 5 * 32, 6 + 5 * 32, 5 + 6 * 32}));
  gesture(ctx, SelectShape::Circle, true, false, {{5, 5}, {8, 5}});
  EXPECT_EQ(ctx.selection.mask->count(), 10u);
}

TEST(SelectTool, LassosFollowTheEvenOddRule) {
  struct Case {
    const char* name;
    std::vector<Cell> points;
    std::vector<Cell> inside, outside;
  };
  const Case cases[] = {
      {"collinear", {{2, 2}, {4, 2}, {6, 2}}, {}, {{4, 2}}},
      {"two points", {{2, 2}, {6, 6}}, {}, {}},
      {"figure eight", {{2, 2}, {12, 12}, {12, 2}, {2, 12}}, {{3, 7}, {11, 7}}, {{7, 3}, {7, 11}}},
  };
  for (const Case& c : cases) {
    AppContext ctx = context();
    gesture(ctx, SelectShape::Lasso, true, false, c.points);
    for (const Cell& in : c.inside) EXPECT_TRUE(selection_contains(ctx, in.first, in.second)) << c.name;
    for (const Cell& out : c.outside) EXPECT_FALSE(selection_contains(ctx, out.first, out.second)) << c.name;
    if (c.inside.empty()) {
      EXPECT_TRUE(ctx.selection.empty()) << c.name;
    }
  }
}

TEST(SelectTool, AddingPassesTheConstraintsAndRemovingIgnoresThem) {
  AppContext ctx = context(16, 16);
  for (uint64_t z = 0; z < 16; ++z) ctx.project->set_height_at(8 + z * 16, 90.0f);  // one high column
  core::brush::ConstraintSet high{{core::brush::resolved::Altitude{80, 100}}, core::brush::ConstraintLogic::All};
  gesture(ctx, SelectShape::Rectangle, true, false, {{0, 0}, {15, 3}}, 1, high);
  EXPECT_EQ(cells_of(ctx), (std::vector<uint32_t>{8, 8 + 16, 8 + 32, 8 + 48}));
  core::brush::ConstraintSet low{{core::brush::resolved::Altitude{0, 70}}, core::brush::ConstraintLogic::All};
  gesture(ctx, SelectShape::Rectangle, false, true, {{0, 0}, {15, 1}}, 1, low);
  EXPECT_EQ(cells_of(ctx), (std::vector<uint32_t>{8 + 32, 8 + 48}));
  // The selection rows are dropped from the tool's own set.
  const core::brush::ConstraintSet with_selection{
      {core::brush::resolved::Selection{false, std::make_shared<const core::SelectionMask>(16, 16)},
       core::brush::resolved::Water{true}},
      core::brush::ConstraintLogic::All};
  EXPECT_EQ(without_selection_rows(with_selection).constraints.size(), 1u);
}

TEST(SelectTool, ReAddingACellBumpsTheRevisionAndTheBoundsFollow) {
  AppContext ctx = context();
  gesture(ctx, SelectShape::Rectangle, true, false, {{4, 5}, {6, 5}});
  EXPECT_EQ(selection_bounds(ctx), (core::SelectionBounds{4, 6, 5, 5}));
  const uint64_t before = ctx.selection_revision;
  gesture(ctx, SelectShape::Rectangle, true, false, {{4, 5}, {4, 5}});
  EXPECT_EQ(ctx.selection_revision, before + 1) << "one cell re-added";
  gesture(ctx, SelectShape::Rectangle, true, false, {{20, 1}, {20, 1}});
  EXPECT_EQ(selection_bounds(ctx), (core::SelectionBounds{4, 20, 1, 5}));
  EXPECT_TRUE(clear_selection(ctx, nullptr));
  EXPECT_FALSE(selection_bounds(ctx).has_value());
  EXPECT_FALSE(clear_selection(ctx, nullptr)) << "already empty";
}

TEST(SelectionHistory, RectangleThenLassoUndoInTwoStepsAndRedoBack) {
  AppContext ctx = context();
  const auto checkpoint = [&] { ctx.selection.history.checkpoint(ctx.selection.mask); };
  checkpoint();
  gesture(ctx, SelectShape::Rectangle, true, false, {{1, 1}, {3, 3}});
  checkpoint();
  const auto rect = cells_of(ctx);
  gesture(ctx, SelectShape::Lasso, true, false, {{10, 10}, {20, 10}, {20, 20}, {10, 20}});
  checkpoint();
  checkpoint();  // a quiet frame adds nothing
  const auto both = cells_of(ctx);
  int terrain_steps = 0;
  const auto terrain = [&] { ++terrain_steps; };
  ASSERT_TRUE(selection_history_step(ctx, nullptr, false, terrain));
  EXPECT_EQ(cells_of(ctx), rect);
  ASSERT_TRUE(selection_history_step(ctx, nullptr, false, terrain));
  EXPECT_TRUE(cells_of(ctx).empty());
  EXPECT_FALSE(selection_history_step(ctx, nullptr, false, terrain)) << "falls through to the terrain";
  ASSERT_TRUE(selection_history_step(ctx, nullptr, true, terrain));
  ASSERT_TRUE(selection_history_step(ctx, nullptr, true, terrain));
  EXPECT_EQ(cells_of(ctx), both);
  EXPECT_EQ(terrain_steps, 0);
}

TEST(SelectionHistory, ATiedStepStepsTheTerrainOnlyWhileNothingElseChangedIt) {
  for (const bool later_stroke : {false, true}) {
    AppContext ctx = context();
    ctx.project_revision = 7;
    ctx.selection.history.push(SelStep{true, 7, nullptr});
    if (later_stroke) ++ctx.project_revision;
    int terrain_steps = 0;
    ASSERT_TRUE(selection_history_step(ctx, nullptr, false, [&] { ++terrain_steps, ++ctx.project_revision; }));
    EXPECT_EQ(terrain_steps, later_stroke ? 0 : 1);
    EXPECT_EQ(ctx.selection.history.redo.back().tied, !later_stroke);
    if (!later_stroke) {
      EXPECT_EQ(ctx.selection.history.redo.back().terrain_revision, 8u);
    }
  }
}

TEST(SelectionHistory, The129thStepDropsTheOldest) {
  SelectionUndo h;
  for (uint64_t i = 0; i < 129; ++i) h.push(SelStep{true, i, nullptr});
  ASSERT_EQ(h.undo.size(), 128u);
  EXPECT_EQ(h.undo.front().terrain_revision, 1u);
  h.redo.push_back({});
  h.push({});
  EXPECT_TRUE(h.redo.empty());
}

}  // namespace
}  // namespace quarrend::app::selection
