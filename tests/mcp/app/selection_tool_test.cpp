// The agent's selection tool through the dispatcher: rectangles and their ellipses clamped into
// the map, adding and subtracting counted by the resulting selection, clearing, the refusals, and
// the selection replaced whole so that holders of the old mask and the selection history see it
// as after a user's gesture.
#include <gtest/gtest.h>

#include "app/map_tools/select_tool/select_tool.hpp"
#include "mcp/app/map_rect.hpp"
#include "support/app_fixture.hpp"
#include "support/door_fixture.hpp"
#include "support/tool_calls.hpp"

namespace quarrend::app {
namespace {

using core::json::Object;
using core::json::Value;
using test::error_of;
using test::text_of;
using test::tool_args;

constexpr int64_t kWidth = 16, kDepth = 12;

McpReply run(QuarrendApp& app, const Value& a = Value(Object{})) { return test::run_tool(app, "selection", a); }
McpReply run(test::DoorFixture& f, const Value& a = Value(Object{})) { return f.run("selection", a); }

const Value& small_size() {
  static const Value size = tool_args({{"width", Value(kWidth)}, {"height", Value(kDepth)}});
  return size;
}
void small_project(QuarrendApp& app) { ASSERT_EQ(error_of(test::run_tool(app, "project_new", small_size())), "<success>"); }
void small_project(test::DoorFixture& f) { ASSERT_EQ(error_of(f.run("project_new", small_size())), "<success>"); }

std::vector<std::pair<uint32_t, uint32_t>> selected_cells(const AppContext& app) {
  std::vector<std::pair<uint32_t, uint32_t>> cells;
  if (app.selection.mask) app.selection.mask->for_each([&](uint32_t x, uint32_t z) { cells.emplace_back(x, z); });
  return cells;
}

// Every cell of the inclusive rectangle, rows of increasing z.
std::vector<std::pair<uint32_t, uint32_t>> rect_cells(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
  std::vector<std::pair<uint32_t, uint32_t>> cells;
  for (uint32_t z = z0; z <= z1; ++z) {
    for (uint32_t x = x0; x <= x1; ++x) cells.emplace_back(x, z);
  }
  return cells;
}

Value rect(int64_t x0, int64_t z0, int64_t x1, int64_t z1, const char* shape = "rect") {
  return tool_args({{"x0", Value(x0)}, {"z0", Value(z0)}, {"x1", Value(x1)}, {"z1", Value(z1)}, {"shape", Value(shape)}});
}

TEST(SelectionTool, SetSelectsTheShapeOfTheClampedOrderedRectangle) {
  struct Case {
    const char* what;
    Value args;
    std::vector<std::pair<uint32_t, uint32_t>> cells;
  };
  const Case cases[] = {
      {"no arguments: the whole map", Value(Object{}), rect_cells(0, 0, kWidth - 1, kDepth - 1)},
      {"swapped corners", rect(5, 6, 2, 3), rect_cells(2, 3, 5, 6)},
      {"beyond the map", rect(-10, -3, 100, 2), rect_cells(0, 0, kWidth - 1, 2)},
      {"fractional and textual coordinates take the defaults",
       tool_args({{"x0", Value(3.0)}, {"z0", Value("4")}, {"x1", Value(1)}, {"z1", Value(1)}}), rect_cells(0, 0, 1, 1)},
      {"a circle over one cell", rect(4, 4, 4, 4, "circle"), {{4, 4}}},
      {"a circle over two cells in a row", rect(3, 7, 4, 7, "circle"), {{3, 7}, {4, 7}}},
      {"a circle over a 5 × 5 square",
       rect(10, 0, 14, 4, "circle"),
       {{12, 0}, {11, 1}, {12, 1}, {13, 1}, {10, 2}, {11, 2}, {12, 2}, {13, 2}, {14, 2}, {11, 3}, {12, 3}, {13, 3}, {12, 4}}},
  };
  for (const Case& c : cases) {
    test::DoorFixture f;
    small_project(f);
    EXPECT_EQ(text_of(run(f, c.args)), "Selection: " + std::to_string(c.cells.size()) + " cells.") << c.what;
    EXPECT_EQ(selected_cells(f.ctx), c.cells) << c.what;
  }
}

// On a map of many mask blocks, each shape written a row's run at a time selects the cells the
// shape covers one by one, through a sequence of sets, adds and subtracts.
TEST(SelectionTool, ShapesAcrossManyBlocksSelectTheCellsTheyCoverOneByOne) {
  test::DoorFixture f;
  ASSERT_EQ(error_of(f.run("project_new", tool_args({{"width", Value(200)}, {"height", Value(150)}}))), "<success>");
  struct Step {
    const char* action;
    mcp::MapRect r;
    bool circle;
  };
  const Step steps[] = {{"set", {3, 190, 2, 140}, true},  {"subtract", {60, 130, 0, 149}, false},
                        {"add", {0, 199, 70, 75}, false}, {"subtract", {10, 150, 20, 120}, true},
                        {"add", {63, 64, 63, 64}, true},  {"add", {120, 199, 100, 149}, true},
                        {"add", {5, 5, 0, 149}, true},    {"add", {0, 1, 10, 12}, true},
                        {"add", {30, 37, 140, 140}, true}, {"subtract", {0, 199, 0, 149}, true}};
  core::SelectionMask want(200, 150);
  for (const Step& s : steps) {
    const std::string action = s.action;
    if (action == "set") want = core::SelectionMask(200, 150);
    mcp::for_each_shape_cell(s.r, s.circle, [&](uint64_t x, uint64_t z) {
      if (action == "subtract") {
        want.erase(static_cast<uint32_t>(x), static_cast<uint32_t>(z));
      } else {
        want.insert(static_cast<uint32_t>(x), static_cast<uint32_t>(z));
      }
    });
    Value a = rect(static_cast<int64_t>(s.r.min_x), static_cast<int64_t>(s.r.min_z), static_cast<int64_t>(s.r.max_x),
                   static_cast<int64_t>(s.r.max_z), s.circle ? "circle" : "rect");
    a.as_object().insert("action", Value(s.action));
    EXPECT_EQ(text_of(run(f, a)), "Selection: " + std::to_string(want.count()) + " cells.") << action;
    ASSERT_TRUE(f.ctx.selection.mask);
    EXPECT_EQ(f.ctx.selection.mask->indices(), want.indices()) << action;
  }
}

TEST(SelectionTool, AddCountsOverlappingCellsOnceAndSubtractingEverythingLeavesNoSelection) {
  test::DoorFixture f;
  small_project(f);
  ASSERT_EQ(text_of(run(f, rect(0, 0, 3, 3))), "Selection: 16 cells.");
  Value add = rect(2, 0, 5, 3);
  add.as_object().insert("action", Value("add"));
  EXPECT_EQ(text_of(run(f, add)), "Selection: 24 cells.");
  EXPECT_EQ(selected_cells(f.ctx), rect_cells(0, 0, 5, 3));

  Value cut = rect(1, 1, 1, 1);
  cut.as_object().insert("action", Value("subtract"));
  EXPECT_EQ(text_of(run(f, cut)), "Selection: 23 cells.");
  EXPECT_FALSE(selection::selection_contains(f.ctx, 1, 1));

  EXPECT_EQ(text_of(run(f, tool_args({{"action", Value("subtract")}}))), "Selection: 0 cells.");
  EXPECT_TRUE(f.ctx.selection.empty());
}

TEST(SelectionTool, ClearEmptiesTheSelectionAndBumpsItsRevision) {
  test::DoorFixture f;
  small_project(f);
  ASSERT_EQ(error_of(run(f, rect(0, 0, 3, 3))), "<success>");
  const uint64_t revision = f.ctx.selection_revision;
  // Other keys are not read.
  EXPECT_EQ(text_of(run(f, tool_args({{"action", Value("clear")}, {"shape", Value("star")}}))), "Selection cleared.");
  EXPECT_TRUE(f.ctx.selection.empty());
  EXPECT_GT(f.ctx.selection_revision, revision);
}

TEST(SelectionTool, RefusesUnknownActionsBeforeUnknownShapesAndChangesNothing) {
  test::DoorFixture f;
  small_project(f);
  ASSERT_EQ(error_of(run(f, rect(0, 0, 1, 1))), "<success>");
  const core::brush::SelectionCells held = f.ctx.selection.mask;
  const uint64_t revision = f.ctx.selection_revision;
  struct Case {
    Value args;
    std::string expected;
  };
  const Case cases[] = {
      {tool_args({{"action", Value("Set")}, {"shape", Value("star")}}), "Unknown action: Set"},
      {tool_args({{"action", Value("add")}, {"shape", Value("star")}}), "Unknown shape: star (rect or circle)"},
      {tool_args({{"shape", Value("Circle")}}), "Unknown shape: Circle (rect or circle)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(run(f, c.args)), c.expected);
  EXPECT_EQ(f.ctx.selection.mask, held);
  EXPECT_EQ(f.ctx.selection_revision, revision);
}

// A holder of the old mask (a graph input, a job) keeps what it took; the frame after the call
// records the new selection as one history step that the selection undo takes back.
TEST(SelectionTool, ReplacesTheSelectionWholeAsOneHistoryStep) {
  test::AppFixture f;
  small_project(*f.app);
  ASSERT_EQ(error_of(run(*f.app, rect(0, 0, 1, 1))), "<success>");
  f.frame();
  const core::brush::SelectionCells first = f.app->selection.mask;
  Value add = rect(5, 5, 6, 6);
  add.as_object().insert("action", Value("add"));
  ASSERT_EQ(text_of(run(*f.app, add)), "Selection: 8 cells.");
  EXPECT_NE(f.app->selection.mask, first);
  EXPECT_EQ(first->count(), 4u);
  f.frame();
  const size_t steps = f.app->selection.history.undo.size();
  ASSERT_GE(steps, 1u);
  ASSERT_TRUE(selection::selection_history_step(*f.app, &f.app->renderer, false, [] {}));
  EXPECT_EQ(f.app->selection.mask, first);
  EXPECT_EQ(f.app->undo.undo_count(), 0u) << "a selection makes no terrain step";
}

}  // namespace
}  // namespace quarrend::app
