// The door of the agent's tools: the application's parts and operations a tool handler may reach,
// gathered for one call. Everything else of the application stays out of the handlers' sight.
#include "app/agent/door/door.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/panels/nodes_panel/panel.hpp"
#include "app/panels/scripts_panel/script_nodes.hpp"
#include "app/quarrend_app.hpp"
#include "app/root_steps.hpp"

namespace quarrend::app {

AgentDoor QuarrendApp::agent_door() {
  QuarrendApp& app = *this;
  QuarrendApp* a = this;
  return AgentDoor{
      .ctx = agent::narrow_context(app, app.renderer),
      .brushes = app.tools,
      .strokes = app.tools,
      .copy_paste = app.tools,
      .overlays = app.tools,
      .placing = app.tools,
      .symmetry = app.tools.symmetry,
      .paths = app.tools.paths,
      .nodes_ui = app.nodes_ui,
      .scripts_tab = app.scripts_tab,
      .mcp_posterize = app.mcp_posterize,
      .agent_calls = app.agent_calls,
      .renderer = app.renderer,
      .block_provider = app.block_provider,
      .render_state = app.render_state,
      .previews = app.previews,
      .retired_textures = app.retired_textures,
      .orbit_camera = app.orbit_camera,
      .project_loader = app.project_loader,
      .cancel_float = [a] { a->cancel_float(); },
      .undo_step = [a] { a->undo_step(); },
      .redo_step = [a] { a->redo_step(); },
      .push_placed_step = [a](std::vector<core::PlacedObject> before) { a->push_placed_step(std::move(before)); },
      .create_lock = [a] { a->create_lock(); },
      .clean_lock = [a] { a->clean_lock(); },
      .apply_load_result = [a](io::LoadedProject loaded,
                               const std::filesystem::path& path) { a->apply_load_result(std::move(loaded), path); },
      .adopt_new_project = [a](std::shared_ptr<core::TerrainProject> made) { a->adopt_new_project(std::move(made)); },
      .save_whole = [a](const std::filesystem::path& path,
                        std::shared_ptr<SaveWaiter> waiter) { return a->save_whole_for(path, std::move(waiter)); },
      .reframe_views = [a] { root::reframe_views(*a); },
      .render_3d_png = [a](const render::Camera3D& camera, uint32_t width, uint32_t height,
                           bool cover) { return a->render_3d_png(camera, width, height, cover); },
      .delete_layer = [a](const ActiveLayer& layer) { return layers::delete_layer(root::layer_ops(*a), layer); },
      .exported_layer_for = [a](const ActiveLayer& layer) { return a->exported_layer_for(layer); },
      .has_layer_named = [a](const core::ExportedLayer& layer) { return a->has_layer_named(layer); },
      .add_imported_layer = [a](core::ExportedLayer layer) { return a->add_imported_layer(std::move(layer)); },
      .replace_imported_layer = [a](const ActiveLayer& target,
                                    core::ExportedLayer layer) { return a->replace_imported_layer(target, std::move(layer)); },
      .clear_node_graph = [a] { nodes_panel::clear_graph(*a, a->nodes_ui); },
      .nodes_undo = [a] { a->nodes_undo(); },
      .nodes_redo = [a] { a->nodes_redo(); },
      .auto_arrange_nodes = [a] { a->auto_arrange_nodes(); },
      .auto_place_node = [a](uint32_t id) { a->auto_place_node(id); },
      .insert_node_group = [a](core::NodeGroup group, std::array<float, 2> at) { a->insert_node_group(std::move(group), at); },
      .reload_scripts = [a] { a->reload_scripts(); },
      .run_selected_script_async = [a](size_t index) { a->run_selected_script_async(index); },
      .run_script_node = [a](uint32_t node) { scripts_panel::run_script_node(*a, a->scripts_tab, a->script_deps(), node); },
      .add_overlay = [a](std::string_view name, ByteSpan bytes, const std::filesystem::path& path) {
        return agent::add_overlay(a->tools, *a, name, bytes, path);
      },
      .start_export = [a](ExportDialog dialog) { a->start_export(std::move(dialog)); },
      .start_wp_import = [a](const WpImportDialog& request) { a->start_wp_import(request); },
      .start_jar_import = [a](std::filesystem::path path) { a->start_jar_import(std::move(path)); },
      .start_pack_import = [a](std::filesystem::path path) { a->start_pack_import(std::move(path)); },
      .refresh_library = [a] { a->refresh_library(); },
  };
}

}  // namespace quarrend::app
