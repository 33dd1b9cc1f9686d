// The tool handlers the catalogue names, one function per tool, defined in the file of its area.
//
// UI thread only.
#pragma once

#include "app/shell/mcp_call.hpp"
#include "core/codec/json_value.hpp"

namespace quarrend::app {
class QuarrendApp;
}

namespace quarrend::mcp::tools {

app::McpOutcome annotation(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome object_list(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome object_place(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome object_remove(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome layer_library(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome schematics_library(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome layer_add_schematic(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome layer_remove_schematic(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome clipboard(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome export_world(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome overlay(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome history(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome import_heightmap(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome export_heightmap(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome export_colormap(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome import_world(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome import_blocks(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome library_import(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome layer_create(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome layer_delete(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome layer_update(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome layer_get(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome layer_move(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome palette_list(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome block_search(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_add(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_update(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_connect(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_disconnect(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_delete(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_enable(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_clear(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_arrange(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_list(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_catalog(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_preview(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_frame(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_library(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome nodes_bake(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome posterize(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome import_colormap(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome project_info(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome project_new(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome project_open(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome project_save(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome project_set(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome project_resize(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome import_project_layers(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome sample_cells(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome stats(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome render_preview(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome script_list(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome script_run(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome selection(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome tool_sculpt(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome tool_paint(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome tool_paint_global(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome paint_mask(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome brush(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome symmetry(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome tool_water(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome tool_erosion(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome tool_river(app::QuarrendApp& app, const core::json::Value& args);
app::McpOutcome tool_curve(app::QuarrendApp& app, const core::json::Value& args);

}  // namespace quarrend::mcp::tools
