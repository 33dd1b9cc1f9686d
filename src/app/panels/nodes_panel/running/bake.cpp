// The bake's start, the frame's sink list and the sinks' state under terrain undo and redo
// (bake.hpp).
#include "app/panels/nodes_panel/running/bake.hpp"

#include <algorithm>
#include <utility>

#include "core/node_eval/graph_eval.hpp"
#include "core/store/plane_storage.hpp"

namespace quarrend::app::nodes_panel {

std::vector<uint32_t> default_bake_sinks(const core::NodeGraph& graph) {
  std::vector<uint32_t> out;
  for (const core::Node& n : graph.nodes) {
    const core::NodeKindIndex k = n.kind.kind();
    if (core::is_sink_kind(k) && k != core::NodeKindIndex::ExportHeightmap && !graph.node_disabled(n.id)) {
      out.push_back(n.id);
    }
  }
  return out;
}

bool bake_refused(const AppContext& ctx) {
  const AsyncJobs& j = ctx.jobs;
  // Each of these adopts a copy of the same start, so only the first to finish would count.
  if (j.bake || j.world_export || j.world || j.heightmap_import || j.erosion || j.script) return true;
  return !ctx.project || ctx.project->width == 0 || ctx.project->depth == 0;
}

void spawn_bake_job(AppContext& ctx, std::optional<std::vector<uint32_t>> sinks) {
  if (bake_refused(ctx) || !ctx.before_project_job()) return;
  ctx.sync_node_graph_inputs();
  core::NodeGraph graph = ctx.node_graph.clone();
  std::vector<uint32_t> listed = sinks ? *sinks : default_bake_sinks(graph);
  auto counters = std::make_shared<core::ProgressPair>();
  counters->first.store(0);
  counters->second.store(1);
  std::optional<core::planes::MemFigures> figures;
  if (ctx.services) figures = ctx.services->ram_status();
  SharedProject start = ctx.project;
  BakeJob job;
  job.sink_ids = std::move(listed);
  job.started_from = start;
  job.counters = counters;
  job.job = Job<BakeOutput>::start(
      [graph = std::move(graph), sinks = std::move(sinks), start, counters, figures](io::Progress&) -> Result<BakeOutput> {
        Result<core::TerrainProject> copy = start->clone();
        if (!copy) return std::move(copy).error().context("copying the project for the bake");
        auto baked = std::make_shared<core::TerrainProject>(std::move(copy).value());
        Result<core::BakeOutcome> outcome = sinks ? graph.bake_sinks_with_progress(*sinks, *baked, counters.get(), figures)
                                                  : graph.bake_with_progress(*baked, counters.get(), figures);
        if (!outcome) return std::move(outcome).error();
        BakeOutput out;
        out.changed = outcome->changed;
        out.lost_writes = outcome->lost_writes;
        if (out.changed) {
          out.diff = core::UndoDiff::compute(*start, *baked);
          out.project = std::move(baked);
        }
        return out;
      });
  ctx.jobs.bake = std::move(job);
  ctx.set_status(ctx.locale.get("nodes.applying").str());
}

std::vector<uint32_t> frame_sinks(const core::NodeGraph& graph, uint32_t frame) {
  std::vector<uint32_t> out;
  for (uint32_t id : graph.frame_subtree_nodes(frame)) {
    const core::Node* node = graph.node(id);
    if (node == nullptr || !node->kind.is_sink() || graph.node_disabled(id)) continue;
    const bool wired = std::any_of(graph.connections.begin(), graph.connections.end(),
                                   [id](const core::Connection& c) { return c.to == id && c.to_port == 0; });
    if (wired) out.push_back(id);
  }
  return out;
}

void bake_frame(AppContext& ctx, uint32_t frame) {
  std::vector<uint32_t> sinks = frame_sinks(ctx.node_graph, frame);
  if (!sinks.empty()) spawn_bake_job(ctx, std::move(sinks));
}

void sync_baked_sinks(AppContext& ctx, const BakedSinkMap& baked, std::optional<uint64_t> step, bool disabled) {
  if (!step) return;
  auto entry = baked.find(*step);
  if (entry == baked.end()) return;
  for (uint32_t id : entry->second) {
    for (core::Node& n : ctx.node_graph.nodes) {
      if (n.id == id) {
        n.disabled = disabled;
        break;
      }
    }
  }
  ctx.node_inputs_changed = true;
}

}  // namespace quarrend::app::nodes_panel
