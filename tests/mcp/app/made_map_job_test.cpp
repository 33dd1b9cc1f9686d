// A new project or a resize of more than 16 tiles made on a worker as the agent's editing job: the
// map in place held and unchanged until the job's end, then replaced exactly as the call in place
// would replace it, with the same reply; small maps stay in the call.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "core/project/map_transforms.hpp"
#include "support/agent_replies.hpp"
#include "support/door_fixture.hpp"
#include "support/project_compare.hpp"

namespace quarrend::app {
namespace {
namespace made_map_job {

using core::json::Value;

// 9000 × 8 cells: 18 tiles in a row, few cells.
constexpr uint64_t kWidth = 9000;
constexpr uint64_t kDepth = 8;

void wave(core::TerrainProject& p) {
  for (uint64_t i = 0; i < p.cells(); ++i) {
    p.set_height_at(i, 64.0f + 20.0f * std::sin(0.05f * static_cast<float>(i % p.width)));
  }
}

void wait_for_worker(test::DoorFixture& f) {
  while (!f.agent_calls.editing->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(MadeMapJob, ABigNewProjectIsMadeOnAWorkerAndTakesThePlaceOfTheMapAtTheEnd) {
  test::DoorFixture f;
  const core::TerrainProject* before = f.ctx.project.get();
  const Value args = test::json_args(
      R"({"name": "Wide", "width": 9000, "height": 8, "min_height": -64, "max_height": 320, "terrain": "flat", "flat_height": 70})");
  const McpOutcome started = f.call("project_new", args);
  const auto* deferred = std::get_if<McpDeferred>(&started);
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->kind, McpJob::ProjectNew);
  // The map in place is held: edits and a second new project wait; reading calls are answered.
  EXPECT_EQ(f.ctx.project_mut(), nullptr);
  EXPECT_EQ(test::reply_error(f.run("project_new", args)), std::string(kRetryText));
  const Value stroke = test::json_args(R"({"mode": "raise", "radius": 4, "path": [{"x": 10, "z": 4}]})");
  EXPECT_EQ(test::reply_error(f.run("tool_sculpt", stroke)), std::string(kRetryText));
  EXPECT_NE(test::reply_text(f.run("job_status")).find("project_new"), std::string::npos);

  wait_for_worker(f);
  EXPECT_EQ(f.ctx.project.get(), before) << "made, not yet in place";
  EXPECT_EQ(test::reply_text(f.finish_editing()),
            "Project 'Wide' created: 9000 × 8 blocks, heights -64..320, water level -64.");
  ASSERT_NE(f.ctx.project.get(), before);
  const core::TerrainProject& made = *f.ctx.project;
  EXPECT_EQ(made.name, "Wide");
  EXPECT_EQ(made.width, kWidth);
  EXPECT_EQ(made.depth, kDepth);
  EXPECT_EQ(made.height_at(0), 70.0f);
  EXPECT_EQ(made.height_at(made.cells() - 1), 70.0f);
  EXPECT_NE(f.ctx.project_mut(), nullptr) << "the job let go of its hold";
  // The lock of the file in place goes with it, as in the call.
  ASSERT_GE(f.calls.size(), 2u);
  EXPECT_EQ(f.calls[f.calls.size() - 2], "clean_lock");
  EXPECT_EQ(f.calls.back(), "adopt_new_project");
}

TEST(MadeMapJob, ABigResizeIsMadeOnAWorkerAndEqualsTheResizeOfTheMap) {
  test::DoorFixture f(kWidth, kDepth);
  wave(*f.ctx.project_mut());
  Result<core::TerrainProject> before = f.ctx.project->clone();
  Result<core::TerrainProject> expected = f.ctx.project->clone();
  ASSERT_TRUE(before.has_value() && expected.has_value());
  ASSERT_TRUE(core::resample_with_progress(*expected, 4500, 4, nullptr).has_value());

  const McpOutcome started = f.call("project_resize", test::json_args(R"({"width": 4500, "height": 4})"));
  const auto* deferred = std::get_if<McpDeferred>(&started);
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->kind, McpJob::ProjectResize);
  EXPECT_EQ(f.ctx.project_mut(), nullptr);
  wait_for_worker(f);
  {
    SCOPED_TRACE("resized, not yet in place");
    test::expect_same_project(*f.ctx.project, *before);
  }
  EXPECT_EQ(test::reply_text(f.finish_editing()), "Project resized: 4500 × 4 blocks.");
  ASSERT_EQ(f.ctx.project->width, 4500u);
  ASSERT_EQ(f.ctx.project->depth, 4u);
  test::expect_same_project(*f.ctx.project, *expected);
  EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
  EXPECT_TRUE(f.ctx.dirty);
}

TEST(MadeMapJob, AMapOpenedMeanwhileStaysInPlace) {
  test::DoorFixture f(kWidth, kDepth);
  const McpOutcome started = f.call("project_resize", test::json_args(R"({"width": 4500})"));
  ASSERT_TRUE(std::holds_alternative<McpDeferred>(started));
  Result<core::TerrainProject> small = core::TerrainProject::new_flat(32, 32);
  ASSERT_TRUE(small.has_value());
  auto opened = std::make_shared<core::TerrainProject>(std::move(*small));
  f.ctx.replace_project(opened);
  wait_for_worker(f);
  EXPECT_EQ(test::reply_error(f.finish_editing()),
            "Nothing changed: another map was opened while the project was being resized.");
  EXPECT_EQ(f.ctx.project, opened);
}

TEST(MadeMapJob, SmallMapsStayInTheCall) {
  struct Case {
    const char* tool;
    const char* args;
    const char* reply;
  };
  const Case cases[] = {
      {"project_new", R"({"name": "Small", "width": 2048, "height": 2048, "terrain": "flat"})",
       "Project 'Small' created: 2048 × 2048 blocks"},
      {"project_resize", R"({"width": 32})", "Project resized: 32 × 64 blocks."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    test::DoorFixture f;
    const McpOutcome out = f.call(c.tool, test::json_args(c.args));
    ASSERT_TRUE(std::holds_alternative<McpReply>(out));
    EXPECT_EQ(test::reply_text(std::get<McpReply>(out)).rfind(c.reply, 0), 0u) << test::reply_text(std::get<McpReply>(out));
    EXPECT_FALSE(f.agent_calls.editing.has_value());
  }
}

}  // namespace made_map_job
}  // namespace
}  // namespace quarrend::app
