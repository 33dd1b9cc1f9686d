#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/agent/door/door.hpp"
#include "app/map_tools/tools/state.hpp"
#include "mcp/app/ops.hpp"
#include "support/app_fixture.hpp"
#include "support/fake_agent.hpp"

namespace quarrend::app {
namespace {

using Agent = test::FakeAgent;

TEST(AgentCalls, WithoutAServerNothingHappens) {
  test::AppFixture f;
  f.frame();
  EXPECT_FALSE(f.app->agent_calls.call.has_value());
}

TEST(AgentCalls, OneCallPerFrame) {
  test::AppFixture f;
  Agent agent(*f.app, {"stats", "overlay"});
  agent.send("stats");
  agent.send("overlay");
  f.frame();
  EXPECT_EQ(agent.executed, (std::vector<std::string>{"stats"}));
  f.frame();
  EXPECT_EQ(agent.executed, (std::vector<std::string>{"stats", "overlay"}));
  EXPECT_EQ(agent.answers.size(), 2u);
}

TEST(AgentCalls, CallsWaitForAPendingJobAndForAStroke) {
  test::AppFixture f;
  // Only the calls ask for delayed frames here: the start screen, whose picture is made on a
  // worker and polled for, is closed.
  f.app->splash.show = false;
  Agent agent(*f.app, {"export_world", "overlay"});
  agent.handler = [](const AgentContext&, const std::string& tool) -> McpOutcome {
    if (tool == "export_world") return McpDeferred{McpJob::Export};
    return mcp_ok("ok");
  };
  agent.send("export_world");
  agent.send("overlay");
  f.frame();
  ASSERT_TRUE(f.app->agent_calls.job.has_value());
  f.frame();
  f.frame();
  EXPECT_EQ(agent.executed, (std::vector<std::string>{"export_world"}));
  EXPECT_TRUE(f.app->agent_calls.call.has_value());
  EXPECT_EQ(f.host.delayed.back(), std::chrono::milliseconds(50));
  f.app->mcp_job_done(McpJob::Export, mcp_ok("summary"));
  ASSERT_EQ(agent.answers.size(), 1u);
  EXPECT_EQ(agent.answers[0].first, "export_world");
  f.app->tools.stroke.active = true;
  f.frame();
  EXPECT_EQ(agent.executed.size(), 1u);
  f.app->tools.stroke.active = false;
  f.frame();
  EXPECT_EQ(agent.executed.size(), 2u);
  EXPECT_EQ(agent.answers.size(), 2u);
}

// While a call waits for its job, the calls that only read are answered one a frame, and the
// others wait behind it and then run in the order they came.
TEST(AgentCalls, CallsThatOnlyReadAreAnsweredWhileAJobRunsAndTheOthersKeepTheirOrder) {
  test::AppFixture f;
  f.app->splash.show = false;
  Agent agent(*f.app, {"script_run", "overlay", "project_info", "tool_sculpt", "job_status"});
  agent.handler = [](const AgentContext&, const std::string& tool) -> McpOutcome {
    if (tool == "script_run") return McpDeferred{McpJob::ScriptRun};
    return mcp_ok("ok");
  };
  for (const char* tool : {"script_run", "overlay", "project_info", "tool_sculpt", "job_status"}) agent.send(tool);
  for (int i = 0; i < 8; ++i) f.frame();
  EXPECT_EQ(agent.executed, (std::vector<std::string>{"script_run", "project_info", "job_status"}));
  ASSERT_EQ(agent.answers.size(), 2u);
  EXPECT_EQ(agent.answers[0].first, "project_info");
  EXPECT_EQ(agent.answers[1].first, "job_status");
  f.app->mcp_job_done(McpJob::ScriptRun, mcp_ok("Script finished."));
  for (int i = 0; i < 4; ++i) f.frame();
  EXPECT_EQ(agent.executed,
            (std::vector<std::string>{"script_run", "project_info", "job_status", "overlay", "tool_sculpt"}));
  ASSERT_EQ(agent.answers.size(), 5u);
  EXPECT_EQ(agent.answers[2].first, "script_run");
}

// A call that only reads and asks for a retry while the job runs (a cancel between two passes of
// a script) is tried again in the next frames, not held until the job has ended.
TEST(AgentCalls, AReadingCallThatAsksForARetryIsRetriedWhileTheJobRuns) {
  test::AppFixture f;
  f.app->splash.show = false;
  Agent agent(*f.app, {"script_run", "overlay", "job_cancel"});
  int tries = 0;
  agent.handler = [&](const AgentContext&, const std::string& tool) -> McpOutcome {
    if (tool == "script_run") return McpDeferred{McpJob::ScriptRun};
    if (tool == "job_cancel" && ++tries < 3) return McpReply(std::string(kRetryText));
    return mcp_ok("ok");
  };
  for (const char* tool : {"script_run", "overlay", "job_cancel"}) agent.send(tool);
  for (int i = 0; i < 8; ++i) f.frame();
  EXPECT_EQ(tries, 3);
  ASSERT_EQ(agent.answers.size(), 1u);
  EXPECT_EQ(agent.answers[0].first, "job_cancel");
  EXPECT_EQ(std::count(agent.executed.begin(), agent.executed.end(), "overlay"), 0) << "it waits for the job";
}

// A reader that asks for a retry as long as the job runs (a reload of the scripts during a run)
// leaves the channel open: the readers after it are answered meanwhile, it is answered once the
// job has ended, and the call that waited for the job still runs first.
TEST(AgentCalls, AReaderThatKeepsAskingForARetryHoldsBackNoOtherCall) {
  test::AppFixture f;
  f.app->splash.show = false;
  Agent agent(*f.app, {"script_run", "overlay", "script_list", "project_info", "stats"});
  bool job_running = true;
  agent.handler = [&](const AgentContext&, const std::string& tool) -> McpOutcome {
    if (tool == "script_run") return McpDeferred{McpJob::ScriptRun};
    if (tool == "script_list" && job_running) return McpReply(std::string(kRetryText));
    return mcp_ok("ok");
  };
  for (const char* tool : {"script_run", "script_list", "overlay", "project_info", "stats"}) agent.send(tool);
  for (int i = 0; i < 10; ++i) f.frame();
  std::vector<std::string> answered;
  for (const auto& [tool, reply] : agent.answers) answered.push_back(tool);
  EXPECT_EQ(answered, (std::vector<std::string>{"project_info", "stats"}));
  job_running = false;
  f.app->mcp_job_done(McpJob::ScriptRun, mcp_ok("Script finished."));
  for (int i = 0; i < 4; ++i) f.frame();
  answered.clear();
  for (const auto& [tool, reply] : agent.answers) answered.push_back(tool);
  EXPECT_EQ(answered, (std::vector<std::string>{"project_info", "stats", "script_run", "overlay", "script_list"}));
}

TEST(AgentCalls, RetryTextIsRetriedAndOnlyTheFinalAnswerSent) {
  test::AppFixture f;
  // Only the calls ask for delayed frames here: the start screen, whose picture is made on a
  // worker and polled for, is closed.
  f.app->splash.show = false;
  Agent agent(*f.app, {"export_world"});
  int tries = 0;
  agent.handler = [&](const AgentContext&, const std::string&) -> McpOutcome {
    if (++tries < 3) return McpReply(std::string(kRetryText));
    return mcp_ok("finally");
  };
  agent.send("export_world");
  for (int i = 0; i < 3; ++i) f.frame();
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(f.host.delayed.size(), 2u);
  ASSERT_EQ(agent.answers.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<std::vector<core::json::Value>>(agent.answers[0].second));
}

TEST(AgentCalls, NodeToolsLeaveOneUndoEntryOnlyWhenTheStructureChanged) {
  test::AppFixture f;
  Agent agent(*f.app, {"nodes_list", "nodes_add"});
  agent.handler = [](const AgentContext& app, const std::string& tool) -> McpOutcome {
    if (tool == "nodes_add") {
      core::Node n;
      n.id = app.node_graph.next_id++;
      app.node_graph.nodes.push_back(n);
    }
    return mcp_ok("ok");
  };
  agent.send("nodes_list");
  f.frame();
  EXPECT_EQ(f.app->nodes_ui.undo.size(), 0u);
  const core::NodeGraph before = f.app->node_graph;
  agent.send("nodes_add");
  f.frame();
  ASSERT_EQ(f.app->nodes_ui.undo.size(), 1u);
  EXPECT_TRUE(f.app->nodes_ui.undo.newest()->graph.same_structure(before));
  EXPECT_EQ(f.app->nodes_ui.undo.newest()->edit_kind, 0);
  agent.send("nodes_list");
  f.frame();
  EXPECT_EQ(f.app->nodes_ui.undo.size(), 1u);
}

TEST(AgentCalls, LabelSeesTheUndoMarkTakenBeforeTheCall) {
  test::AppFixture f;
  Agent agent(*f.app, {"tool_sculpt"});
  test::push_height_step(*f.app);
  const uint64_t before = *f.app->undo.last_id();
  agent.send("tool_sculpt");
  f.frame();
  // The step that was there before the call is not the call's own.
  EXPECT_FALSE(f.app->agent_calls.mcp_step_labels.contains(before));
}

TEST(NodeUndo, KeepsAtMost128Snapshots) {
  NodeUndo undo;
  for (uint32_t i = 0; i < 130; ++i) {
    core::NodeGraph g;
    g.next_id = i;
    undo.push(std::move(g), 0.0, 0);
  }
  EXPECT_EQ(undo.size(), 128u);
  EXPECT_EQ(undo.newest()->graph.next_id, 129u);
}

}  // namespace
}  // namespace quarrend::app
