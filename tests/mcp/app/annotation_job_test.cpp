// An annotation shape over many tiles of a big map as the agent's editing job: planned on a worker
// from a share of the map, the map unchanged and edits waiting until the job's end, then written as
// one undo step that leaves every stack as the in-call marking leaves it, the call answered with
// the words it gave in the call.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/edit/compact_stacks.hpp"
#include "core/edit/paint_ops.hpp"
#include "mcp/app/map_rect.hpp"
#include "support/agent_replies.hpp"
#include "support/door_fixture.hpp"

namespace quarrend::app {
namespace {
namespace annotation_job {

using core::LayerKind;
using core::json::Value;

// 2100 × 1700 cells: 5 × 4 tiles.
constexpr uint64_t kWidth = 2100;
constexpr uint64_t kDepth = 1700;

std::vector<std::vector<core::LayerInst>> marks_of(const core::TerrainProject& p) {
  std::vector<std::vector<core::LayerInst>> out(p.cells());
  for (uint64_t i = 0; i < p.cells(); ++i) {
    const core::StackSpan s = p.stack_at(LayerKind::Annotation, static_cast<uint32_t>(i));
    out[i].assign(s.begin(), s.end());
  }
  return out;
}

// Marks of several kinds in and out of the shapes: two colours in one cell, a cell that already
// holds the colour alone, one in the map's corner (outside every ellipse).
void mark_some(core::TerrainProject& p) {
  core::StackGrid& grid = p.stack_grid_mut(LayerKind::Annotation);
  grid.update(1000 + 800 * kWidth, [](core::LayerStack& s) { s.push_back({2, 255}); s.push_back({9, 255}); });
  grid.update(1050 + 850 * kWidth, [](core::LayerStack& s) { s.push_back({5, 255}); });
  grid.update(0, [](core::LayerStack& s) { s.push_back({4, 255}); });
  grid.update(kWidth * kDepth - 1, [](core::LayerStack& s) { s.push_back({6, 255}); });
}

TEST(AnnotationJob, AShapeOverManyTilesIsMarkedOnAWorkerAsTheCallMarksIt) {
  struct Case {
    const char* args;
    const char* action;
    mcp::MapRect rect;
    bool ellipse;
    uint8_t id;
    bool clear;
  };
  const Case cases[] = {
      {R"({"action": "circle", "color": 5})", "circle", {0, kWidth - 1, 0, kDepth - 1}, true, 5, false},
      {R"({"action": "rect", "color": 3, "z0": 300, "z1": 1650})", "rect", {0, kWidth - 1, 300, 1650}, false, 3, false},
      {R"({"action": "clear", "color": 0})", "clear", {0, kWidth - 1, 0, kDepth - 1}, false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    test::DoorFixture f(kWidth, kDepth);
    mark_some(*f.ctx.project_mut());
    const std::vector<std::vector<core::LayerInst>> before = marks_of(*f.ctx.project);
    // What the call marked in place: every cell of the shape through the window's own marking.
    core::TerrainProject expected = f.ctx.project->clone().value();
    uint64_t cells = 0;
    mcp::for_each_shape_cell(c.rect, c.ellipse, [&](uint64_t x, uint64_t z) {
      core::paint_ops::annotation_paint_cell(expected, x, z, c.id, c.clear);
      ++cells;
    });
    core::compact_stacks(expected);

    const McpOutcome started = f.call("annotation", test::json_args(c.args));
    const auto* deferred = std::get_if<McpDeferred>(&started);
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->kind, McpJob::Annotation);
    // Edits and a second mark wait while the worker holds its share; the job is listed.
    EXPECT_EQ(f.ctx.project_mut(), nullptr);
    EXPECT_EQ(test::reply_error(f.run("annotation", test::json_args(c.args))), std::string(kRetryText));
    const Value stroke = test::json_args(R"({"mode": "raise", "radius": 4, "path": [{"x": 10, "z": 4}]})");
    EXPECT_EQ(test::reply_error(f.run("tool_sculpt", stroke)), std::string(kRetryText));
    EXPECT_NE(test::reply_text(f.run("job_status")).find("\"annotation\""), std::string::npos);
    while (!f.agent_calls.editing->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(marks_of(*f.ctx.project), before) << "planned, not yet written";

    EXPECT_EQ(test::reply_text(f.finish_editing()),
              "Annotation " + std::string(c.action) + ": " + std::to_string(cells) + " cells.");
    EXPECT_TRUE(marks_of(*f.ctx.project) == marks_of(expected)) << "every stack as the in-call marking leaves it";
    ASSERT_EQ(f.ctx.undo.undo_count(), 1u);
    ASSERT_TRUE(f.ctx.undo.undo(*f.ctx.project_mut()).has_value());
    EXPECT_TRUE(marks_of(*f.ctx.project) == before) << "the step puts every mark back";
  }
}

// A shape over few tiles is still marked in the call.
TEST(AnnotationJob, AShapeOverFewTilesIsMarkedInTheCall) {
  test::DoorFixture f(kWidth, kDepth);
  const McpOutcome done = f.call("annotation", test::json_args(R"({"action": "rect", "color": 2, "x1": 1500, "z1": 1500})"));
  ASSERT_TRUE(std::holds_alternative<McpReply>(done));
  EXPECT_EQ(test::reply_text(std::get<McpReply>(done)), "Annotation rect: " + std::to_string(1501 * 1501) + " cells.");
  EXPECT_FALSE(f.agent_calls.editing.has_value());
}

}  // namespace annotation_job
}  // namespace
}  // namespace quarrend::app
