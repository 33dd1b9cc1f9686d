// The application of the benchmarks that call agent tools: the tools wired in as the program's
// entry wires them, before the application (the tests' fixture) is made.
#pragma once

#include <memory>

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

}  // namespace quarrend::bench
