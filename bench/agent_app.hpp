// The application of the benchmarks that call agent tools: the tools wired in as the program's
// entry wires them, before the application (the tests' fixture) is made.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "app/agent/server/tool_table.hpp"
#include "app/kit/shell/map_write.hpp"
#include "app/quarrend_app.hpp"
#include "mcp/app/ops.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::bench {

struct AgentApp {
  struct Tools {
    Tools() { app::agent::install_tools(mcp::tool_table()); }
  } tools;
  test::AppFixture fixture;
  std::unique_ptr<app::QuarrendApp>& app = fixture.app;
};

// Runs the tool; a failure ends the benchmark with its text, so a refused call is never timed as work.
// A call that waits for the agent's editing job is run to its end, as the window's frames end it
// (a whole-map write a share at a time).
inline bool call_ok(benchmark::State& state, app::QuarrendApp& app, const std::string& tool, const core::json::Value& args) {
  app::McpOutcome outcome = app.exec_mcp_tool(tool, args);
  if (std::holds_alternative<app::McpDeferred>(outcome) && app.agent_calls.editing) {
    std::optional<app::McpReply> reply;
    while (!app.agent_calls.editing->finished() || !(reply = app.agent_calls.editing->finish())) {
      if (app.jobs.map_write) {
        (void)app::step_map_write(app);
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    app.agent_calls.editing.reset();
    outcome = std::move(*reply);
  }
  const auto* reply = std::get_if<app::McpReply>(&outcome);
  if (!reply || std::holds_alternative<std::string>(*reply)) {
    state.SkipWithError((tool + ": " + (reply ? std::get<std::string>(*reply) : std::string("deferred"))).c_str());
    return false;
  }
  return true;
}

}  // namespace quarrend::bench
