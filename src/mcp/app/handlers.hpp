// The tool handlers the catalogue names, one function per tool, defined in the file of its area.
//
// UI thread only.
#pragma once

#include "app/kit/shell/mcp_call.hpp"
#include "core/codec/json_value.hpp"

namespace quarrend::app {
struct AgentDoor;
}

namespace quarrend::mcp::tools {

app::McpOutcome annotation(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome object_list(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome object_place(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome object_remove(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome layer_library(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome schematics_library(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome layer_add_schematic(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome layer_remove_schematic(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome clipboard(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome export_world(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome overlay(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome history(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome import_heightmap(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome export_heightmap(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome export_colormap(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome import_world(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome import_blocks(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome library_import(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome layer_create(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome layer_delete(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome layer_update(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome layer_get(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome layer_move(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome palette_list(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome block_search(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_add(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_update(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_connect(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_disconnect(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_delete(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_enable(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_clear(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_arrange(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_list(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_catalog(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_preview(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_frame(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_library(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome nodes_bake(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome posterize(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome import_colormap(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome project_info(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome project_new(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome project_open(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome project_save(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome project_set(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome project_resize(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome import_project_layers(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome sample_cells(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome stats(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome render_preview(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome script_list(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome script_run(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome job_status(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome job_cancel(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome selection(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome tool_sculpt(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome tool_paint(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome tool_paint_global(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome paint_mask(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome brush(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome symmetry(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome tool_water(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome tool_erosion(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome tool_river(const app::AgentDoor& door, const core::json::Value& args);
app::McpOutcome tool_curve(const app::AgentDoor& door, const core::json::Value& args);

}  // namespace quarrend::mcp::tools
