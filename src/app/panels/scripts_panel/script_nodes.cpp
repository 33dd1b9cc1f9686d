// Runs of Script nodes (script_nodes.hpp).
#include "app/panels/scripts_panel/script_nodes.hpp"

#include <algorithm>
#include <utility>

#include "core/node_eval/apply.hpp"
#include "core/node_eval/fingerprint.hpp"
#include "core/store/plane_storage.hpp"

namespace quarrend::app::scripts_panel {

using nodes_panel::MaterialResolver;
using nodes_panel::ScriptIterations;
using nodes_panel::ScriptNodeParams;
using nodes_panel::ScriptNodeState;
using nodes_panel::ScriptRequests;
using nodes_panel::ScriptResultState;
namespace si = core::script_input;

namespace {

size_t wired_maps(const core::NodeGraph& g, uint32_t id, const core::kinds::Script& node) {
  size_t port = 0, count = 0;
  for (const core::ScriptInput& in : node.inputs) {
    if (!in.is_port()) continue;
    const size_t p = port++;
    if (!std::holds_alternative<si::Map2d>(in.kind)) continue;
    if (std::any_of(g.connections.begin(), g.connections.end(),
                    [&](const core::Connection& c) { return c.to == id && c.to_port == p; })) {
      ++count;
    }
  }
  return count;
}

// The copy a pass works on and, per wired map, its field and the script's copy of it (4 bytes a
// cell each) must fit in the memory the project copies may use; unknown figures let it through.
bool maps_fit(AppContext& ctx, uint64_t cells, size_t maps) {
  if (maps == 0 || !ctx.services) return true;
  const std::optional<core::planes::MemFigures> figures = ctx.services->ram_status();
  if (!figures) return true;
  uint64_t map_bytes = 0, need = 0;
  const bool overflow = __builtin_mul_overflow(cells, uint64_t{8} * maps, &map_bytes) ||
                        __builtin_add_overflow(core::planes::plane_bytes(cells), map_bytes, &need);
  if (!overflow && need <= core::planes::usable_bytes(figures)) return true;
  ctx.message = Message{ctx.locale.get("dialog.ram_low_title").str(), ctx.locale.get("dialog.ram_low_body").str()};
  return false;
}

}  // namespace

void run_script_node(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps, uint32_t id) {
  // A bake adopts a copy of the same start as the run: whichever finished second would be lost.
  if (ctx.jobs.script || s.script_run || ctx.jobs.world_export || ctx.jobs.bake) return;
  if (!ctx.project || ctx.project->width == 0 || ctx.project->depth == 0 || !ctx.before_project_job()) return;
  const core::Node* n = ctx.node_graph.node(id);
  const auto* node = n ? std::get_if<core::kinds::Script>(&n->kind.params) : nullptr;
  if (!node) return;
  const scripting::LoadedScript* script = nodes_panel::find_script(s.scripts, node->file, true);
  if (!script) {
    ctx.set_status(ctx.locale.get("nodes.script_missing").str());
    return;
  }
  ctx.sync_node_graph_inputs();
  if (!ctx.can_copy_project()) return;
  if (!maps_fit(ctx, ctx.project->width * ctx.project->depth, wired_maps(ctx.node_graph, id, *node))) return;

  // A wired block material becomes a project material before the run: the pass copies the project
  // with it, and the run's undo step takes it back with the rest.
  std::optional<core::TerrainProject> with_materials;
  const MaterialResolver resolve = [&](const core::MaterialValue& m) -> std::optional<uint8_t> {
    if (const auto* index = std::get_if<core::MaterialIndex>(&m.form)) return index->index;
    if (!with_materials) {
      Result<core::TerrainProject> copy = ctx.project->clone();
      if (!copy) return std::nullopt;
      with_materials.emplace(std::move(copy).value());
    }
    return core::resolve_material(*with_materials, m);
  };
  ScriptNodeParams params = nodes_panel::script_node_params(ctx.node_graph, id, *node, *ctx.project, resolve);

  ScriptRun run;
  run.source = script->source;
  run.params = std::move(params.params);
  run.values = std::move(params.values);
  run.node_id = id;
  run.base_project = ctx.project;
  run.fingerprint = core::nodes::script_fingerprint(script->source, node->inputs);
  run.block_colors = ctx.script_block_colors();
  run.passes = script->iterative ? std::max<uint32_t>(node->iterations, 1) : 1;
  run.name = script->name;
  s.script_undoable = script->undoable;
  s.selected_script = static_cast<size_t>(script - s.scripts.data());
  s.script_message.clear();
  s.script_message_is_error = false;
  if (with_materials && with_materials->materials.size() != ctx.project->materials.size()) {
    ctx.replace_project(std::make_shared<core::TerrainProject>(std::move(*with_materials)));
  }
  s.script_run = std::move(run);
  launch_script_pass(ctx, s, deps);
}


ScriptNodeState script_node_state(const AppContext& ctx, const ScriptsState& s, uint32_t id) {
  ScriptNodeState st;
  st.choices = nodes_panel::script_choices(s.scripts);
  st.busy = ctx.jobs.script.has_value() || ctx.jobs.world_export.has_value();
  const core::Node* n = ctx.node_graph.node(id);
  const auto* node = n ? std::get_if<core::kinds::Script>(&n->kind.params) : nullptr;
  if (!node) return st;
  st.found = std::any_of(st.choices.begin(), st.choices.end(), [&](const nodes_panel::ScriptChoice& c) { return c.file == node->file; });
  const scripting::LoadedScript* chosen = nodes_panel::find_script(s.scripts, node->file, false);
  st.not_undoable = chosen && !chosen->undoable;
  st.iterative = chosen && chosen->iterative;
  const auto entry = ctx.script_results ? ctx.script_results->entries.find(id)
                                        : std::unordered_map<uint32_t, core::ScriptResultEntry>::const_iterator{};
  if (!node->outputs.empty() && ctx.script_results && entry != ctx.script_results->entries.end()) {
    const bool stale = chosen && entry->second.fingerprint != core::nodes::script_fingerprint(chosen->source, node->inputs);
    st.result = stale ? ScriptResultState::Stale : ScriptResultState::Fresh;
  }
  if (s.script_run && s.script_run->node_id == id && s.script_run->passes >= 2) {
    st.progress = ScriptIterations{s.script_run->pass, s.script_run->passes, s.script_run->paused};
  }
  return st;
}

void carry_out_script_requests(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps, uint32_t id,
                               const ScriptRequests& req) {
  if (req.sync && nodes_panel::sync_script_node(ctx.node_graph, s.scripts, id)) ctx.node_inputs_changed = true;
  if (req.run) run_script_node(ctx, s, deps, id);
  using PR = ScriptRequests::PauseResume;
  if (req.pause_resume != PR::None && s.script_run) {
    s.script_run->paused = req.pause_resume == PR::Pause;
    if (req.pause_resume == PR::Resume && s.script_run->waiting) {
      s.script_run->waiting = false;
      launch_script_pass(ctx, s, deps);
    }
  }
  if (req.step && s.script_run && s.script_run->waiting) {
    s.script_run->waiting = false;
    s.script_run->step = true;
    launch_script_pass(ctx, s, deps);
  }
  if (req.stop && s.script_run) {
    s.script_run->stop = true;
    if (ctx.jobs.script) ctx.jobs.script->progress().cancel();
    if (s.script_run->waiting) {
      s.script_run->waiting = false;
      end_script_run(ctx, s, true);
    }
  }
}

}  // namespace quarrend::app::scripts_panel
