// The agent tool catalogue: the 64 tools, one row each with its handler, argument schema and
// description, in the order of their areas. A name outside the table is unknown to the dispatcher.
//
// UI thread only: the handlers run with exclusive access to what the door reaches.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/shell/mcp_call.hpp"
#include "app/agent/server/tool_table.hpp"
#include "core/codec/json_value.hpp"
#include "core/platform/localization.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::app {
struct AgentDoor;
}

namespace quarrend::mcp {

using ToolHandler = std::function<app::McpOutcome(const app::AgentDoor& door, const core::json::Value& args)>;

struct ToolRow {
  std::string name;
  ToolHandler handler;  // none: not served yet
  args::ArgSchema args;  // the keys the handler reads
  std::string description;
};

// The texts an agent reads (node names, categories, messages shared with the window): the built-in
// English table, whatever language the window shows, so that one call answers the same for
// every user. Built once, never the process's active language.
const core::localization::Locale& agent_texts();

// Every name is 5 to 22 bytes long.
inline constexpr size_t kToolNameMin = 5;
inline constexpr size_t kToolNameMax = 22;

// The table itself.
const std::vector<ToolRow>& catalogue();
// The row of the name, matched whole and byte for byte; none for an unknown name.
const ToolRow* find_tool(std::string_view name);

// The 64 rows in list order, handlers, schemas and descriptions set (catalogue.cpp).
std::vector<ToolRow> tool_rows();

// Runs a row's handler with its arguments read against the row: what the readers ignored or
// changed, and the keys the row does not know, are added to the reply (app::add_notes), or to the
// reply of the job a deferred call waits for.
app::McpOutcome run_row(const ToolRow& row, const app::AgentDoor& door, const core::json::Value& args);

// The table the application is handed: a name runs its row's handler ("Unknown tool: {}" for a name
// without one), and the list shows every row that has a handler with its schema.
app::AgentToolTable tool_table();

// Gives a tool a handler while it lives (tests): a catalogue name keeps its row, any other name
// of 5 to 22 bytes gets a row of its own at the end. The previous row comes back at its end.
class ScopedTool {
 public:
  ScopedTool(std::string name, ToolHandler handler, std::string description = {}, args::ArgSchema schema = {});
  ~ScopedTool();
  ScopedTool(const ScopedTool&) = delete;
  ScopedTool& operator=(const ScopedTool&) = delete;

 private:
  std::string name_;
  std::optional<ToolRow> previous_;
};

}  // namespace quarrend::mcp
