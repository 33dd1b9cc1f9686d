// The application of the benchmarks that call agent tools: the tools wired in as the program's
// entry wires them, before the application (the tests' fixture) is made.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <variant>

#include "app/agent/server/tool_table.hpp"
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
inline bool call_ok(benchmark::State& state, app::QuarrendApp& app, const std::string& tool, const core::json::Value& args) {
  app::McpOutcome outcome = app.exec_mcp_tool(tool, args);
  const auto* reply = std::get_if<app::McpReply>(&outcome);
  if (!reply || std::holds_alternative<std::string>(*reply)) {
    state.SkipWithError((tool + ": " + (reply ? std::get<std::string>(*reply) : std::string("deferred"))).c_str());
    return false;
  }
  return true;
}

}  // namespace quarrend::bench
