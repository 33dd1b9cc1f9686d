// The agent's edits of a big map made on a copy on a worker (a river, an eraser on all layers, a
// water fill, lower, drain or rewet): the call waits for its job, the map stays as it was and edits
// are refused until the job's end, then the map is exactly what the same edit made in place leaves,
// with the call's own answer and one undo step that puts every cell back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/map_tools/tools/brush_stroke.hpp"
#include "core/edit/paint_ops.hpp"
#include "core/edit/water_ops.hpp"
#include "core/river/carve.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/targets.hpp"
#include "mcp/app/tool_args.hpp"
#include "support/agent_replies.hpp"
#include "support/door_fixture.hpp"
#include "support/project_compare.hpp"

namespace quarrend::app {
namespace {
namespace copy_edit_job {

using core::json::Value;

// 9000 × 8 cells: 18 tiles in a row, past what a frame writes, with few cells.
constexpr uint64_t kWidth = 9000;
constexpr uint64_t kDepth = 8;

// Hills and valleys along the row under level 80, a material and a ground cover on every third
// cell: something for a river to carve, an eraser to take and a fill to flood.
void shape(core::TerrainProject& p) {
  for (uint64_t i = 0; i < p.cells(); ++i) {
    const float x = static_cast<float>(i % kWidth);
    p.set_height_at(i, 64.0f + 10.0f * std::sin(0.01f * x));
    if (i % 3 == 0) {
      p.set_surface_at(i, 2);
      p.stack_grid_mut(core::LayerKind::GroundCover).update(static_cast<uint32_t>(i), [](core::LayerStack& s) {
        s.push_back(core::LayerInst{1, 200});
      });
    }
  }
}

core::TerrainProject copy_of(const core::TerrainProject& p) { return p.clone().value(); }

struct Case {
  const char* name;
  const char* tool;
  const char* args;
  McpJob kind;
  bool shared = true;  // written a share per frame; else in the frame that finds the worker done
  // The same edit made in place on `map`; the call's answer.
  std::function<std::string(test::DoorFixture& f, const Value& args, core::TerrainProject& map)> in_place;
  void (*prepare)(core::TerrainProject& map) = nullptr;  // the water the edit starts from
};

std::string carve(test::DoorFixture&, const Value& args, core::TerrainProject& map) {
  const mcp::args::CallScope scope(mcp::find_tool("tool_river")->args, args);
  const mcp::Spline spline = mcp::read_spline(args).value();
  const std::vector<std::span<const core::PathPoint>> spans(spline.branches.begin(), spline.branches.end());
  const core::CellRect r = core::river::apply_river(map, spans, spline.defaults).value();
  return "River carved: cells " + std::to_string(r.x0) + ".." + std::to_string(r.x1) + " × " + std::to_string(r.z0) +
         ".." + std::to_string(r.z1) + ".";
}

std::string erase(test::DoorFixture& f, const Value&, core::TerrainProject& map) {
  std::vector<core::CellWeight> cells;
  const core::paint_ops::Dab dab{4500, 4, 4096, 0.0f};
  (void)core::paint_ops::apply_erase_all(map, cells, dab, *tools::current_brush(f.tools), {}, 1.0f);
  return "Eraser on all layers: 1 point(s), radius 4096.";
}

std::string fill(test::DoorFixture&, const Value&, core::TerrainProject& map) {
  const core::WaterResult r = core::water_ops::flood_fill_journaled(map, 10, 4, 80, 0);
  return "Water: fill on " + std::to_string(r.journal.value().cells.size()) + " cells.";
}

// The water the walks below start from: the whole row flooded at level 80; then drained, which
// leaves the cells under the sea (62) with a drained mark.
void flooded(core::TerrainProject& map) { (void)core::water_ops::flood_fill_journaled(map, 10, 4, 80, 0); }
void drained(core::TerrainProject& map) {
  flooded(map);
  (void)core::water_ops::drain_water_journaled(map, 10, 4);
}

// A lower, drain or rewet made in place from (x, 4), with the call's answer.
using WaterWalk = core::WaterResult (*)(core::TerrainProject&, uint64_t, uint64_t);
std::function<std::string(test::DoorFixture&, const Value&, core::TerrainProject&)> water_walk(std::string action,
                                                                                              WaterWalk walk, uint64_t x) {
  return [action, walk, x](test::DoorFixture&, const Value&, core::TerrainProject& map) {
    const core::WaterResult r = walk(map, x, 4);
    return "Water: " + action + " on " + std::to_string(r.journal.value().cells.size()) + " cells.";
  };
}

const Case kCases[] = {
    {"a river across the map", "tool_river", R"({"points": [{"x": 0, "z": 0}, {"x": 8999, "z": 7}], "width": 6})",
     McpJob::River, true, carve},
    {"a short river", "tool_river", R"({"points": [{"x": 20, "z": 4}, {"x": 700, "z": 4}], "width": 6})",
     McpJob::River, false, carve},
    {"an eraser over most of the map", "tool_paint",
     R"({"mode": "erase_all", "path": [{"x": 4500, "z": 4}], "radius": 4096, "intensity": 1})", McpJob::EraseAll,
     true, erase},
    {"a fill over the whole map", "tool_water", R"({"action": "fill", "x": 10, "z": 4, "level": 80})",
     McpJob::WaterFill, true, fill},
    {"a lower of the flooded map", "tool_water", R"({"action": "lower", "x": 10, "z": 4})", McpJob::WaterLower, true,
     water_walk("lower", core::water_ops::lower_water_journaled, 10), flooded},
    {"a drain of the flooded map", "tool_water", R"({"action": "drain", "x": 10, "z": 4})", McpJob::WaterDrain, true,
     water_walk("drain", core::water_ops::drain_water_journaled, 10), flooded},
    // The deepest basin, around x 471, under the sea: one tile.
    {"a rewet of a drained basin", "tool_water", R"({"action": "rewet", "x": 471, "z": 4})", McpJob::WaterRewet, false,
     water_walk("rewet", core::water_ops::rewet_water_journaled, 471), drained},
    // Under the sea with no water of its own: the sea itself drops a block, no cell changes.
    {"a lower of the sea", "tool_water", R"({"action": "lower", "x": 471, "z": 4})", McpJob::WaterLower, false,
     water_walk("lower", core::water_ops::lower_water_journaled, 471)},
};

TEST(CopyEditJob, TheCallWaitsTheMapChangesAtTheEndAsInPlaceAndOneUndoPutsItBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test::DoorFixture f(kWidth, kDepth);
    shape(*f.ctx.project_mut());
    if (c.prepare) c.prepare(*f.ctx.project_mut());
    const core::TerrainProject before = copy_of(*f.ctx.project);
    const Value args = test::json_args(c.args);
    core::TerrainProject expected = copy_of(*f.ctx.project);
    const std::string answer = c.in_place(f, args, expected);

    const McpOutcome started = f.call(c.tool, args);
    const auto* deferred = std::get_if<McpDeferred>(&started);
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->kind, c.kind);
    // Edits wait while the worker holds its share; a second one of the same kind too.
    EXPECT_EQ(f.ctx.project_mut(), nullptr);
    EXPECT_EQ(test::reply_error(f.run(c.tool, args)), std::string(kRetryText));
    const Value stroke = test::json_args(R"({"mode": "raise", "radius": 4, "path": [{"x": 10, "z": 4}]})");
    EXPECT_EQ(test::reply_error(f.run("tool_sculpt", stroke)), std::string(kRetryText));
    EXPECT_NE(test::reply_text(f.run("job_status")).find(c.tool), std::string::npos);

    while (!f.agent_calls.editing->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
      SCOPED_TRACE("made on the copy, not yet written");
      test::expect_same_project(*f.ctx.project, before);
    }
    std::optional<McpReply> reply = f.agent_calls.editing->finish();
    EXPECT_EQ(f.ctx.jobs.map_write.has_value(), c.shared);
    if (!reply) reply = f.finish_editing();
    EXPECT_EQ(test::reply_text(*reply), answer);
    {
      SCOPED_TRACE("written back");
      test::expect_same_project(*f.ctx.project, expected);
    }
    ASSERT_EQ(f.ctx.undo.undo_count(), 1u);
    ASSERT_TRUE(f.ctx.undo.undo(*f.ctx.project_mut()).has_value());
    SCOPED_TRACE("undone");
    test::expect_same_project(*f.ctx.project, before);
  }
}

TEST(CopyEditJob, AMapOfFewTilesIsEditedInTheCall) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // 4 tiles.
    test::DoorFixture f(2000, kDepth);
    shape(*f.ctx.project_mut());
    if (c.prepare) c.prepare(*f.ctx.project_mut());
    const McpOutcome out = f.call(c.tool, test::json_args(c.args));
    EXPECT_TRUE(std::holds_alternative<McpReply>(out));
    EXPECT_FALSE(f.agent_calls.editing.has_value());
  }
}

TEST(CopyEditJob, AMapWhoseCopyDoesNotFitIsEditedInTheCallAsBefore) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test::DoorFixture f(kWidth, kDepth);
    shape(*f.ctx.project_mut());
    if (c.prepare) c.prepare(*f.ctx.project_mut());
    const Value args = test::json_args(c.args);
    core::TerrainProject expected = copy_of(*f.ctx.project);
    const std::string answer = c.in_place(f, args, expected);
    // A gigabyte in all, a kilobyte of it free: no copy of the map fits.
    f.services->ram = core::planes::MemFigures{uint64_t{1} << 30, uint64_t{1} << 10};
    const McpOutcome out = f.call(c.tool, args);
    ASSERT_TRUE(std::holds_alternative<McpReply>(out));
    EXPECT_FALSE(f.agent_calls.editing.has_value());
    EXPECT_EQ(test::reply_text(std::get<McpReply>(out)), answer);
    test::expect_same_project(*f.ctx.project, expected);
  }
}

TEST(CopyEditJob, ALowerOfTheSeaInTheCallIsAStepOfItsOwn) {
  test::DoorFixture f(2000, kDepth);
  shape(*f.ctx.project_mut());
  const Value stroke = test::json_args(R"({"mode": "raise", "radius": 4, "path": [{"x": 10, "z": 4}]})");
  ASSERT_EQ(test::reply_error(f.run("tool_sculpt", stroke)), "<success>");
  const core::TerrainProject raised = copy_of(*f.ctx.project);
  ASSERT_EQ(f.ctx.undo.undo_count(), 1u);
  // On the first row the shape's basin under the sea lies at x 471 whatever the map's width.
  EXPECT_EQ(test::reply_text(f.run("tool_water", test::json_args(R"({"action": "lower", "x": 471, "z": 0})"))),
            "Water: lower on 0 cells.");
  EXPECT_EQ(f.ctx.project->water_level, 61);
  ASSERT_EQ(f.ctx.undo.undo_count(), 2u);
  ASSERT_TRUE(f.ctx.undo.undo(*f.ctx.project_mut()).has_value());
  // The sea back at 62, the raise before it kept.
  test::expect_same_project(*f.ctx.project, raised);
}

TEST(CopyEditJob, AFillPastMaxCellsIsRefusedAndChangesNothing) {
  test::DoorFixture f(kWidth, kDepth);
  shape(*f.ctx.project_mut());
  const core::TerrainProject before = copy_of(*f.ctx.project);
  core::TerrainProject filled = copy_of(*f.ctx.project);
  const uint64_t cells = core::water_ops::flood_fill_journaled(filled, 10, 4, 80, 0).journal.value().cells.size();
  const McpOutcome started = f.call("tool_water", test::json_args(R"({"action": "fill", "x": 10, "z": 4, "level": 80, "max_cells": 5})"));
  ASSERT_TRUE(std::holds_alternative<McpDeferred>(started));
  EXPECT_EQ(test::reply_error(f.finish_editing()),
            "Fill cancelled: it would cover " + std::to_string(cells) +
                " cells, over max_cells 5. The basin overflows below level 80: lower the level or raise its rim.");
  test::expect_same_project(*f.ctx.project, before);
  EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
}

}  // namespace copy_edit_job
}  // namespace
}  // namespace quarrend::app
