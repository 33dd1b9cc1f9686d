// The context's shared helpers: the status line, sole access to the project, the memory check
// before a copy and the node graph's runtime inputs.
#include "app/kit/shell/app_context.hpp"

#include "app/kit/shell/undo_loss_text.hpp"

#include "core/platform/log.hpp"
#include "core/store/plane_storage.hpp"

namespace quarrend::app {

void AppContext::set_status(std::string text) {
  core::log::info(text);
  status = std::move(text);
}

void AppContext::show_progress(const io::Progress& progress, std::string label) {
  const auto [done, total] = shown_progress(progress);
  status_progress_done = done;
  status_progress_total = total;
  status_progress_label = std::move(label);
}

bool AppContext::before_project_job() {
  if (jobs.map_write) {
    set_status(locale.get("status.project_busy").str());
    return false;
  }
  if (settle_float) settle_float();
  return true;
}

core::TerrainProject* AppContext::project_mut() {
  if (!project || project.use_count() != 1) return nullptr;
  return project.get();
}

bool same_document(const AppContext& ctx, uint64_t serial) {
  if (ctx.document_serial == serial) return true;
  core::log::info("[dialog] a box's answer for a project no longer open was dropped");
  return false;
}

void AppContext::replace_project(std::shared_ptr<core::TerrainProject> next) { project = std::move(next); }

bool AppContext::can_copy_project() {
  const std::optional<core::planes::MemFigures> figures = services->ram_status();
  if (!figures) return true;
  uint64_t cells = 0;
  const bool overflow = __builtin_mul_overflow(project->width, project->depth, &cells);
  if (!overflow && core::planes::dense_copy_fits_with(cells, figures)) return true;
  message = Message{locale.get("dialog.ram_low_title").str(), locale.get("dialog.ram_low_body").str()};
  return false;
}

void AppContext::sync_node_graph_inputs() {
  node_graph.selection = selection.empty() ? nullptr : selection.mask;
  node_graph.constraint_presets = constraint_presets
                                      ? constraint_presets
                                      : std::make_shared<const core::ConstraintPresetsSlot::element_type>();
  node_graph.block_colors = graph_has_kind(node_graph, core::NodeKindIndex::NearestBlockColor) ? script_block_colors()
                                                                                               : nullptr;
  node_graph.images = images_for_nodes(node_graph, node_images);
  if (!script_results) script_results = std::make_shared<const core::ScriptResults>();
  node_graph.script_results = script_results;
}

core::BlockColorsSlot AppContext::script_block_colors() {
  if (!block_color_cache) {
    block_color_cache = std::make_shared<const std::vector<core::BlockColor>>(
        block_color_source ? block_color_source() : std::vector<core::BlockColor>{});
  }
  return block_color_cache;
}

void mark_regions_dirty(AppContext& ctx, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  for (uint64_t rz = z0 >> 9; rz <= z1 >> 9; ++rz) {
    for (uint64_t rx = x0 >> 9; rx <= x1 >> 9; ++rx) {
      ctx.dirty_regions.insert({static_cast<int64_t>(rx), static_cast<int64_t>(rz)});
    }
  }
}

void refresh_height_range(AppContext& ctx, core::TerrainProject& project) { ctx.height_range = project.min_max(); }

std::string undo_loss_text(const core::localization::Locale& texts, const core::Losses& losses, uint64_t lost_writes) {
  const uint64_t cells = losses.cells + lost_writes;
  if (cells == 0 && losses.tiles == 0) return {};
  std::string what;
  if (cells != 0) what = std::to_string(cells) + (cells == 1 ? " cell" : " cells");
  if (losses.tiles != 0) {
    if (!what.empty()) what += ", ";
    what += std::to_string(losses.tiles) + (losses.tiles == 1 ? " tile" : " tiles");
  }
  return texts.getf("status.undo_incomplete", {what});
}

std::string undo_loss_text(const AppContext& ctx, const core::Losses& losses, uint64_t lost_writes) {
  return undo_loss_text(ctx.locale, losses, lost_writes);
}

}  // namespace quarrend::app
