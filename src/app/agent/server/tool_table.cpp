// The table of tools the process installs, and running a tool through it.
#include "app/agent/server/tool_table.hpp"

#include <string>
#include <utility>

namespace quarrend::app::agent {

namespace {

AgentToolTable& installed() {
  static AgentToolTable table;
  return table;
}

}  // namespace

void install_tools(AgentToolTable table) { installed() = std::move(table); }

const AgentToolTable& installed_tools() { return installed(); }

McpOutcome run_tool(const AgentToolTable& table, const AgentDoor& door, const std::string& tool,
                    const core::json::Value& args) {
  if (!table.run) return McpReply(std::string("Unknown tool: ") + tool);
  return table.run(door, tool, args);
}

}  // namespace quarrend::app::agent
