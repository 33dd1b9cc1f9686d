// The transport in the application: started with its option, answered by the frames, stopped
// with the application; the token stays out of the log; a running job leaves the port open to
// the calls that only read and to the cancel of the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>

#include "app/agent/door/door.hpp"
#include "core/codec/json_parser.hpp"
#include "mcp/app/ops.hpp"
#include "support/app_fixture.hpp"
#include "support/mcp_client.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;
using namespace std::chrono_literals;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string token_of(const test::AppFixture& f) {
  std::string token = read_file(f.data_folder() / "mcp-token");
  while (!token.empty() && token.back() == '\n') token.pop_back();
  return token;
}

// The member under the key, or a null value (never a crash) when there is none.
const Value* member(const Value& v, std::string_view key) {
  static const Value kNone;
  const Value* found = v.is_object() ? v.as_object().find(key) : nullptr;
  return found ? found : &kNone;
}

TEST(McpServerInApp, ACallIsAnsweredByTheFramesAndItsStepLabelled) {
  test::AppFixture f;
  mcp::ScopedTool sculpt("tool_sculpt", [](const AgentDoor& door, const Value&) -> McpOutcome {
    test::push_height_step(door.ctx);
    return mcp_ok("Raised 1 cell");
  });
  const uint16_t port = test::free_loopback_port();
  f.app->options.mcp_port = port;
  f.app->set_mcp_server(true);
  EXPECT_EQ(f.app->status, "MCP server listening on 127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(f.app->options.mcp_enabled);
  const std::string token = token_of(f);
  ASSERT_EQ(token.size(), 64u);

  test::McpClient client(port, token);
  test::McpAnswer list = client.rpc("tools/list", Value(core::json::Object{}));
  const Value& tools = *member(*member(list.json, "result"), "tools");
  ASSERT_TRUE(tools.is_array()) << list.status << " " << list.body;
  // The served tools, each with its description, the test tool among them at its catalogue place.
  ASSERT_EQ(tools.as_array().size(), f.app->mcp_tool_list().size());
  const std::vector<McpToolInfo> served = f.app->mcp_tool_list();
  for (size_t i = 0; i < served.size(); ++i) EXPECT_EQ(*member(tools.as_array()[i], "name"), Value(served[i].name));
  EXPECT_TRUE(std::any_of(served.begin(), served.end(), [](const McpToolInfo& t) { return t.name == "tool_sculpt"; }));
  EXPECT_EQ(*member(tools.as_array()[0], "name"), Value("project_info"));
  EXPECT_TRUE(member(tools.as_array()[0], "description")->is_string());
  EXPECT_FALSE(member(tools.as_array()[0], "description")->as_string().empty());

  auto answer = std::async(std::launch::async, [&] { return client.call("tool_sculpt", Value(core::json::Object{})); });
  ASSERT_TRUE(f.frames_until([&] { return answer.wait_for(0s) == std::future_status::ready; }));
  const test::McpAnswer got = answer.get();
  EXPECT_EQ(*member(*member(got.json, "result"), "isError"), Value(false)) << got.status << " " << got.body;
  EXPECT_EQ(f.app->agent_calls.mcp_step_labels.at(*f.app->undo.last_id()), "tool_sculpt: Raised 1 cell");

  // Unticking stops it.
  f.app->set_mcp_server(false);
  EXPECT_FALSE(f.app->agent_calls.server.has_value());
  EXPECT_EQ(client.rpc("ping", Value()).status, 0);
  // The log holds the server's lines, and the token in none of them.
  const std::string log = read_file(f.data_folder() / "app.log");
  EXPECT_NE(log.find("MCP server listening on 127.0.0.1:"), std::string::npos) << log;
  EXPECT_EQ(log.find(token), std::string::npos);
}

TEST(McpServerInApp, APortInUseIsReportedOnTheStatusLine) {
  test::AppFixture first;
  const uint16_t port = test::free_loopback_port();
  first.app->options.mcp_port = port;
  first.app->set_mcp_server(true);
  ASSERT_TRUE(first.app->agent_calls.server.has_value());
  test::AppFixture second;
  second.app->options.mcp_port = port;
  second.app->set_mcp_server(true);
  EXPECT_FALSE(second.app->agent_calls.server.has_value());
  EXPECT_EQ(second.app->status.rfind("MCP server: cannot listen on " + std::to_string(port) + " (", 0), 0u)
      << second.app->status;
}

TEST(McpServerInApp, StartedAtCreationWhenItsOptionIsOn) {
  test::AppFixture f;
  const uint16_t port = test::free_loopback_port();
  f.app->options.mcp_enabled = true;
  f.app->options.mcp_port = port;
  f.app->options.save();
  std::unique_ptr<QuarrendApp> again = QuarrendApp::make(CreationContext{f.host, f.services, {"quarrend"}, std::nullopt, nullptr});
  EXPECT_TRUE(again->agent_calls.server.has_value());
  EXPECT_EQ(again->status, "MCP server listening on 127.0.0.1:" + std::to_string(port));
}

// A client's "nodes_bake" request to the application's server, its call taken by the frames and
// waiting for its (test) job.
struct WaitingBake {
  explicit WaitingBake(test::AppFixture& f) {
    f.app->options.mcp_port = test::free_loopback_port();
    f.app->set_mcp_server(true);
    client.emplace(f.app->options.mcp_port, token_of(f));
    answer = std::async(std::launch::async, [this] { return client->call("nodes_bake", Value()); });
    waiting = f.frames_until([&] { return f.app->agent_calls.job.has_value(); });
  }
  mcp::ScopedTool bake{"nodes_bake", [](const AgentDoor&, const Value&) -> McpOutcome { return McpDeferred{McpJob::NodeBake}; }};
  std::optional<test::McpClient> client;
  std::future<test::McpAnswer> answer;
  bool waiting = false;
};

// A job tool's request stays open over the frames while its job runs, and the job's end answers it.
TEST(McpServerInApp, AJobToolsRequestIsHeldUntilItsJobAnswers) {
  test::AppFixture f;
  WaitingBake call(f);
  ASSERT_TRUE(call.waiting);
  for (int i = 0; i < 5; ++i) f.frame();
  EXPECT_EQ(call.answer.wait_for(100ms), std::future_status::timeout);
  f.app->mcp_job_done(McpJob::NodeBake, mcp_ok("Graph baked."));
  ASSERT_EQ(call.answer.wait_for(5s), std::future_status::ready);
  const test::McpAnswer got = call.answer.get();
  EXPECT_EQ(*member(got.json, "result"),
            core::json::parse(R"({"content": [{"type": "text", "text": "Graph baked."}], "isError": false})").value())
      << got.body;
  EXPECT_FALSE(f.app->agent_calls.job.has_value());
}

TEST(McpServerInApp, DroppingTheApplicationAnswersAWaitingRequest) {
  test::AppFixture f;
  WaitingBake call(f);
  ASSERT_TRUE(call.waiting);
  EXPECT_EQ(call.answer.wait_for(100ms), std::future_status::timeout);
  f.app.reset();
  ASSERT_EQ(call.answer.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(member(call.answer.get().json, "error")->is_object());
}

// The first text of a tools/call answer.
std::string first_text(const test::McpAnswer& a) {
  const Value& content = *member(*member(a.json, "result"), "content");
  if (!content.is_array() || content.as_array().empty()) return "<no content: " + a.body + ">";
  const Value& text = *member(content.as_array()[0], "text");
  return text.is_string() ? text.as_string() : "<no text>";
}

// A script that never ends by itself runs through the real server; meanwhile the calls that only
// read are answered, each within a bound, and the agent's cancel ends the run, whose own request
// is then answered that it was cancelled.
TEST(McpServerInApp, WhileAScriptRunsReadingCallsAreAnsweredAndTheAgentCancelsIt) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.app->replace_project(test::flat_project(16, 16, 64.0f));
  std::filesystem::create_directories(f.data_folder() / "scripts");
  test::write_file(f.data_folder() / "scripts" / "endless.rhai",
                   "fn meta() { #{ name: \"Endless\" } }\nfn apply(map, p) {\n  map.add_height(0, 0, 1.0);\n  loop { }\n}");
  f.app->reload_scripts();
  f.app->options.mcp_port = test::free_loopback_port();
  f.app->set_mcp_server(true);
  const test::McpClient client(f.app->options.mcp_port, token_of(f));
  auto run = std::async(std::launch::async, [&] { return client.call("script_run", core::json::parse(R"({"script": "Endless"})").value()); });
  ASSERT_TRUE(f.frames_until([&] { return f.app->agent_calls.job.has_value(); }));

  // Each answered while the frames go on, within about five seconds (frames_until's bound).
  const auto answered = [&](const char* tool, std::string_view args) {
    auto answer = std::async(std::launch::async, [&, tool] { return client.call(tool, core::json::parse(args).value()); });
    const bool in_time = f.frames_until([&] { return answer.wait_for(0s) == std::future_status::ready; });
    EXPECT_TRUE(in_time) << tool << " unanswered while the script runs";
    // Left unanswered, the request ends with the application below.
    return in_time ? answer.get() : test::McpAnswer{};
  };
  for (const auto& [tool, args] : std::vector<std::pair<const char*, std::string_view>>{
           {"project_info", "{}"}, {"script_list", "{}"}, {"sample_cells", R"({"width": 2, "height": 2})"}}) {
    const test::McpAnswer got = answered(tool, args);
    EXPECT_EQ(*member(*member(got.json, "result"), "isError"), Value(false)) << tool << ": " << got.body;
  }
  const test::McpAnswer status = answered("job_status", "{}");
  const Value listed = core::json::parse(first_text(status)).value_or(Value());
  EXPECT_EQ(*member(*member(listed, "waiting_call"), "tool"), Value("script_run")) << status.body;
  EXPECT_EQ(run.wait_for(0s), std::future_status::timeout) << "the script still runs";

  const test::McpAnswer cancel = answered("job_cancel", "{}");
  EXPECT_EQ(first_text(cancel), "Cancelling the script run; its call is answered when the running pass stops.");
  ASSERT_TRUE(f.frames_until([&] { return run.wait_for(0s) == std::future_status::ready; }));
  const test::McpAnswer ended = run.get();
  EXPECT_NE(first_text(ended).find("cancelled"), std::string::npos) << ended.body;
  EXPECT_FALSE(f.app->jobs.script.has_value());
  // The port serves the next call as usual.
  EXPECT_EQ(first_text(answered("job_cancel", "{}")), "No job is running.");
}

}  // namespace
}  // namespace quarrend::app
