// Script runs (script_runs.hpp): loading, starting, passes and their adoption.
#include "app/panels/scripts_panel/script_runs.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/kit/startup/bundled_files.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/constraints_state.hpp"
#include "scripting/script_engine.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/edit/compact_stacks.hpp"
#include "core/edit/undo/patch.hpp"
#include "core/node_eval/node_value.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::scripts_panel {

namespace fs = std::filesystem;
using scripting::ParamValue;
using scripting::ScriptEvent;
using scripting::ScriptFailure;
using scripting::ScriptJobHandle;
using scripting::ScriptSuccess;

PassStarter standard_pass_starter() {
  return [](std::string source, core::TerrainProject project, scripting::ScriptRunInputs inputs) {
    return scripting::ScriptEngine::run_async(std::move(source), std::move(project), std::move(inputs));
  };
}

// ---- loading ------------------------------------------------------------------------------------

namespace {

bool is_rhai(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext == ".rhai";
}

// The taken paths in name order; an unreadable folder or entry is left out.
std::vector<fs::path> script_paths(const fs::path& folder) {
  std::vector<fs::path> paths;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return paths;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (is_rhai(it->path())) paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

void reload_scripts(ScriptsState& s, scripting::ScriptEngine& engine, const std::optional<fs::path>& data_dir) {
  s.scripts.clear();
  s.selected_script.reset();
  s.script_message.clear();
  if (data_dir) {
    for (const fs::path& path : script_paths(*data_dir / "scripts")) s.scripts.push_back(engine.load(path));
  } else {
    for (const startup::ExampleScript& example : startup::EXAMPLE_SCRIPTS) {
      s.scripts.push_back(engine.load_source(fs::path(example.name), example.text));
    }
  }
  if (!s.scripts.empty()) s.selected_script = 0;
}

// ---- starting a run -----------------------------------------------------------------------------

ScriptSelection script_selection(const ConstraintsState& tools, const AppContext& ctx) {
  for (const core::brush::ConstraintRow& row : tools.tool_constraints.rows) {
    if (const auto* sel = std::get_if<core::brush::row::Selection>(&row)) return {ctx.selection.mask, sel->exclude};
  }
  return {};
}

std::vector<float> constraint_mask(const core::TerrainProject& project, const core::brush::ConstraintSet& set) {
  const uint64_t w = project.width, d = project.depth;
  std::vector<float> mask(static_cast<size_t>(w * d), 1.0f);
  if (set.constraints.empty()) return mask;
  for (uint64_t z = 0; z < d; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      if (!core::brush::cell_passes(project, x, z, set)) mask[static_cast<size_t>(x + z * w)] = 0.0f;
    }
  }
  return mask;
}

void run_selected_script_async(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps, size_t index) {
  // A bake hands back a copy of the project the passes also start from: whichever came second
  // would be adopted over the other and lose it, so a run waits for the bake to end.
  if (ctx.jobs.world_export || ctx.jobs.script || ctx.jobs.bake || !ctx.project) return;
  if (!ctx.can_copy_project() || !ctx.before_project_job()) return;
  if (index >= s.scripts.size()) return;
  const scripting::LoadedScript& script = s.scripts[index];
  if (script.error || !script.ast) {
    s.script_message = std::string(kNotLoaded);
    s.script_message_is_error = true;
    return;
  }
  ScriptRun run;
  run.source = script.source;
  run.params = script.params;
  run.values = script.values;
  run.passes = script.iterative ? std::max<uint32_t>(script.iterations, 1) : 1;
  run.name = script.name;
  const size_t paired = std::min(run.params.size(), run.values.size());
  const auto is_map = [](const scripting::ParamSpec& p) {
    return std::holds_alternative<scripting::param_kind::Map2d>(p.kind);
  };
  if (std::any_of(run.params.begin(), run.params.begin() + static_cast<std::ptrdiff_t>(paired), is_map)) {
    const core::brush::ConstraintSet set = deps.tools ? tools::build_constraints(*deps.tools, ctx) : core::brush::ConstraintSet{};
    const auto mask = std::make_shared<const std::vector<float>>(constraint_mask(*ctx.project, set));
    for (size_t i = 0; i < paired; ++i) {
      if (is_map(run.params[i])) run.values[i] = scripting::param_value::Map2d{mask};
    }
  }
  run.block_colors = ctx.script_block_colors();
  s.script_undoable = script.undoable;
  run.base_project = ctx.project;
  s.script_run = std::move(run);
  s.script_message.clear();
  s.script_message_is_error = false;
  launch_script_pass(ctx, s, deps);
}

// ---- ending a run -------------------------------------------------------------------------------

namespace {

void answer_agent(const ScriptDeps& deps, McpReply reply) {
  if (deps.job_done) deps.job_done(McpJob::ScriptRun, std::move(reply));
}

// The passes adopted, which a stopped, cancelled or starved run has fewer of than it asked for. A
// Script node's run is answered without them: its passes are the node's own controls' business.
McpReply finished_answer(const ScriptRun& run, uint32_t passes) {
  if (run.node_id) return mcp_ok("Script finished.");
  return mcp_ok("Script finished (" + std::to_string(passes) + " pass(es)).");
}

// A run cancelled from the window whose passes stay (one that cannot be undone): the agent that
// started it learns that it did not run to its end.
McpReply cancelled_answer(const ScriptRun& run, uint32_t passes) {
  if (run.node_id) return McpReply(std::string("Script cancelled."));
  return McpReply("Script cancelled after " + std::to_string(passes) + " pass(es); their changes are kept.");
}

void push_run_step(AppContext& ctx, const ScriptRun& run) {
  if (!run.base_project || !ctx.project) return;
  if (std::optional<core::UndoDiff> diff = core::UndoDiff::compute(*run.base_project, *ctx.project)) {
    ctx.undo.push(std::move(*diff));
  }
}

// A new current project: the renderer, the save's regions, the height range and the node inputs
// follow it.
void adopt_project(AppContext& ctx, const ScriptDeps& deps, std::shared_ptr<core::TerrainProject> project) {
  ctx.replace_project(std::move(project));
  if (core::TerrainProject* sole = ctx.project_mut()) {
    core::compact_stacks(*sole);
    sole->range_dirty = true;
    ctx.height_range = sole->min_max();
  }
  const uint64_t w = ctx.project->width, d = ctx.project->depth;
  if (w > 0 && d > 0) {
    if (deps.renderer) deps.renderer->mark_dirty_rect(0, 0, w - 1, d - 1);
    mark_regions_dirty(ctx, 0, 0, w - 1, d - 1);
  }
  ctx.dirty = true;
  ++ctx.project_revision;
  ctx.node_inputs_changed = true;
}

// A pass that failed, a worker that vanished or a pass that could not start. The agent gets the
// interpreter's own text; the tab says it in the interface's language around that text.
void fail_run(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps, std::string error) {
  end_script_run(ctx, s, false);
  answer_agent(deps, McpReply(error));
  s.script_message = ctx.locale.getf("scripts.run_failed", {error});
  s.script_message_is_error = true;
}

// A run the user cancelled says so where it ran and on the status line, whichever it was shown in.
void tell_cancelled(AppContext& ctx, ScriptsState& s, std::string text) {
  ctx.set_status(text);
  s.script_message = std::move(text);
  s.script_message_is_error = false;
}

enum class Outcome : uint8_t { Finish, Restore, Continue };

Outcome decide(const ScriptRun& run, bool cancelled, bool undoable) {
  if (cancelled && undoable) return Outcome::Restore;
  if (run.stop || cancelled) return Outcome::Finish;
  return run.pass >= run.passes ? Outcome::Finish : Outcome::Continue;
}

void finish_run(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps, const ScriptRun& run, bool cancelled) {
  if (s.script_undoable) {
    push_run_step(ctx, run);
  } else {
    ctx.undo.clear();
  }
  if (cancelled) {
    tell_cancelled(ctx, s, ctx.locale.getf("scripts.cancelled_kept", {run.name, std::to_string(run.pass)}));
  } else {
    s.script_message = ctx.locale.getf("scripts.run_ok", {run.name});
    s.script_message_is_error = false;
  }
  answer_agent(deps, cancelled ? cancelled_answer(run, run.pass) : finished_answer(run, run.pass));
}

void restore_run(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps, ScriptRun run) {
  std::shared_ptr<core::TerrainProject> base = std::move(run.base_project);
  const std::string name = std::move(run.name);
  run = ScriptRun{};
  adopt_project(ctx, deps, std::move(base));
  tell_cancelled(ctx, s, ctx.locale.getf("scripts.cancelled_restored", {name}));
  answer_agent(deps, McpReply(std::string("Script cancelled, project restored.")));
}

}  // namespace

void end_script_run(AppContext& ctx, ScriptsState& s, bool finish) {
  std::optional<ScriptRun> run = std::exchange(s.script_run, std::nullopt);
  if (!run) return;
  if (s.script_undoable) {
    if (finish || run->pass > 0) push_run_step(ctx, *run);
  } else if (finish) {
    ctx.undo.clear();
  }
}

// ---- passes -------------------------------------------------------------------------------------

void launch_script_pass(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps) {
  if (!s.script_run) return;
  if (!ctx.can_copy_project()) {
    const McpReply answer = finished_answer(*s.script_run, s.script_run->pass);
    end_script_run(ctx, s, false);
    // A waiting agent call is answered too: it would otherwise wait for a pass that never starts.
    answer_agent(deps, answer);
    return;
  }
  // The run holds the project from its start, so no whole-map write can have begun since.
  if (!ctx.before_project_job()) return;
  Result<core::TerrainProject> copy = ctx.project->clone();
  if (!copy) return fail_run(ctx, s, deps, copy.error().message());
  const ScriptRun& run = *s.script_run;
  scripting::ScriptRunInputs inputs;
  inputs.params = run.params;
  inputs.values = run.values;
  inputs.block_colors = run.block_colors;
  inputs.pass = run.pass;
  if (!run.node_id && deps.tools) {
    ScriptSelection selection = script_selection(*deps.tools, ctx);
    inputs.selection = std::move(selection.cells);
    inputs.exclude_selection = selection.exclude;
  }
  Result<ScriptJobHandle> started = s.start_pass(run.source, std::move(copy).value(), std::move(inputs));
  if (!started) return fail_run(ctx, s, deps, started.error().message());
  ctx.jobs.script.reset();
  ctx.jobs.script.emplace(std::move(started).value());
}

void feed_script_outputs(std::vector<ParamValue>& values, const std::vector<scripting::ParamSpec>& specs,
                         const scripting::api::Outputs& outputs) {
  const size_t paired = std::min(values.size(), specs.size());
  for (size_t i = 0; i < paired; ++i) {
    if (!std::holds_alternative<scripting::param_kind::Map2d>(specs[i].kind)) continue;
    const auto found = outputs.find(specs[i].id);
    if (found == outputs.end()) continue;
    if (const auto* grid = std::get_if<scripting::api::Map2d>(&found->second)) {
      values[i] = scripting::param_value::Map2d{grid->shared_data()};
    }
  }
}

core::ScriptResultsSlot store_script_outputs(const core::ScriptResults& results, uint32_t node,
                                             const scripting::api::Outputs& outputs, uint64_t fingerprint) {
  std::unordered_map<std::string, core::ScriptOutputValue> converted;
  converted.reserve(outputs.size());
  for (const auto& [name, out] : outputs) {
    core::ScriptOutputValue value;
    core::NodeValue node_value;
    if (const auto* grid = std::get_if<scripting::api::Map2d>(&out)) {
      node_value.v = core::NodeValue::Scalar(grid->data());
      value.width = static_cast<size_t>(grid->width());
      value.height = static_cast<size_t>(grid->height());
    } else if (const auto* color = std::get_if<scripting::api::OutputColor>(&out)) {
      node_value.v = core::NodeValue::Color{color->r, color->g, color->b};
    } else {
      const int64_t index = std::get<scripting::api::OutputMaterial>(out).index;
      node_value.v = core::MaterialValue{core::MaterialIndex{static_cast<uint8_t>(std::clamp<int64_t>(index, 0, 255))}};
    }
    value.value = std::make_shared<const core::NodeValue>(std::move(node_value));
    converted.emplace(name, std::move(value));
  }
  return std::make_shared<const core::ScriptResults>(results.with_run(node, std::move(converted), fingerprint));
}

void step_script_job(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps) {
  if (!ctx.jobs.script) return;
  ScriptJobHandle::Received got = ctx.jobs.script->try_receive();
  if (got.state == ScriptJobHandle::Poll::Running) {
    if (deps.repaint) deps.repaint();
    return;
  }
  ScriptEvent event = got.event ? std::move(*got.event) : ScriptEvent(ScriptFailure{std::string(kWorkerGone)});
  const bool cancelled = ctx.jobs.script->progress().is_cancelled();
  ctx.jobs.script.reset();
  if (deps.repaint) deps.repaint();

  if (auto* failure = std::get_if<ScriptFailure>(&event)) return fail_run(ctx, s, deps, std::move(failure->error));
  ScriptSuccess& success = std::get<ScriptSuccess>(event);
  adopt_project(ctx, deps, std::make_shared<core::TerrainProject>(std::move(success.project)));
  std::optional<ScriptRun> run = std::exchange(s.script_run, std::nullopt);
  if (!run) {
    answer_agent(deps, cancelled ? McpReply(std::string("Script cancelled.")) : mcp_ok("Script finished."));
    return;
  }
  if (run->node_id) {
    const core::ScriptResults empty;
    ctx.script_results = store_script_outputs(ctx.script_results ? *ctx.script_results : empty, *run->node_id,
                                              success.outputs, run->fingerprint);
  }
  run->pass += 1;
  run->step = false;
  switch (decide(*run, cancelled, s.script_undoable)) {
    case Outcome::Restore: return restore_run(ctx, s, deps, std::move(*run));
    case Outcome::Finish: return finish_run(ctx, s, deps, *run, cancelled);
    case Outcome::Continue: break;
  }
  feed_script_outputs(run->values, run->params, success.outputs);
  run->waiting = run->paused;
  const bool paused = run->paused;
  s.script_run = std::move(run);
  if (!paused) launch_script_pass(ctx, s, deps);
}

}  // namespace quarrend::app::scripts_panel
