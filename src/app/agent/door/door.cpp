// The services the tool handlers share: the refresh after they wrote terrain cells themselves, and
// a copy of the project with the node graph baked into it.
#include "app/agent/door/door.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "app/kit/document/document.hpp"
#include "core/node_eval/graph_eval.hpp"

namespace quarrend::app {

void AgentDoor::after_external_edit(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) const {
  agent::after_external_edit(ctx, renderer, x0, z0, x1, z1);
}

std::optional<core::TerrainProject> AgentDoor::mcp_baked_copy(const core::json::Value& args) const {
  return agent::baked_copy(ctx, args);
}

namespace agent {

void after_external_edit(AppContext& ctx, render::TerrainRenderer& renderer, uint64_t x0, uint64_t z0, uint64_t x1,
                         uint64_t z1) {
  // A job holding the project may be reading it: its cached range is left alone until it lets go.
  core::TerrainProject* alone = ctx.project_mut();
  if (alone) alone->range_dirty = true;
  document::mark_changed_area(ctx, renderer, core::CellRect{x0, z0, x1, z1});
  ctx.dirty = true;
  if (alone) refresh_height_range(ctx, *alone);
  ctx.node_inputs_changed = true;
}

std::optional<core::TerrainProject> baked_copy(AppContext& ctx, const core::json::Value& args) {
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
  Result<core::TerrainProject> copy = project.clone();
  if (!copy) return std::nullopt;
  ctx.sync_node_graph_inputs();
  const core::NodeGraph graph = ctx.node_graph.clone();
  if (!graph.bake_with_progress(*copy, nullptr)) return std::nullopt;
  return std::move(*copy);
}

}  // namespace agent
}  // namespace quarrend::app
