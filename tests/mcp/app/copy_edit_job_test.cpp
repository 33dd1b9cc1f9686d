// The agent's edits of a big map made on a copy on a worker (a river, an eraser on all layers, a
// water fill, lower, drain or rewet, an erosion, a clipboard paste or move): the call waits for its job, the map stays as it was and edits
// are refused until the job's end, then the map is exactly what the same edit made in place leaves,
// with the call's own answer and one undo step that puts every cell back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/map_tools/tools/brush_stroke.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/edit/paint_ops.hpp"
#include "core/edit/water_ops.hpp"
#include "core/erosion/erosion.hpp"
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
  void (*setup)(test::DoorFixture& f) = nullptr;          // the clipboard a paste starts from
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

// The erosion's parameters as the tool reads them from its arguments.
core::erosion::ErosionParams erosion_params(const Value& args, const core::TerrainProject& map) {
  const mcp::args::CallScope scope(mcp::find_tool("tool_erosion")->args, args);
  return core::erosion::ErosionParams{static_cast<float>(mcp::args::row_number(args, "strength")),
                                      static_cast<float>(mcp::args::row_number(args, "smoothing")),
                                      static_cast<float>(mcp::args::row_number(args, "concavity")),
                                      static_cast<float>(mcp::args::row_number(args, "deposition")),
                                      static_cast<float>(map.water_level), 1.0f};
}

// The whole map eroded and written cell by cell in index order where the constraints let it (a
// slope row reads the cells before already eroded), within the height bounds.
std::string erode(test::DoorFixture& f, const Value& args, core::TerrainProject& map) {
  const core::erosion::ErosionParams params = erosion_params(args, map);
  const mcp::args::CallScope scope(mcp::find_tool("tool_erosion")->args, args);
  const core::brush::ConstraintSet constraints = mcp::read_constraints(f.door(), args).value();
  std::vector<float> heights(map.cells());
  for (uint64_t i = 0; i < map.cells(); ++i) heights[i] = map.height_at(i);
  const std::vector<float> eroded = core::erosion::erode(heights, map.width, map.depth, params).value();
  const float lo = static_cast<float>(map.min_height), hi = static_cast<float>(map.max_height);
  for (uint64_t i = 0; i < map.cells(); ++i) {
    if (core::brush::cell_passes(map, i % map.width, i / map.width, constraints)) {
      map.set_height_at(i, std::clamp(eroded[i], lo, hi));
    }
  }
  char strength[32];
  std::snprintf(strength, sizeof strength, "%.2f", static_cast<double>(params.strength));
  return "Erosion applied on " + std::to_string(map.width) + " × " + std::to_string(map.depth) + " blocks (strength " +
         strength + ").";
}

// A gigabyte in all, a kilobyte of it free: no copy of the map fits.
constexpr core::planes::MemFigures kNoRoomForACopy{uint64_t{1} << 30, uint64_t{1} << 10};

// The same call made on a twin of the map (with the same clipboard) whose copy does not fit, so it
// is made in the call as before.
std::string in_call(test::DoorFixture& f, const Value& args, core::TerrainProject& map) {
  test::DoorFixture twin(map.width, map.depth);
  *twin.ctx.project_mut() = copy_of(map);
  twin.door().copy_paste.content.clipboard = f.door().copy_paste.content.clipboard;
  twin.services->ram = kNoRoomForACopy;
  const McpOutcome out = twin.call("clipboard", args);
  EXPECT_TRUE(std::holds_alternative<McpReply>(out));
  EXPECT_EQ(twin.ctx.undo.undo_count(), 1u);
  map = copy_of(*twin.ctx.project);
  return std::holds_alternative<McpReply>(out) ? test::reply_text(std::get<McpReply>(out)) : "<deferred>";
}

// The whole map copied, every scope: what the pastes below paste.
void copied(test::DoorFixture& f) {
  ASSERT_EQ(test::reply_error(f.run("clipboard", test::json_args(R"({"action": "copy"})"))), "<success>");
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
    {"an erosion of the whole map", "tool_erosion", R"({"strength": 0.5})", McpJob::Erosion, true, erode},
    {"an erosion under a slope constraint", "tool_erosion",
     R"({"strength": 0.8, "constraints": {"logic": "All", "rows": [{"Slope": {"min": 0, "max": 3}}]}})", McpJob::Erosion,
     true, erode},
    {"a paste of the whole map onto itself", "clipboard",
     R"({"action": "paste", "x": 0, "z": 0, "height_mode": "additive", "lift": 3})", McpJob::ClipboardPlace, true,
     in_call, nullptr, copied},
    {"a turned paste under an altitude constraint", "clipboard",
     R"({"action": "paste", "x": 300, "z": 0, "rotation": 180, "height_mode": "absolute", "lift": 5,
         "constraints": {"logic": "All", "rows": [{"Altitude": {"min": 60, "max": 70}}]}})",
     McpJob::ClipboardPlace, true, in_call, nullptr, copied},
    {"a move of most of the map", "clipboard", R"({"action": "move", "x0": 0, "x1": 7999, "z0": 0, "z1": 7, "x": 700, "z": 0})",
     McpJob::ClipboardPlace, true, in_call},
};

TEST(CopyEditJob, TheCallWaitsTheMapChangesAtTheEndAsInPlaceAndOneUndoPutsItBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test::DoorFixture f(kWidth, kDepth);
    shape(*f.ctx.project_mut());
    if (c.prepare) c.prepare(*f.ctx.project_mut());
    if (c.setup) c.setup(f);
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
    if (c.setup) c.setup(f);
    const McpOutcome out = f.call(c.tool, test::json_args(c.args));
    EXPECT_TRUE(std::holds_alternative<McpReply>(out));
    EXPECT_FALSE(f.agent_calls.editing.has_value());
  }
}

TEST(CopyEditJob, AMapWhoseCopyDoesNotFitIsEditedInTheCallAsBefore) {
  for (const Case& c : kCases) {
    // An erosion needs room for the simulation as well: see the erosion's own test below.
    if (c.kind == McpJob::Erosion) continue;
    SCOPED_TRACE(c.name);
    test::DoorFixture f(kWidth, kDepth);
    shape(*f.ctx.project_mut());
    if (c.prepare) c.prepare(*f.ctx.project_mut());
    if (c.setup) c.setup(f);
    const Value args = test::json_args(c.args);
    core::TerrainProject expected = copy_of(*f.ctx.project);
    const std::string answer = c.in_place(f, args, expected);
    f.services->ram = kNoRoomForACopy;
    const McpOutcome out = f.call(c.tool, args);
    ASSERT_TRUE(std::holds_alternative<McpReply>(out));
    EXPECT_FALSE(f.agent_calls.editing.has_value());
    EXPECT_EQ(test::reply_text(std::get<McpReply>(out)), answer);
    test::expect_same_project(*f.ctx.project, expected);
  }
}

// Room for the simulation but not for a copy beside it: the erosion still runs on a worker, its
// end written in the frame that finds it done, with the same answer and cells.
TEST(CopyEditJob, AnErosionWhoseCopyDoesNotFitEndsInOneFrameAsBefore) {
  test::DoorFixture f(kWidth, kDepth);
  shape(*f.ctx.project_mut());
  const core::TerrainProject before = copy_of(*f.ctx.project);
  const Value args = test::json_args(R"({"strength": 0.5})");
  core::TerrainProject expected = copy_of(*f.ctx.project);
  const std::string answer = erode(f, args, expected);
  const uint64_t cells = kWidth * kDepth;
  // The heights handed to the simulation are its working list: its peak holds them.
  const uint64_t simulation = core::erosion::peak_bytes(kWidth, kDepth, erosion_params(args, before));
  const uint64_t usable = simulation + core::planes::plane_bytes(cells) / 2;
  f.services->ram = core::planes::MemFigures{uint64_t{1} << 34, usable / 4 * 5 + 5};
  const McpOutcome started = f.call("tool_erosion", args);
  const auto* deferred = std::get_if<McpDeferred>(&started);
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->kind, McpJob::Erosion);
  while (!f.agent_calls.editing->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::optional<McpReply> reply = f.agent_calls.editing->finish();
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(f.ctx.jobs.map_write.has_value());
  f.agent_calls.editing.reset();
  EXPECT_EQ(test::reply_text(*reply), answer);
  test::expect_same_project(*f.ctx.project, expected);
  ASSERT_EQ(f.ctx.undo.undo_count(), 1u);
  ASSERT_TRUE(f.ctx.undo.undo(*f.ctx.project_mut()).has_value());
  test::expect_same_project(*f.ctx.project, before);
}

// A paste or move of few tiles on a big map is written in the call, as one step.
TEST(CopyEditJob, ASmallPasteOrMoveOnABigMapIsMadeInTheCall) {
  struct Call {
    const char* args;
    const char* answer;
  };
  const Call calls[] = {
      {R"({"action": "paste", "x": 4000, "z": 0, "height_mode": "additive", "lift": 3})",
       "Pasted on 4000..4099 × 0..7 (100 × 8 source cells)."},
      {R"({"action": "move", "x0": 0, "x1": 99, "z0": 0, "z1": 7, "x": 4000, "z": 0, "height_mode": "absolute"})",
       "Moved on 4000..4099 × 0..7 (100 × 8 source cells)."},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.args);
    test::DoorFixture f(kWidth, kDepth);
    shape(*f.ctx.project_mut());
    ASSERT_EQ(test::reply_error(f.run("clipboard", test::json_args(R"({"action": "copy", "x1": 99})"))), "<success>");
    const core::TerrainProject before = copy_of(*f.ctx.project);
    const McpOutcome out = f.call("clipboard", test::json_args(call.args));
    ASSERT_TRUE(std::holds_alternative<McpReply>(out));
    EXPECT_FALSE(f.agent_calls.editing.has_value());
    EXPECT_EQ(test::reply_text(std::get<McpReply>(out)), call.answer);
    EXPECT_NE(f.ctx.project->height_at(4000), before.height_at(4000));
    ASSERT_EQ(f.ctx.undo.undo_count(), 1u);
    ASSERT_TRUE(f.ctx.undo.undo(*f.ctx.project_mut()).has_value());
    test::expect_same_project(*f.ctx.project, before);
  }
}

// Another map opened while the worker made the edit: nothing is written into it, the call says so.
TEST(CopyEditJob, AnotherMapOpenedMeanwhileIsLeftAsItIs) {
  struct Opened {
    const char* tool;
    const char* args;
    const char* answer;
  };
  const Opened cases[] = {
      {"tool_erosion", R"({"strength": 0.5})", "Nothing changed: another map was opened while the erosion ran."},
      {"clipboard", R"({"action": "paste", "x": 0, "z": 0, "height_mode": "additive", "lift": 3})",
       "Nothing changed: another map was opened while the edit was being made."},
  };
  for (const Opened& c : cases) {
    SCOPED_TRACE(c.tool);
    test::DoorFixture f(kWidth, kDepth);
    shape(*f.ctx.project_mut());
    copied(f);
    const McpOutcome started = f.call(c.tool, test::json_args(c.args));
    ASSERT_TRUE(std::holds_alternative<McpDeferred>(started));
    auto other = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kWidth, kDepth).value());
    const core::TerrainProject opened = copy_of(*other);
    f.ctx.replace_project(other);
    f.ctx.undo.clear();
    EXPECT_EQ(test::reply_error(f.finish_editing()), c.answer);
    test::expect_same_project(*f.ctx.project, opened);
    EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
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
