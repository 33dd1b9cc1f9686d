// The agent tools as the application is handed them at creation: running one by its name, and the
// list the transport serves. The process wires the real table in at its start; an application
// made without one knows no tool (every call is answered "Unknown tool: ...", the list is empty).
// UI thread only, except installing, which happens before any application is made.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/kit/shell/mcp_call.hpp"
#include "app/agent/server/mcp_server.hpp"
#include "core/codec/json_value.hpp"

namespace quarrend::app {

struct AgentDoor;

struct AgentToolTable {
  std::function<McpOutcome(const AgentDoor& door, const std::string& tool, const core::json::Value& args)> run;
  std::function<std::vector<McpToolInfo>()> list;
};

namespace agent {

// The table every application made afterwards starts with (the program's entry and the tests'
// fixtures install it).
void install_tools(AgentToolTable table);
const AgentToolTable& installed_tools();

// Runs the named tool through the table; without a table the name is unknown.
McpOutcome run_tool(const AgentToolTable& table, const AgentDoor& door, const std::string& tool,
                    const core::json::Value& args);

}  // namespace agent
}  // namespace quarrend::app
