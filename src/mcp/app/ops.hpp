// The agent tool catalogue: the 64 tool names with their handlers, one row each, in the order of
// their areas. A name whose handler is not written yet is unknown to the dispatcher, as is every
// name outside the table.
//
// UI thread only: the handlers run with exclusive access to the application object.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/agent/mcp_call.hpp"
#include "core/codec/json_value.hpp"

namespace quarrend::app {
class QuarrendApp;
}

namespace quarrend::mcp {

using ToolHandler = std::function<app::McpOutcome(app::QuarrendApp&, const core::json::Value& args)>;

struct ToolRow {
  std::string name;
  ToolHandler handler;  // none: not served yet
  std::string description;
};

// Every name is 5 to 22 bytes long.
inline constexpr size_t kToolNameMin = 5;
inline constexpr size_t kToolNameMax = 22;

// The table itself.
const std::vector<ToolRow>& catalogue();
// The row of the name, matched whole and byte for byte; none for an unknown name.
const ToolRow* find_tool(std::string_view name);

// The served rows of each tool area (one file of src/mcp/app each), handlers set; the catalogue
// takes their handlers into its rows.
std::vector<ToolRow> project_tools();  // project.cpp
std::vector<ToolRow> guide_tools();    // guides.cpp
std::vector<ToolRow> selection_tools();  // selection.cpp
std::vector<ToolRow> clipboard_tools();  // clipboard.cpp
std::vector<ToolRow> annotation_tools();  // annotation.cpp
std::vector<ToolRow> terrain_tools();  // tools.cpp
std::vector<ToolRow> export_tools();   // export.cpp
std::vector<ToolRow> import_tools();   // import.cpp
std::vector<ToolRow> imports_tools();  // imports.cpp
std::vector<ToolRow> script_tools();   // scripts.cpp
std::vector<ToolRow> node_tools();     // nodes.cpp
std::vector<ToolRow> layer_tools();    // layers.cpp
std::vector<ToolRow> asset_tools();    // assets.cpp
std::vector<ToolRow> posterize_tools();  // posterize.cpp

// Gives a tool a handler while it lives (tests): a catalogue name keeps its row, any other name
// of 5 to 22 bytes gets a row of its own at the end. The previous row comes back at its end.
class ScopedTool {
 public:
  ScopedTool(std::string name, ToolHandler handler, std::string description = {});
  ~ScopedTool();
  ScopedTool(const ScopedTool&) = delete;
  ScopedTool& operator=(const ScopedTool&) = delete;

 private:
  std::string name_;
  std::optional<ToolRow> previous_;
};

}  // namespace quarrend::mcp
