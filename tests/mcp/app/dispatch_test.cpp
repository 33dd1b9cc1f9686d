// The dispatcher over the tool catalogue and what it does around a tool: the per-frame step with
// its waits and retries, unknown names, the node-graph undo bracket, the labels of terrain undo
// steps and the answer of a call that waited for its job. Tools are test tools.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "app/agent/door/door.hpp"
#include "app/agent/server/agent_calls.hpp"
#include "mcp/app/ops.hpp"
#include "support/app_fixture.hpp"
#include "support/fake_agent.hpp"

namespace quarrend::app {
namespace {

using Items = std::vector<core::json::Value>;

using Agent = test::FakeAgent;

std::string error_of(const McpReply& r) { return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<success>"; }

std::string first_text(const McpReply& r) {
  const Items* items = std::get_if<Items>(&r);
  if (!items || items->empty()) return "<none>";
  return items->front().as_object().find("text")->as_string();
}

TEST(AgentStep, WithoutATransportTakesNothingAndAsksNoFrame) {
  test::AppFixture f;
  int runs = 0;
  int labels = 0;
  agent::step_call(
      f.app->agent_calls, *f.app, f.host, f.app->nodes_ui, false,
      [&](const std::string&, const core::json::Value&) -> McpOutcome {
        ++runs;
        return mcp_ok("");
      },
      [&](std::optional<uint64_t>, const std::string&, McpReply&) { ++labels; });
  EXPECT_EQ(runs + labels, 0);
  EXPECT_EQ(f.host.repaints, 0);
  EXPECT_TRUE(f.host.delayed.empty());
}

TEST(AgentStep, AnEmptyChannelAsksNoFrame) {
  test::AppFixture f;
  f.app->agent_calls.server.emplace(std::make_shared<McpCallQueue>());
  const int before = f.host.repaints;
  agent::step_call(f.app->agent_calls, *f.app, f.host, f.app->nodes_ui, false,
                   [](const std::string&, const core::json::Value&) -> McpOutcome { return mcp_ok(""); },
                   [](std::optional<uint64_t>, const std::string&, McpReply&) {});
  EXPECT_EQ(f.host.repaints, before);
  EXPECT_TRUE(f.host.delayed.empty());
}

TEST(AgentStep, EveryAnswerAsksTheNextFrameAtOnce) {
  test::AppFixture f;
  Agent agent(*f.app, {"stats", "overlay", "brush"});
  for (const char* tool : {"stats", "overlay", "brush"}) agent.send(tool);
  for (int i = 0; i < 3; ++i) {
    const int before = f.host.repaints;
    agent::step_call(
        f.app->agent_calls, *f.app, f.host, f.app->nodes_ui, false,
        [&](const std::string& tool, const core::json::Value& args) { return f.app->exec_mcp_tool(tool, args); },
        [](std::optional<uint64_t>, const std::string&, McpReply&) {});
    EXPECT_EQ(f.host.repaints, before + 1);
  }
  EXPECT_EQ(agent.executed, (std::vector<std::string>{"stats", "overlay", "brush"}));
  EXPECT_TRUE(f.host.delayed.empty());
}

TEST(AgentStep, AJobToolRefusingItsArgumentsAnswersAtOnceAndLeavesNoWaitingCall) {
  test::AppFixture f;
  Agent agent(*f.app, {"import_world", "stats"});
  agent.handler = [](const AgentContext&, const std::string& tool) -> McpOutcome {
    return tool == "import_world" ? McpReply(std::string("Missing argument: path")) : mcp_ok("ok");
  };
  agent.send("import_world");
  agent.send("stats");
  f.frame();
  EXPECT_FALSE(f.app->agent_calls.job.has_value());
  ASSERT_EQ(agent.answers.size(), 1u);
  EXPECT_EQ(error_of(agent.answers[0].second), "Missing argument: path");
  f.frame();
  EXPECT_EQ(agent.executed, (std::vector<std::string>{"import_world", "stats"}));
}

// Only the exact busy text is held back; any other failure is the answer.
TEST(AgentStep, TextsCloseToTheBusyTextAreSent) {
  const std::string cases[] = {"A task is running, retry. ", "a task is running, retry.", "Error: A task is running, retry.",
                               "A task is running, retry"};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    test::AppFixture f;
    Agent agent(*f.app, {"tool_paint"});
    agent.handler = [&](const AgentContext&, const std::string&) -> McpOutcome { return McpReply(text); };
    agent.send("tool_paint");
    f.frame();
    ASSERT_EQ(agent.answers.size(), 1u);
    EXPECT_EQ(error_of(agent.answers[0].second), text);
    EXPECT_FALSE(f.app->agent_calls.call.has_value());
  }
}

TEST(AgentStep, TheBusyTextIsNeverSentAndTheSameCallRunsAgain) {
  test::AppFixture f;
  Agent agent(*f.app, {"tool_paint"});
  int tries = 0;
  agent.handler = [&](const AgentContext&, const std::string&) -> McpOutcome {
    return ++tries < 4 ? mcp_busy() : mcp_ok("painted");
  };
  agent.send("tool_paint");
  for (int i = 0; i < 3; ++i) {
    f.frame();
    EXPECT_TRUE(agent.answers.empty());
    ASSERT_TRUE(f.app->agent_calls.call.has_value());
    EXPECT_EQ(f.app->agent_calls.call->tool, "tool_paint");
  }
  f.frame();
  ASSERT_EQ(agent.answers.size(), 1u);
  EXPECT_EQ(first_text(agent.answers[0].second), "painted");
}

TEST(Dispatcher, NamesAreMatchedWholeAndByteForByte) {
  test::AppFixture f;
  mcp::ScopedTool stats("stats", [](const AgentDoor&, const core::json::Value&) -> McpOutcome { return mcp_ok("ran"); });
  struct Case {
    std::string name;
    std::string error;  // empty: the tool runs
  };
  const Case cases[] = {
      {"stats", ""},
      {"Stats", "Unknown tool: Stats"},
      {"stats ", "Unknown tool: stats "},
      {" stats", "Unknown tool:  stats"},
      {"", "Unknown tool: "},
      {"no_such_tool", "Unknown tool: no_such_tool"},
      {std::string(300, 'x'), "Unknown tool: " + std::string(300, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    McpOutcome out = f.app->exec_mcp_tool(c.name, core::json::Value(core::json::Object{}));
    ASSERT_TRUE(std::holds_alternative<McpReply>(out));
    const McpReply& reply = std::get<McpReply>(out);
    if (c.error.empty()) {
      EXPECT_EQ(first_text(reply), "ran");
    } else {
      EXPECT_EQ(error_of(reply), c.error);
    }
  }
}

TEST(Dispatcher, TheCatalogueHoldsSixtySixDistinctNamesOfFiveToTwentyTwoBytes) {
  const std::vector<mcp::ToolRow>& rows = mcp::catalogue();
  ASSERT_EQ(rows.size(), 66u);
  std::set<std::string> names;
  for (const mcp::ToolRow& row : rows) {
    EXPECT_GE(row.name.size(), 5u) << row.name;
    EXPECT_LE(row.name.size(), 22u) << row.name;
    names.insert(row.name);
  }
  EXPECT_EQ(names.size(), 66u);
}

TEST(Dispatcher, ANodeToolMakesOneNodeUndoStepAfterASeparateStepForTheUsersChange) {
  test::AppFixture f;
  Agent agent(*f.app, {"nodes_list", "nodes_add"});
  const auto add_node = [](core::NodeGraph& g) {
    core::Node n;
    n.id = g.next_id++;
    g.nodes.push_back(n);
  };
  agent.handler = [&](const AgentContext& app, const std::string& tool) -> McpOutcome {
    if (tool == "nodes_add") add_node(app.node_graph);
    return mcp_ok("ok");
  };
  agent.send("nodes_list");
  f.frame();  // takes the baseline only
  ASSERT_EQ(f.app->nodes_ui.undo.size(), 0u);
  add_node(f.app->node_graph);  // the user's change, not committed yet
  const core::NodeGraph users = f.app->node_graph;
  agent.send("nodes_add");
  f.frame();
  ASSERT_EQ(f.app->nodes_ui.undo.size(), 2u);
  EXPECT_TRUE(f.app->nodes_ui.undo.newest()->graph.same_structure(users));
  EXPECT_EQ(f.app->node_graph.nodes.size(), 2u);
  agent.send("nodes_list");
  f.frame();
  EXPECT_EQ(f.app->nodes_ui.undo.size(), 2u);
}

// ---- labels ------------------------------------------------------------------------------------

TEST(StepLabels, TheNewestStepIsNamedAfterTheToolAndTheFirstLine) {
  struct Case {
    McpReply reply;
    std::string label;
  };
  const Case cases[] = {
      {mcp_ok("Raised 12 cells\r\nradius 4"), "tool_sculpt: Raised 12 cells"},
      {mcp_ok("\nleading feed"), "tool_sculpt: "},
      {mcp_ok("one line\r"), "tool_sculpt: one line\r"},
      {mcp_ok("two\rcarriage\nreturns"), "tool_sculpt: two\rcarriage"},
      {McpReply(std::string("failed after the step")), "tool_sculpt: "},
      {McpReply(Items{}), "tool_sculpt: "},
      {McpReply(Items{core::json::Value(core::json::Object{})}), "tool_sculpt: "},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    test::push_height_step(*f.app);
    const std::optional<uint64_t> before = f.app->undo.last_id();
    test::push_height_step(*f.app);
    McpReply reply = c.reply;
    f.app->label_mcp_step(before, "tool_sculpt", reply);
    EXPECT_EQ(f.app->agent_calls.mcp_step_labels.at(*f.app->undo.last_id()), c.label);
    EXPECT_EQ(f.app->agent_calls.mcp_step_labels.size(), 1u);
    EXPECT_EQ(reply, c.reply);
  }
}

TEST(StepLabels, ACallThatPushedNoStepNamesNothing) {
  test::AppFixture f;
  McpReply reply = mcp_ok("nothing");
  f.app->label_mcp_step(std::nullopt, "stats", reply);  // empty history
  test::push_height_step(*f.app);
  f.app->label_mcp_step(f.app->undo.last_id(), "stats", reply);  // the same newest step
  EXPECT_TRUE(f.app->agent_calls.mcp_step_labels.empty());
  f.app->label_mcp_step(std::nullopt, "tool_paint", reply);  // the history had no step before
  EXPECT_EQ(f.app->agent_calls.mcp_step_labels.at(*f.app->undo.last_id()), "tool_paint: nothing");
}

TEST(StepLabels, TheClearedHistoryNoteFollowsOnlyASuccessThatEmptiedAHistory) {
  const std::string note = "Note: this operation cleared the terrain undo history.";
  struct Case {
    std::string tool;
    bool had_steps;
    bool success;
    bool noted;
  };
  const Case cases[] = {
      {"project_new", true, true, true},
      {"project_new", false, true, false},
      {"project_new", true, false, false},
      {"history", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + (c.had_steps ? " had steps" : "") + (c.success ? " ok" : " failed"));
    test::AppFixture f;
    if (c.had_steps) test::push_height_step(*f.app);
    const std::optional<uint64_t> before = f.app->undo.last_id();
    f.app->undo.clear();
    McpReply reply = c.success ? mcp_ok("done") : McpReply(std::string("failed"));
    f.app->label_mcp_step(before, c.tool, reply);
    const Items* items = std::get_if<Items>(&reply);
    const size_t expected = c.success ? (c.noted ? 2u : 1u) : 0u;
    EXPECT_EQ(items ? items->size() : 0u, expected);
    if (c.noted) {
      EXPECT_EQ(items->back(), text_content(note));
    }
    EXPECT_TRUE(f.app->agent_calls.mcp_step_labels.empty());
  }
}

TEST(StepLabels, HistoryNeverNamesAStep) {
  test::AppFixture f;
  test::push_height_step(*f.app);
  McpReply reply = mcp_ok("Undid 1 step");
  f.app->label_mcp_step(std::nullopt, "history", reply);
  EXPECT_TRUE(f.app->agent_calls.mcp_step_labels.empty());
}

TEST(StepLabels, AFrameLabelsTheStepATestToolPushed) {
  test::AppFixture f;
  Agent agent(*f.app, {"tool_sculpt"});
  agent.handler = [](const AgentContext& app, const std::string&) -> McpOutcome {
    test::push_height_step(app);
    return mcp_ok("Raised 1 cell\r\nat 0, 0");
  };
  agent.send("tool_sculpt");
  f.frame();
  ASSERT_EQ(agent.answers.size(), 1u);
  EXPECT_EQ(f.app->agent_calls.mcp_step_labels.at(*f.app->undo.last_id()), "tool_sculpt: Raised 1 cell");
}

// ---- calls that wait for their job ---------------------------------------------------------------

TEST(JobDone, AnotherKindKeepsTheCallWaitingAndItsOwnLabelsThenAnswers) {
  test::AppFixture f;
  Agent agent(*f.app, {"export_world"});
  agent.handler = [](const AgentContext&, const std::string&) -> McpOutcome { return McpDeferred{McpJob::Export}; };
  agent.send("export_world");
  f.frame();
  ASSERT_TRUE(f.app->agent_calls.job.has_value());
  f.app->mcp_job_done(McpJob::BlockImport, mcp_ok("blocks"));
  EXPECT_TRUE(agent.answers.empty());
  ASSERT_TRUE(f.app->agent_calls.job.has_value());
  test::push_height_step(*f.app);  // what the finished job pushed
  f.app->mcp_job_done(McpJob::Export, mcp_ok("Exported 4 chunks\nin 1 s"));
  ASSERT_EQ(agent.answers.size(), 1u);
  EXPECT_EQ(first_text(agent.answers[0].second), "Exported 4 chunks\nin 1 s");
  EXPECT_FALSE(f.app->agent_calls.job.has_value());
  EXPECT_EQ(f.app->agent_calls.mcp_step_labels.at(*f.app->undo.last_id()), "export_world: Exported 4 chunks");
}

TEST(JobDone, ANoteIsAppendedBeforeTheAnswerIsSent) {
  test::AppFixture f;
  test::push_height_step(*f.app);
  Agent agent(*f.app, {"import_world"});
  agent.handler = [](const AgentContext&, const std::string&) -> McpOutcome { return McpDeferred{McpJob::WorldImport}; };
  agent.send("import_world");
  f.frame();
  f.app->undo.clear();
  f.app->mcp_job_done(McpJob::WorldImport, mcp_ok("Imported"));
  ASSERT_EQ(agent.answers.size(), 1u);
  const Items& items = std::get<Items>(agent.answers[0].second);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1], text_content("Note: this operation cleared the terrain undo history."));
}

TEST(JobDone, WithoutAWaitingCallTheResultIsDropped) {
  test::AppFixture f;
  f.app->mcp_job_done(McpJob::ScriptRun, mcp_ok("ran"));
  EXPECT_FALSE(f.app->agent_calls.job.has_value());
  EXPECT_TRUE(f.app->agent_calls.mcp_step_labels.empty());
}

}  // namespace
}  // namespace quarrend::app
