#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

struct Agent {
  explicit Agent(QuarrendApp& app) : queue(std::make_shared<McpCallQueue>()) {
    app.agent_calls.server = queue;
    app.exec_mcp_tool = [this](QuarrendApp& a, const std::string& tool, const core::json::Value&) -> McpOutcome {
      executed.push_back(tool);
      return handler ? handler(a, tool) : McpOutcome(mcp_ok("done " + tool));
    };
  }
  void send(const std::string& tool) {
    queue->push(McpCall{[this, tool](McpReply r) { answers.emplace_back(tool, std::move(r)); }, tool, {}});
  }
  std::shared_ptr<McpCallQueue> queue;
  std::function<McpOutcome(QuarrendApp&, const std::string&)> handler;
  std::vector<std::string> executed;
  std::vector<std::pair<std::string, McpReply>> answers;
};

TEST(AgentCalls, WithoutAServerNothingHappens) {
  test::AppFixture f;
  f.frame();
  EXPECT_FALSE(f.app->agent_calls.call.has_value());
}

TEST(AgentCalls, OneCallPerFrame) {
  test::AppFixture f;
  Agent agent(*f.app);
  agent.send("a");
  agent.send("b");
  f.frame();
  EXPECT_EQ(agent.executed, (std::vector<std::string>{"a"}));
  f.frame();
  EXPECT_EQ(agent.executed, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(agent.answers.size(), 2u);
}

TEST(AgentCalls, CallsWaitForAPendingJobAndForAStroke) {
  test::AppFixture f;
  Agent agent(*f.app);
  agent.handler = [](QuarrendApp&, const std::string& tool) -> McpOutcome {
    if (tool == "export_world") return McpDeferred{McpJob::Export};
    return mcp_ok("ok");
  };
  agent.send("export_world");
  agent.send("get_info");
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

TEST(AgentCalls, RetryTextIsRetriedAndOnlyTheFinalAnswerSent) {
  test::AppFixture f;
  Agent agent(*f.app);
  int tries = 0;
  agent.handler = [&](QuarrendApp&, const std::string&) -> McpOutcome {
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
  Agent agent(*f.app);
  agent.handler = [](QuarrendApp& app, const std::string& tool) -> McpOutcome {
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
  Agent agent(*f.app);
  std::vector<std::optional<uint64_t>> marks;
  f.app->label_mcp_step = [&](QuarrendApp&, std::optional<uint64_t> mark, const std::string&, McpReply&) {
    marks.push_back(mark);
  };
  agent.send("x");
  f.frame();
  EXPECT_EQ(marks, (std::vector<std::optional<uint64_t>>{std::nullopt}));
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
