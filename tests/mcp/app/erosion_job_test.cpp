// The erosion of a map of more than 16 tiles as the agent's editing job: simulated on a worker from
// a share of the map, the map unchanged and edits waiting until the job's end, then written back as
// one undo step, the call answered as when it ran in the call.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/agent_replies.hpp"
#include "support/door_fixture.hpp"

namespace quarrend::app {
namespace {
namespace erosion_job {

using core::json::Value;

// 9000 × 8 cells: 18 tiles in a row, few cells.
constexpr uint64_t kWidth = 9000;
constexpr uint64_t kDepth = 8;

std::vector<float> heights_of(const core::TerrainProject& p) {
  std::vector<float> out(p.cells());
  for (uint64_t i = 0; i < p.cells(); ++i) out[i] = p.height_at(i);
  return out;
}

TEST(ErosionJob, ABigMapErodesOnAWorkerAndChangesOnlyAtTheEndAsOneStep) {
  test::DoorFixture f(kWidth, kDepth);
  {
    core::TerrainProject& p = *f.ctx.project_mut();
    for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, 64.0f + 20.0f * std::sin(0.05f * static_cast<float>(i % kWidth)));
  }
  const std::vector<float> before = heights_of(*f.ctx.project);
  const Value args = test::json_args(R"({"strength": 0.5})");
  const McpOutcome started = f.call("tool_erosion", args);
  const auto* deferred = std::get_if<McpDeferred>(&started);
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->kind, McpJob::Erosion);
  // Edits and a second erosion wait while the worker holds its share; reading calls are answered.
  EXPECT_EQ(f.ctx.project_mut(), nullptr);
  EXPECT_EQ(test::reply_error(f.run("tool_erosion", args)), std::string(kRetryText));
  const Value stroke = test::json_args(R"({"mode": "raise", "radius": 4, "path": [{"x": 10, "z": 4}]})");
  EXPECT_EQ(test::reply_error(f.run("tool_sculpt", stroke)), std::string(kRetryText));
  EXPECT_NE(test::reply_text(f.run("job_status")).find("tool_erosion"), std::string::npos);

  while (!f.agent_calls.editing->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(heights_of(*f.ctx.project), before) << "simulated, not yet written";
  EXPECT_EQ(test::reply_text(f.finish_editing()), "Erosion applied on 9000 × 8 blocks (strength 0.50).");
  EXPECT_NE(heights_of(*f.ctx.project), before);
  ASSERT_EQ(f.ctx.undo.undo_count(), 1u);
  ASSERT_TRUE(f.ctx.undo.undo(*f.ctx.project_mut()).has_value());
  EXPECT_EQ(heights_of(*f.ctx.project), before) << "the step puts every height back";
}

}  // namespace erosion_job
}  // namespace
}  // namespace quarrend::app
