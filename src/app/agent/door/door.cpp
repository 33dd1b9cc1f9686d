// The narrow view of the context the tool handlers get, and the services they share: the refresh
// after they wrote terrain cells themselves, and a copy of the project with the node graph baked
// into it.
#include "app/agent/door/door.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "app/kit/document/document.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/lock_file.hpp"
#include "app/kit/shell/map_write.hpp"
#include "app/kit/shell/undo_loss_text.hpp"
#include "app/map_tools/overlays/overlay_tool.hpp"
#include "app/map_tools/select_tool/select_tool.hpp"
#include "app/panels/nodes_panel/running/bake.hpp"
#include "core/node_eval/graph_eval.hpp"
#include "core/platform/english_texts.hpp"

namespace quarrend::app {

namespace agent {

AgentContext narrow_context(AppContext& ctx, render::TerrainRenderer& renderer) {
  AppContext* c = &ctx;
  render::TerrainRenderer* r = &renderer;
  return AgentContext{
      .project = ctx.project,
      .project_path = ctx.project_path,
      .project_index = ctx.project_index,
      .dirty_regions = ctx.dirty_regions,
      .dirty = ctx.dirty,
      .layers_changed = ctx.layers_changed,
      .project_revision = ctx.project_revision,
      .undo = ctx.undo,
      .height_range = ctx.height_range,
      .preview_project = ctx.preview_project,
      .node_graph = ctx.node_graph,
      .mcp_auto_placed = ctx.mcp_auto_placed,
      .node_inputs_changed = ctx.node_inputs_changed,
      .selection = ctx.selection,
      .options = ctx.options,
      .jobs = ctx.jobs,
      .project_mut = [c] { return c->project_mut(); },
      .replace_project = [c](std::shared_ptr<core::TerrainProject> next) { c->replace_project(std::move(next)); },
      .sync_node_graph_inputs = [c] { c->sync_node_graph_inputs(); },
      .ram_status = [c]() -> std::optional<core::planes::MemFigures> {
        return c->services ? c->services->ram_status() : std::nullopt;
      },
      .after_external_edit = [c, r](core::CellRect rect) { after_external_edit(*c, *r, rect.x0, rect.z0, rect.x1, rect.z1); },
      .start_map_write = [c](MapWriteJob job) {
        if (job.label.empty()) job.label = c->locale.get("brush_stroke.painting_map").str();
        start_map_write(*c, std::move(job));
      },
      .baked_copy = [c](const core::json::Value& args) { return baked_copy(*c, args); },
      .baked_copier = [c](const core::json::Value& args) { return baked_copier(*c, args); },
      .set_selection = [c, r](core::brush::SelectionCells mask) { selection::set_selection(*c, r, std::move(mask)); },
      // An agent reads English whatever language the window shows.
      .undo_loss_text = [](const core::Losses& losses, uint64_t lost) {
        return undo_loss_text(core::localization::builtin_english(), losses, lost);
      },
      .held_elsewhere = [c](const std::filesystem::path& project) { return lock_file::held_elsewhere(*c, project); },
      .project_slot = [c](const core::ExportedLayer& layer) { return layer_library_window::project_slot(*c, layer); },
      .spawn_bake_job = [c](std::optional<std::vector<uint32_t>> sinks) { nodes_panel::spawn_bake_job(*c, std::move(sinks)); },
      .bake_frame = [c](uint32_t frame) { nodes_panel::bake_frame(*c, frame); },
      .save_frame_to_library = [c](uint32_t frame, const nodes_panel::LayerChoicesOf& choices) {
        return nodes_panel::save_frame_to_library(*c, frame, choices, {});
      },
  };
}

void after_external_edit(AppContext& ctx, render::TerrainRenderer& renderer, uint64_t x0, uint64_t z0, uint64_t x1,
                         uint64_t z1) {
  // A job holding the project may be reading it: its cached range is left alone until it lets go.
  core::TerrainProject* alone = ctx.project_mut();
  // The tool's changes lie in the rectangle it reports: only the tiles there are rescanned.
  if (alone) alone->mark_range_stale(x0, z0, x1, z1);
  document::mark_changed_area(ctx, renderer, core::CellRect{x0, z0, x1, z1});
  ctx.dirty = true;
  if (alone) refresh_height_range(ctx, *alone);
  ctx.node_inputs_changed = true;
}

std::optional<BakedCopier> baked_copier(AppContext& ctx, const core::json::Value& args) {
  // Only the JSON value true asks: a string or a number does not.
  const core::json::Value* asked = args.is_object() ? args.as_object().find("apply_nodes") : nullptr;
  if (!asked || !asked->is_bool() || !asked->as_bool()) return std::nullopt;
  if (!ctx.node_graph.has_active_sink()) return std::nullopt;
  const core::TerrainProject& project = *ctx.project;
  const std::optional<core::planes::MemFigures> memory = ctx.services->ram_status();
  if (memory) {
    const uint64_t cells = project.width * project.depth;
    if (project.depth != 0 && cells / project.depth != project.width) return std::nullopt;
    if (cells > std::numeric_limits<uint64_t>::max() / 9) return std::nullopt;
    if (cells * 9 > memory->available / 5 * 4) return std::nullopt;
  }
  ctx.sync_node_graph_inputs();
  auto graph = std::make_shared<const core::NodeGraph>(ctx.node_graph.clone());
  return BakedCopier([graph](const core::TerrainProject& from) -> std::optional<core::TerrainProject> {
    Result<core::TerrainProject> copy = from.clone();
    if (!copy) return std::nullopt;
    if (!graph->bake_with_progress(*copy, nullptr)) return std::nullopt;
    return std::move(*copy);
  });
}

std::optional<core::TerrainProject> baked_copy(AppContext& ctx, const core::json::Value& args) {
  const std::optional<BakedCopier> copier = baked_copier(ctx, args);
  if (!copier) return std::nullopt;
  return (*copier)(*ctx.project);
}

std::optional<std::string> add_overlay(OverlayState& overlays, AppContext& ctx, std::string_view name, ByteSpan bytes,
                                       const std::filesystem::path& path) {
  if (!overlay::add_overlay(overlays, ctx, name, bytes, path)) return ctx.status;
  return std::nullopt;
}

}  // namespace agent
}  // namespace quarrend::app
