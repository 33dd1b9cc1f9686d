// The agent tools' door built from parts of its own, for tests of the tool handlers: the context of
// a small flat map (ContextFixture) and the feature states the door hands out, with the
// application's operations standing in as small fakes that do what the tools need of them and
// record their names; the node editor's own operations run as the window runs them. Builds no
// application, so an agent test that only needs this neither waits for the start nor rebuilds
// when the application's own record changes.
//
//   test::DoorFixture f;
//   const app::McpOutcome out = f.call("sample_cells", parsed(R"({"width": 2})"));
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/agent/door/door.hpp"
#include "app/agent/server/agent_calls.hpp"
#include "app/agent/server/state.hpp"
#include "app/kit/shell/map_write.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/panels/layers_panel/edit_target.hpp"
#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/panels/layers_panel/state.hpp"
#include "app/panels/nodes_panel/editing/arrange.hpp"
#include "app/panels/nodes_panel/editing/node_history.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/panels/nodes_panel/frames/group_remap.hpp"
#include "app/panels/nodes_panel/panel.hpp"
#include "app/panels/scripts_panel/script_nodes.hpp"
#include "app/panels/scripts_panel/script_runs.hpp"
#include "app/panels/scripts_panel/state.hpp"
#include "app/views/object_previews/object_previews.hpp"
#include "app/windows/export_world/state.hpp"
#include "app/windows/worldpainter_import/state.hpp"
#include "io/brushes/brush_loader.hpp"
#include "mcp/app/ops.hpp"
#include "core/platform/app_dirs.hpp"
#include "render/block_provider.hpp"
#include "render/render_state.hpp"
#include "render/terrain/camera.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "scripting/script_engine.hpp"
#include "support/context_fixture.hpp"

namespace quarrend::test {

struct DoorFixture : ContextFixture {
  explicit DoorFixture(uint64_t width = 64, uint64_t depth = 64, float level = 64.0f)
      : ContextFixture(width, depth, level), renderer(render::TerrainRenderer::make(*ctx.project)) {
    // The brushes the window starts with (the built-in ones in a fresh data folder), and its block
    // provider, which reads the block sources when first asked.
    tools.brush_groups = io::brushes::load_brush_groups();
    block_provider = render::DiskBlockProvider::make();
  }

  // The door over the fixture's parts, as the composition root builds one for a call.
  app::AgentDoor door() {
    DoorFixture* f = this;
    return app::AgentDoor{
        .ctx = app::agent::narrow_context(ctx, renderer),
        .brushes = tools,
        .strokes = tools,
        .copy_paste = tools,
        .overlays = tools,
        .placing = tools,
        .symmetry = tools.symmetry,
        .paths = tools.paths,
        .nodes_ui = nodes_ui,
        .scripts_tab = scripts,
        .mcp_posterize = posterize,
        .agent_calls = agent_calls,
        .renderer = renderer,
        .block_provider = block_provider,
        .render_state = render_state,
        .previews = previews,
        .retired_textures = retired_textures,
        .orbit_camera = orbit_camera,
        .project_loader = project_loader,
        .cancel_float = [f] { f->did("cancel_float"); },
        .undo_step = [f] { f->did("undo_step"); },
        .redo_step = [f] { f->did("redo_step"); },
        .push_placed_step = [f](std::vector<core::PlacedObject>) { f->did("push_placed_step"); },
        .create_lock = [f] { f->did("create_lock"); },
        .clean_lock = [f] { f->did("clean_lock"); },
        .apply_load_result =
            [f](io::LoadedProject loaded, const std::filesystem::path& path) {
              f->did("apply_load_result");
              f->ctx.replace_project(std::make_shared<core::TerrainProject>(std::move(loaded.project)));
              f->ctx.project_path = path;
              f->ctx.undo.clear();
            },
        .adopt_new_project =
            [f](std::shared_ptr<core::TerrainProject> made) {
              f->did("adopt_new_project");
              f->ctx.replace_project(std::move(made));
              f->ctx.project_path.reset();
              f->ctx.undo.clear();
            },
        .save_whole =
            [f](const std::filesystem::path& path, std::shared_ptr<app::SaveWaiter> waiter) {
              f->did("save_whole");
              f->saves.push_back({path, std::move(waiter)});
              return true;
            },
        .reframe_views = [f] { f->did("reframe_views"); },
        .render_3d_png = [f](const render::Camera3D&, uint32_t, uint32_t, bool) -> Result<Bytes> {
          f->did("render_3d_png");
          return Error::other("no GPU in the door fixture");
        },
        .delete_layer =
            [f](const app::ActiveLayer& layer) {
              return app::layers::delete_layer(
                  app::layers::LayerOpsDeps{f->ctx, f->layers_panel, f->tools, f->editors, &f->renderer}, layer);
            },
        .exported_layer_for = [f](const app::ActiveLayer&) -> std::optional<core::ExportedLayer> {
          f->did("exported_layer_for");
          return std::nullopt;
        },
        .has_layer_named = [](const core::ExportedLayer&) { return false; },
        .add_imported_layer = [f](core::ExportedLayer) { f->did("add_imported_layer"); return false; },
        .replace_imported_layer = [f](const app::ActiveLayer&, core::ExportedLayer) {
          f->did("replace_imported_layer");
          return false;
        },
        .clear_node_graph = [f] { app::nodes_panel::clear_graph(f->ctx, f->nodes_ui); },
        .nodes_undo =
            [f] {
              f->did("nodes_undo");
              app::nodes_panel::nodes_undo(f->ctx, f->nodes_ui);
            },
        .nodes_redo =
            [f] {
              f->did("nodes_redo");
              app::nodes_panel::nodes_redo(f->ctx, f->nodes_ui);
            },
        .auto_arrange_nodes =
            [f] {
              f->did("auto_arrange_nodes");
              app::nodes_panel::arrange::auto_arrange_nodes(f->ctx.node_graph);
              f->ctx.dirty = true;
            },
        .auto_place_node =
            [f](uint32_t id) {
              f->did("auto_place_node");
              app::nodes_panel::arrange::auto_place_node(f->ctx.node_graph, id);
            },
        .insert_node_group =
            [f](core::NodeGroup group, std::array<float, 2> at) {
              f->did("insert_node_group");
              (void)app::nodes_panel::insert_node_group(f->ctx, f->nodes_ui, group, at, {});
            },
        .reload_scripts =
            [f] {
              f->did("reload_scripts");
              if (!f->script_engine) f->script_engine = std::make_unique<scripting::ScriptEngine>(scripting::ScriptEngine::make());
              app::scripts_panel::reload_scripts(f->scripts, *f->script_engine, core::app_dirs::app_data_dir());
            },
        .run_selected_script_async = [f](size_t) { f->did("run_selected_script_async"); },
        .run_script_node =
            [f](uint32_t node) {
              app::scripts_panel::run_script_node(f->ctx, f->scripts,
                                                  app::scripts_panel::ScriptDeps{&f->renderer, &f->tools, {}, {}}, node);
            },
        .add_overlay = [f](std::string_view name, ByteSpan bytes,
                           const std::filesystem::path& path) { return app::agent::add_overlay(f->tools, f->ctx, name, bytes, path); },
        .start_export = [f](app::ExportDialog) { f->did("start_export"); },
        .start_wp_import = [f](const app::WpImportDialog&) { f->did("start_wp_import"); },
        .start_jar_import = [f](std::filesystem::path) { f->did("start_jar_import"); },
        .start_pack_import = [f](std::filesystem::path) { f->did("start_pack_import"); },
        .refresh_library = [f] { f->did("refresh_library"); },
    };
  }

  // Runs a tool of the catalogue as the dispatcher does, its arguments read against its row.
  app::McpOutcome call(std::string_view tool, const core::json::Value& args) {
    const mcp::ToolRow* row = mcp::find_tool(tool);
    if (!row) return app::McpReply("Unknown tool: " + std::string(tool));
    return mcp::run_row(*row, door(), args);
  }
  // The same under the application's names, so that the tests' helpers that run a tool and name
  // its step (support/agent_replies.hpp) take either.
  app::McpOutcome exec_mcp_tool(const std::string& tool, const core::json::Value& args) { return call(tool, args); }
  void label_mcp_step(std::optional<uint64_t> before, const std::string& tool, app::McpReply& result) {
    app::agent::label_step(agent_calls, ctx.undo, before, tool, result);
  }

  // The reply of a call answered at once, or that of the agent's reading job it started (waited
  // for); another deferred answer is the error "<deferred>".
  app::McpReply run(std::string_view tool, const core::json::Value& args = core::json::Value(core::json::Object{})) {
    app::McpOutcome out = call(tool, args);
    if (const auto* deferred = std::get_if<app::McpDeferred>(&out);
        deferred && agent_calls.reading && deferred->kind == agent_calls.reading_kind) {
      return finish_reading();
    }
    if (const auto* deferred = std::get_if<app::McpDeferred>(&out); deferred && agent_calls.editing &&
                                                                     deferred->kind == agent_calls.editing->kind) {
      return finish_editing();
    }
    if (!std::holds_alternative<app::McpReply>(out)) return app::McpReply(std::string("<deferred>"));
    return std::get<app::McpReply>(std::move(out));
  }
  // The answer of the agent's editing job, once its worker has ended and its change is made, as
  // the window's frames give it (a whole-map write stepped a share a frame); the slot is emptied.
  app::McpReply finish_editing() {
    if (!agent_calls.editing) return app::McpReply(std::string("<no editing job>"));
    std::optional<app::McpReply> reply;
    while (!agent_calls.editing->finished() || !(reply = agent_calls.editing->finish())) {
      if (ctx.jobs.map_write) {
        (void)app::step_map_write(ctx);
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    agent_calls.editing.reset();
    return std::move(*reply);
  }
  // The answer of the agent's reading job, once its worker has ended; the slot is emptied.
  app::McpReply finish_reading() {
    if (!agent_calls.reading) return app::McpReply(std::string("<no reading job>"));
    while (!agent_calls.reading->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    app::JobOutcome<app::McpReply> out = agent_calls.reading->join();
    agent_calls.reading.reset();
    agent_calls.reading_kind = app::McpJob::Stats;
    if (auto* reply = std::get_if<app::McpReply>(&out)) return std::move(*reply);
    return app::McpReply(app::outcome_error_text(out));
  }

  void did(std::string what) { calls.push_back(std::move(what)); }

  app::ToolsState tools;
  app::LayersPanelState layers_panel;
  app::LayerEditors editors;
  app::NodesUiState nodes_ui;
  app::scripts_panel::ScriptsState scripts;
  // Made at the first reading of the scripts folder, as the window has one from its start.
  std::unique_ptr<scripting::ScriptEngine> script_engine;
  app::McpPosterizeState posterize;
  app::AgentCallsState agent_calls;
  render::TerrainRenderer renderer;
  std::unique_ptr<render::DiskBlockProvider> block_provider;
  std::optional<render::RenderState> render_state;
  app::object_previews::Previews previews;
  std::vector<std::string> retired_textures;
  render::Camera3D orbit_camera;
  app::ProjectLoader project_loader = [](const std::filesystem::path&, io::Progress*) -> Result<io::LoadedProject> {
    return Error::other("the door fixture loads nothing");
  };
  // The application's operations the tools asked for, by name, in order.
  std::vector<std::string> calls;
  // The saves the tools started, each told its end by setting its waiter's outcome.
  struct StartedSave {
    std::filesystem::path path;
    std::shared_ptr<app::SaveWaiter> waiter;
  };
  std::vector<StartedSave> saves;
  // The terrain history, under the application's name for it.
  core::UndoRedo& undo = ctx.undo;
};

}  // namespace quarrend::test
