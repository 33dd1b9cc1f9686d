// The agent tool catalogue and the dispatcher that runs a tool by its name.
#include "mcp/app/ops.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cassert>
#include <map>

#include "app/quarrend_app.hpp"
#include "mcp/app/tool_descriptions.hpp"

namespace quarrend::mcp {

namespace {

// The descriptions of the built-in tools.toml by tool name. The file is ours and checked by the
// tests; a text that does not parse leaves every description empty rather than stopping the tools.
std::map<std::string, std::string, std::less<>> bundled_descriptions() {
  std::map<std::string, std::string, std::less<>> out;
  for (const ToolDescriptionFile& file : TOOL_DESCRIPTION_FILES) {
    toml::table root;
    try {
      root = toml::parse(file.text);
    } catch (const toml::parse_error&) {
      continue;
    }
    for (const auto& [key, node] : root) {
      if (const auto* text = node.as_string()) out.emplace(std::string(key.str()), text->get());
    }
  }
  return out;
}

// Each tool area fills its rows with its handlers; until then a row names its tool alone.
std::vector<ToolRow> make_catalogue() {
  static constexpr std::string_view kNames[] = {
      // the project
      "project_info", "project_new", "project_open", "project_save", "project_set", "project_resize",
      "import_project_layers",
      // reading the terrain
      "sample_cells", "stats", "render_preview",
      // objects and schematics
      "object_list", "object_place", "object_remove", "layer_library", "schematics_library", "layer_add_schematic",
      "layer_remove_schematic",
      // export and image files
      "export_world", "import_heightmap", "export_colormap", "export_heightmap",
      // scripts
      "script_list", "script_run",
      // overlays and history
      "overlay", "history",
      // imports and libraries
      "import_world", "import_blocks", "library_import",
      // brushes
      "tool_sculpt", "tool_paint", "tool_paint_global", "brush", "symmetry", "paint_mask",
      // simulation and path tools
      "tool_water", "tool_erosion", "tool_river", "tool_curve",
      // selection, clipboard, annotations
      "selection", "clipboard", "annotation",
      // colour maps
      "posterize", "import_colormap",
      // layers
      "layer_create", "layer_delete", "layer_update", "layer_get", "layer_move", "palette_list",
      // blocks
      "block_search",
      // the node graph
      "nodes_add", "nodes_update", "nodes_connect", "nodes_disconnect", "nodes_delete", "nodes_enable", "nodes_clear",
      "nodes_arrange", "nodes_list", "nodes_catalog", "nodes_preview", "nodes_frame", "nodes_library", "nodes_bake",
  };
  static_assert(std::size(kNames) == 64);
  std::vector<ToolRow> rows;
  for (std::string_view name : kNames) {
    assert(name.size() >= kToolNameMin && name.size() <= kToolNameMax && "catalogue name out of bounds");
    rows.push_back(ToolRow{std::string(name), {}, {}});
  }
  const auto take = [&rows](std::vector<ToolRow> area) {
    for (ToolRow& served : area) {
      auto row = std::find_if(rows.begin(), rows.end(), [&](const ToolRow& r) { return r.name == served.name; });
      assert(row != rows.end() && "a handler for a name outside the catalogue");
      row->handler = std::move(served.handler);
    }
  };
  take(project_tools());
  take(guide_tools());
  take(selection_tools());
  take(clipboard_tools());
  take(annotation_tools());
  take(terrain_tools());
  take(export_tools());
  take(import_tools());
  take(imports_tools());
  take(script_tools());
  take(node_tools());
  take(layer_tools());
  take(asset_tools());
  take(posterize_tools());
  const auto descriptions = bundled_descriptions();
  for (ToolRow& row : rows) {
    if (auto found = descriptions.find(row.name); found != descriptions.end()) row.description = found->second;
  }
  return rows;
}

std::vector<ToolRow>& table() {
  static std::vector<ToolRow> rows = make_catalogue();
  return rows;
}

ToolRow* find_row(std::string_view name) {
  if (name.size() < kToolNameMin || name.size() > kToolNameMax) return nullptr;
  std::vector<ToolRow>& rows = table();
  auto it = std::find_if(rows.begin(), rows.end(), [&](const ToolRow& row) { return row.name == name; });
  return it == rows.end() ? nullptr : &*it;
}

}  // namespace

const std::vector<ToolRow>& catalogue() { return table(); }

const ToolRow* find_tool(std::string_view name) {
  const ToolRow* row = find_row(name);
  return row && row->handler ? row : nullptr;
}

ScopedTool::ScopedTool(std::string name, ToolHandler handler, std::string description) : name_(std::move(name)) {
  assert(name_.size() >= kToolNameMin && name_.size() <= kToolNameMax && "tool name out of bounds");
  if (ToolRow* row = find_row(name_)) {
    previous_ = *row;
    *row = ToolRow{name_, std::move(handler), std::move(description)};
    return;
  }
  table().push_back(ToolRow{name_, std::move(handler), std::move(description)});
}

ScopedTool::~ScopedTool() {
  std::vector<ToolRow>& rows = table();
  auto it = std::find_if(rows.begin(), rows.end(), [&](const ToolRow& row) { return row.name == name_; });
  if (it == rows.end()) return;
  if (previous_) {
    *it = std::move(*previous_);
  } else {
    rows.erase(it);
  }
}

}  // namespace quarrend::mcp

namespace quarrend::app {

McpOutcome QuarrendApp::exec_mcp_tool(const std::string& tool, const core::json::Value& args) {
  const mcp::ToolRow* row = mcp::find_tool(tool);
  if (!row) return McpReply(std::string("Unknown tool: ") + tool);
  return row->handler(*this, args);
}

std::vector<McpToolInfo> QuarrendApp::mcp_tool_list() const {
  std::vector<McpToolInfo> tools;
  for (const mcp::ToolRow& row : mcp::catalogue()) {
    if (row.handler) tools.push_back(McpToolInfo{row.name, row.description});
  }
  return tools;
}

}  // namespace quarrend::app
