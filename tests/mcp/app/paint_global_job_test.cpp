// A whole-map paint of a big map as the agent's editing job: planned on a worker from a share of
// the project, the map unchanged and edits waiting until the job's end, then written a share per
// frame on the interface thread as one undo step, with the answer the call gave before; meanwhile
// the frames go on and the calls that only read are answered. The agent's undo of such a step is
// answered once it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/agent_replies.hpp"
#include "support/app_fixture.hpp"
#include "support/door_fixture.hpp"
#include "support/fake_agent.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;

// 2100 × 2100 cells: 25 tiles, past what is painted between two frames.
constexpr uint64_t kSide = 2100;

const Value& paint_three() {
  static const Value v = test::json_args(R"({"target": {"kind": "material", "id": 3}})");
  return v;
}

void wait_for_worker(const AgentCallsState& calls) {
  while (!calls.editing->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(PaintGlobalJob, TheMapChangesOnlyAtTheEndAsOneStepWithTheSameAnswer) {
  test::DoorFixture f(kSide, kSide);
  const McpOutcome started = f.call("tool_paint_global", paint_three());
  const auto* deferred = std::get_if<McpDeferred>(&started);
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->kind, McpJob::PaintGlobal);
  ASSERT_TRUE(f.agent_calls.editing.has_value());
  // Edits and a second paint wait while the worker holds its share.
  EXPECT_EQ(f.ctx.project_mut(), nullptr);
  EXPECT_EQ(test::reply_error(f.run("tool_paint_global", paint_three())), std::string(kRetryText));
  const Value stroke = test::json_args(R"({"mode": "raise", "radius": 4, "path": [{"x": 10, "z": 10}]})");
  EXPECT_EQ(test::reply_error(f.run("tool_sculpt", stroke)), std::string(kRetryText));

  wait_for_worker(f.agent_calls);
  EXPECT_EQ(f.ctx.project->surface_at(kSide * kSide - 1), 0) << "planned, not yet written";
  EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
  {
    // Another share of the map (a count, an export) keeps the change waiting.
    const std::shared_ptr<core::TerrainProject> reader = f.ctx.project;
    EXPECT_FALSE(f.agent_calls.editing->finish().has_value());
    EXPECT_EQ(f.ctx.project->surface_at(0), 0);
  }
  EXPECT_EQ(test::reply_text(f.finish_editing()), std::to_string(kSide * kSide) + " cells changed across the whole map.");
  EXPECT_FALSE(f.agent_calls.editing.has_value());
  EXPECT_EQ(f.ctx.project->surface_at(0), 3);
  EXPECT_EQ(f.ctx.project->surface_at(kSide * kSide - 1), 3);
  ASSERT_EQ(f.ctx.undo.undo_count(), 1u);
  ASSERT_TRUE(f.ctx.undo.undo(*f.ctx.project_mut()).has_value());
  EXPECT_EQ(f.ctx.project->surface_at(kSide * kSide - 1), 0);
  // Run again on the painted map: nothing left to change, the same words.
  ASSERT_TRUE(f.ctx.undo.redo(*f.ctx.project_mut()).has_value());
  EXPECT_EQ(test::reply_text(f.run("tool_paint_global", paint_three())), "0 cells changed across the whole map.");
}

TEST(PaintGlobalJob, RefusalsAreTheCallsOwnAndChangeNothing) {
  test::DoorFixture f(kSide, kSide);
  f.ctx.undo = core::UndoRedo(100, 2000);
  EXPECT_EQ(test::reply_error(f.run("tool_paint_global", paint_three())),
            "Nothing changed: the change is too large to undo (its undo step would pass the 0 MiB of the undo "
            "history). Narrow it with constraints or a mask.");
  EXPECT_EQ(f.ctx.project->surface_at(0), 0);
  EXPECT_EQ(f.ctx.undo.undo_count(), 0u);

  // Another map opened while the paint was planned: the plan is dropped, the new map untouched.
  f.ctx.undo = core::UndoRedo(100, 268435456);
  ASSERT_TRUE(std::holds_alternative<McpDeferred>(f.call("tool_paint_global", paint_three())));
  wait_for_worker(f.agent_calls);
  f.ctx.replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value()));
  EXPECT_EQ(test::reply_error(f.finish_editing()),
            "Nothing changed: another map was opened while the paint was being planned.");
  EXPECT_EQ(f.ctx.project->surface_at(0), 0);
  EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
}

TEST(PaintGlobalJob, ThePlannedPaintIsWrittenAShareAtATimeAndOnlyAnsweredWhenWhole) {
  test::DoorFixture f(kSide, kSide);
  ASSERT_TRUE(std::holds_alternative<McpDeferred>(f.call("tool_paint_global", paint_three())));
  wait_for_worker(f.agent_calls);
  EXPECT_FALSE(f.agent_calls.editing->finish().has_value()) << "the write has begun";
  ASSERT_TRUE(f.ctx.jobs.map_write.has_value());
  EXPECT_TRUE(f.agent_calls.editing->finished());
  EXPECT_FALSE(step_map_write(f.ctx, std::chrono::nanoseconds{0}));
  EXPECT_EQ(f.ctx.project->surface_at(0), 3) << "the first tile is written";
  EXPECT_EQ(f.ctx.project->surface_at(kSide * kSide - 1), 0) << "the last one not yet";
  EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
  EXPECT_FALSE(f.agent_calls.editing->finish().has_value());
  // The map is half written: only the calls that read nothing of its cells are answered.
  const Value none = test::json_args("{}");
  EXPECT_EQ(test::reply_error(f.run("sample_cells", test::json_args(R"({"points": [{"x": 1, "z": 1}]})"))),
            std::string(kRetryText));
  EXPECT_EQ(test::reply_error(f.run("stats", none)), std::string(kRetryText));
  EXPECT_EQ(test::reply_error(f.run("export_heightmap", none)), std::string(kRetryText));
  EXPECT_NE(test::reply_error(f.run("project_info", none)), std::string(kRetryText));
  EXPECT_EQ(test::reply_text(f.finish_editing()), std::to_string(kSide * kSide) + " cells changed across the whole map.");
  EXPECT_FALSE(f.ctx.jobs.map_write.has_value());
  EXPECT_EQ(f.ctx.project->surface_at(kSide * kSide - 1), 3);
  ASSERT_EQ(f.ctx.undo.undo_count(), 1u);
  ASSERT_TRUE(f.ctx.undo.undo(*f.ctx.project_mut()).has_value());
  EXPECT_EQ(f.ctx.project->surface_at(0), 0);
}

// A whole-map write the user started from the window holds the map as the agent's jobs do: the
// agent's job list names it, with its progress, and its cancel says it cannot be stopped.
TEST(PaintGlobalJob, AWriteTheUserStartedIsListedWithItsProgress) {
  struct Case {
    McpJob kind;
    const char* job;
  };
  for (const Case& c : {Case{McpJob::History, "history"}, Case{McpJob::PaintGlobal, "tool_paint_global"}}) {
    SCOPED_TRACE(c.job);
    test::DoorFixture f;
    auto shares = std::make_shared<uint64_t>(0);
    MapWriteJob write;
    write.write = [shares](core::TerrainProject&, std::chrono::nanoseconds budget) {
      return ++*shares == 3 || budget == std::chrono::nanoseconds::max();
    };
    write.progress = [shares] { return std::pair<uint64_t, uint64_t>{*shares, 3}; };
    write.kind = c.kind;
    start_map_write(f.ctx, std::move(write));
    ASSERT_FALSE(step_map_write(f.ctx));

    const Value status = test::reply_json(f.run("job_status"));
    const core::json::Array& jobs = status.as_object().find("jobs")->as_array();
    ASSERT_EQ(jobs.size(), 1u);
    const core::json::Object& row = jobs[0].as_object();
    EXPECT_EQ(row.find("job")->as_string(), c.job);
    EXPECT_EQ(row.find("started_by")->as_string(), "window");
    EXPECT_EQ(row.find("progress")->as_object().find("done")->as_u64(), 1u);
    EXPECT_EQ(row.find("progress")->as_object().find("total")->as_u64(), 3u);
    EXPECT_FALSE(row.find("cancellable")->as_bool());
    EXPECT_EQ(test::reply_error(f.run("job_cancel")),
              "The running job cannot be cancelled: only a script run can; the others end on their own.");

    finish_map_write(f.ctx);
    EXPECT_TRUE(test::reply_json(f.run("job_status")).as_object().find("jobs")->as_array().empty());
  }
}

std::vector<std::string> answered(const test::FakeAgent& agent) {
  std::vector<std::string> names;
  for (const auto& a : agent.answers) names.push_back(a.first);
  return names;
}

// The application past its start screen on a flat kSide² map, with an empty history.
void open_big_map(test::AppFixture& f) {
  f.app->splash.show = false;
  f.app->replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value()));
  f.app->undo.clear();
}

TEST(PaintGlobalJob, TheFramesGoOnReadersAreAnsweredAndEditsWaitForThePaintsAnswer) {
  test::AppFixture f;
  open_big_map(f);
  test::FakeAgent agent(*f.app, {});
  agent.send("tool_paint_global", paint_three());
  agent.send("tool_sculpt", test::json_args(R"({"mode": "raise", "radius": 4, "path": [{"x": 10, "z": 10}]})"));
  agent.send("job_status");

  ASSERT_TRUE(f.frames_until([&] { return f.app->agent_calls.editing.has_value(); }));
  // A share of the map taken here, as a count or an export takes one: the paint's end waits for it.
  std::shared_ptr<core::TerrainProject> reader = f.app->project;
  while (!f.app->agent_calls.editing->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(f.frames_until([&] { return agent.answers.size() == 1; }));
  for (int i = 0; i < 4; ++i) f.frame();
  ASSERT_TRUE(f.app->agent_calls.job.has_value());
  EXPECT_EQ(f.app->agent_calls.job->tool, "tool_paint_global");
  EXPECT_NE(std::find(f.host.delayed.begin(), f.host.delayed.end(), std::chrono::milliseconds(15)), f.host.delayed.end());
  ASSERT_EQ(answered(agent), (std::vector<std::string>{"job_status"}));
  const Value status = test::reply_json(agent.answers[0].second);
  EXPECT_EQ(status.as_object().find("waiting_call")->as_object().find("tool")->as_string(), "tool_paint_global");
  const core::json::Array& jobs = status.as_object().find("jobs")->as_array();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].as_object().find("job")->as_string(), "tool_paint_global");
  EXPECT_EQ(f.app->project->surface_at(0), 0) << "no frame shows the paint before its end";
  EXPECT_EQ(f.app->undo.undo_count(), 0u);

  reader.reset();
  ASSERT_TRUE(f.frames_until([&] { return agent.answers.size() == 3; }));
  EXPECT_EQ(answered(agent), (std::vector<std::string>{"job_status", "tool_paint_global", "tool_sculpt"}));
  EXPECT_EQ(test::reply_text(agent.answers[1].second), std::to_string(kSide * kSide) + " cells changed across the whole map.");
  EXPECT_EQ(f.app->project->surface_at(kSide * kSide - 1), 3);
  EXPECT_EQ(f.app->undo.undo_count(), 2u) << "the paint's step, then the stroke's";
  EXPECT_FALSE(f.app->agent_calls.editing.has_value());
}

TEST(PaintGlobalJob, TheAgentsUndoOfTheBigStepIsAnsweredOnceItIsWritten) {
  test::AppFixture f;
  open_big_map(f);
  test::FakeAgent agent(*f.app, {});
  agent.send("tool_paint_global", paint_three());
  ASSERT_TRUE(f.frames_until([&] { return agent.answers.size() == 1; }));
  ASSERT_EQ(f.app->undo.undo_count(), 1u);

  agent.send("history", test::json_args(R"({"action": "undo"})"));
  ASSERT_TRUE(f.frames_until([&] { return f.app->jobs.map_write.has_value() || agent.answers.size() == 2; }));
  ASSERT_TRUE(f.app->jobs.map_write.has_value()) << "the undo of 25 tiles is written a share per frame";
  EXPECT_EQ(agent.answers.size(), 1u);
  EXPECT_EQ(f.app->undo.undo_count(), 1u);
  ASSERT_TRUE(f.frames_until([&] { return agent.answers.size() == 2; }));
  EXPECT_EQ(answered(agent), (std::vector<std::string>{"tool_paint_global", "history"}));
  EXPECT_EQ(test::reply_text(agent.answers[1].second).rfind("Undone: ", 0), 0u) << test::reply_text(agent.answers[1].second);
  EXPECT_EQ(f.app->project->surface_at(kSide * kSide - 1), 0);
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
  EXPECT_EQ(f.app->undo.redo_count(), 1u);
  EXPECT_FALSE(f.app->agent_calls.editing.has_value());
}

}  // namespace
}  // namespace quarrend::app
