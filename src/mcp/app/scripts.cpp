// The agent's script tools: the loaded scripts and their parameters as JSON, and a run of one of
// them with the agent's values, started through the Scripts tab's own start so that the job slot,
// the passes and the answer when the run ends are the tab's. UI thread only (the helpers of
// scripts.hpp: any thread).
//
// Sections: parameters as JSON · values from JSON · script_list · script_run · the rows.
#include "mcp/app/handlers.hpp"
#include "mcp/app/scripts.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "app/agent/door/door.hpp"
#include "app/panels/scripts_panel/state.hpp"
#include "app/kit/startup/data_folder.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/store/plane_storage.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::mcp {

namespace scripts {

using core::json::Array;
using core::json::Object;
using core::json::Value;
namespace pk = scripting::param_kind;
namespace pv = scripting::param_value;

// ---- parameters as JSON ---------------------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 8> kKindNames = {"int", "float", "bool", "text", "choice", "layer", "color", "map2d"};

Value rgb_json(uint8_t r, uint8_t g, uint8_t b) {
  return Value(Array{Value(uint64_t{r}), Value(uint64_t{g}), Value(uint64_t{b})});
}

// The kind's own keys, added to the description.
struct KindKeys {
  Object& out;
  void operator()(const pk::Int& k) const {
    out.insert("min", Value(k.min));
    out.insert("max", Value(k.max));
    out.insert("default", Value(k.value));
  }
  void operator()(const pk::Float& k) const {
    out.insert("min", Value(k.min));
    out.insert("max", Value(k.max));
    out.insert("default", Value(k.value));
  }
  void operator()(const pk::Bool& k) const { out.insert("default", Value(k.value)); }
  void operator()(const pk::Text& k) const { out.insert("default", Value(k.value)); }
  void operator()(const pk::Choice& k) const {
    Array options;
    for (const std::string& option : k.options) options.emplace_back(option);
    const bool inside = k.index >= 0 && static_cast<uint64_t>(k.index) < k.options.size();
    out.insert("default", inside ? Value(k.options[static_cast<size_t>(k.index)]) : Value());
    out.insert("options", Value(std::move(options)));
  }
  void operator()(const pk::Layer& k) const {
    out.insert("pick", Value(scripting::layer_pick_script_name(k.pick)));
  }
  void operator()(const pk::Color& k) const { out.insert("default", rgb_json(k.r, k.g, k.b)); }
  void operator()(const pk::Map2d&) const {
    out.insert("note", Value("Filled from the tool's active constraints, not settable here."));
  }
};

}  // namespace

std::string_view kind_name(const scripting::ParamKind& kind) { return kKindNames[kind.index()]; }

Value param_json(const scripting::ParamSpec& spec) {
  Object out;
  out.insert("id", Value(spec.id));
  out.insert("label", Value(spec.label));
  out.insert("kind", Value(kind_name(spec.kind)));
  std::visit(KindKeys{out}, spec.kind);
  return Value(std::move(out));
}

// ---- values from JSON -----------------------------------------------------------------------------

namespace {

// The category names a layer value may carry: every category but "any".
std::optional<core::LayerPick> concrete_pick(std::string_view name) {
  const core::LayerPick pick = scripting::layer_pick_from_script_name(name);
  if (pick == core::LayerPick::Any) return std::nullopt;
  return pick;
}

// A JSON integer within the signed 64-bit range.
std::optional<int64_t> integer(const Value& v) { return v.is_integer() ? v.as_i64() : std::nullopt; }

// Bounds that do not cross give the usual clamp; crossed ones (a declaration the reader did not
// mend) still give a value between them rather than undefined behaviour.
template <class T>
T clamp_between(T v, T lo, T hi) {
  return std::max(lo, std::min(v, hi));
}

struct ValueReader {
  const scripting::ParamSpec& spec;
  const Value& v;

  Error invalid() const { return Error::other("Invalid value for '" + spec.id + "'."); }

  Result<scripting::ParamValue> operator()(const pk::Int& k) const {
    const std::optional<int64_t> n = integer(v);
    if (!n) return invalid();
    return scripting::ParamValue(clamp_between(*n, k.min, k.max));
  }
  Result<scripting::ParamValue> operator()(const pk::Float& k) const {
    if (!v.is_number()) return invalid();
    return scripting::ParamValue(clamp_between(v.as_double(), k.min, k.max));
  }
  Result<scripting::ParamValue> operator()(const pk::Bool&) const {
    if (!v.is_bool()) return invalid();
    return scripting::ParamValue(v.as_bool());
  }
  Result<scripting::ParamValue> operator()(const pk::Text&) const {
    if (!v.is_string()) return invalid();
    return scripting::ParamValue(v.as_string());
  }
  Result<scripting::ParamValue> operator()(const pk::Choice& k) const {
    if (v.is_string()) {
      const auto found = std::find(k.options.begin(), k.options.end(), v.as_string());
      if (found == k.options.end()) return invalid();
      return scripting::ParamValue(pv::Choice{static_cast<int64_t>(found - k.options.begin())});
    }
    const std::optional<int64_t> n = integer(v);
    if (!n || *n < 0 || static_cast<uint64_t>(*n) >= k.options.size()) return invalid();
    return scripting::ParamValue(pv::Choice{*n});
  }
  Result<scripting::ParamValue> operator()(const pk::Layer& k) const {
    if (!v.is_object()) {
      if (!v.is_integer()) return invalid();
      if (k.pick == core::LayerPick::Any) return Error::other("'" + spec.id + "' expects {kind, id}.");
      const std::optional<int64_t> id = integer(v);
      if (!id) return invalid();
      return scripting::ParamValue(pv::Layer{k.pick, *id});
    }
    const Value* id_value = v.as_object().find("id");
    const std::optional<int64_t> id = id_value ? integer(*id_value) : std::nullopt;
    if (!id) return invalid();
    std::string name(scripting::layer_pick_script_name(k.pick));
    if (const Value* kind = v.as_object().find("kind")) {
      if (!kind->is_string()) return invalid();
      name = kind->as_string();
    }
    const std::optional<core::LayerPick> pick = concrete_pick(name);
    if (!pick) return Error::other("Unknown layer category: " + name);
    return scripting::ParamValue(pv::Layer{*pick, *id});
  }
  Result<scripting::ParamValue> operator()(const pk::Color&) const {
    if (!v.is_array() || v.as_array().size() != 3) return invalid();
    std::array<uint8_t, 3> rgb{};
    for (size_t i = 0; i < 3; ++i) {
      const std::optional<int64_t> c = integer(v.as_array()[i]);
      if (!c || *c < 0 || *c > 255) return invalid();
      rgb[i] = static_cast<uint8_t>(*c);
    }
    return scripting::ParamValue(pv::Color{rgb[0], rgb[1], rgb[2]});
  }
  Result<scripting::ParamValue> operator()(const pk::Map2d&) const {
    return Error::other("'" + spec.id + "' (map2d) cannot be set.");
  }
};

}  // namespace

Result<scripting::ParamValue> param_value(const scripting::ParamSpec& spec, const Value& value) {
  return std::visit(ValueReader{spec, value}, spec.kind);
}

}  // namespace scripts

namespace {

using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::json::Array;
using core::json::Object;
using core::json::Value;

McpReply error(std::string text) { return McpReply(std::move(text)); }

constexpr int64_t kMaxIterations = 10000;

// The folder read again; when it holds no script at all, the installed examples are written into
// it and read, so an agent facing an emptied folder still finds scripts to run. A folder with
// scripts of its own is listed as it is (the examples its user removed stay removed).
void reload_with_examples(const AgentDoor& door) {
  door.reload_scripts();
  if (!door.scripts_tab.scripts.empty()) return;
  const std::optional<std::filesystem::path> data = core::app_dirs::app_data_dir();
  if (!data) return;
  app::startup::install_example_scripts(*data / "scripts");
  door.reload_scripts();
}

// ---- script_list ----------------------------------------------------------------------------------

Value script_json(const scripting::LoadedScript& script) {
  Array params;
  for (const scripting::ParamSpec& spec : script.params) params.push_back(scripts::param_json(spec));
  Object out;
  out.insert("file", Value(script.file_name));
  out.insert("name", Value(script.name));
  out.insert("description", Value(script.description));
  out.insert("error", script.error ? Value(*script.error) : Value());
  out.insert("undoable", Value(script.undoable));
  out.insert("iterative", Value(script.iterative));
  out.insert("params", Value(std::move(params)));
  return Value(std::move(out));
}

McpOutcome script_list(const AgentDoor& door, const Value& a) {
  if (door.scripts_tab.scripts.empty() || args::row_flag(a, "reload")) {
    // The list is answered while a job runs; a run in progress holds its loaded script, so the
    // folder is read again only once the run has ended.
    if (door.ctx.jobs.script || door.scripts_tab.script_run) return app::mcp_busy();
    reload_with_examples(door);
  }
  Array listed;
  for (const scripting::LoadedScript& script : door.scripts_tab.scripts) listed.push_back(script_json(script));
  Object out;
  out.insert("count", Value(static_cast<uint64_t>(listed.size())));
  out.insert("scripts", Value(std::move(listed)));
  return app::mcp_json_out(Value(std::move(out)));
}

// ---- script_run -----------------------------------------------------------------------------------

bool is_script_node(const AgentDoor& door, uint32_t id) {
  return std::any_of(door.ctx.node_graph.nodes.begin(), door.ctx.node_graph.nodes.end(), [&](const core::Node& n) {
    return n.id == id && n.kind.get<core::kinds::Script>() != nullptr;
  });
}

// The script's current values with the agent's "params" put in, all converted before any is kept.
Result<std::vector<scripting::ParamValue>> merged_values(const scripting::LoadedScript& script, const Value& a) {
  std::vector<scripting::ParamValue> values = script.values;
  // One value per parameter, whatever the loaded list held.
  values.resize(script.params.size(), scripting::ParamValue{});
  for (size_t i = script.values.size(); i < script.params.size(); ++i) values[i] = script.params[i].default_value();
  const Value* given = args::lookup(a, "params", args::ArgType::Object);
  if (!given) return values;
  // Members come in ascending key order, so of several unknown keys the first named is the lowest.
  for (const core::json::Member& member : given->as_object().members()) {
    const auto spec = std::find_if(script.params.begin(), script.params.end(),
                                   [&](const scripting::ParamSpec& p) { return p.id == member.key; });
    if (spec == script.params.end()) return Error::other("Parameter '" + member.key + "' is unknown to this script.");
    Result<scripting::ParamValue> converted = scripts::param_value(*spec, member.value);
    if (!converted) return converted.error();
    values[static_cast<size_t>(spec - script.params.begin())] = std::move(*converted);
  }
  return values;
}

McpOutcome script_run(const AgentDoor& door, const Value& a) {
  if (door.ctx.jobs.script || door.ctx.jobs.world_export || door.ctx.jobs.bake) return app::mcp_busy();
  if (door.scripts_tab.scripts.empty()) reload_with_examples(door);

  std::optional<int64_t> node_id = args::int_arg(a, "node_id");
  if (node_id && *node_id < 0) {
    args::note(a, "node_id", std::to_string(*node_id) + " is below the minimum 0; ignored");
    node_id.reset();
  }
  if (node_id) {
    // An id past 32 bits names no node rather than the node its low bits would name.
    const bool script_node = *node_id <= int64_t{std::numeric_limits<uint32_t>::max()} &&
                             is_script_node(door, static_cast<uint32_t>(*node_id));
    if (!script_node) return error("Node " + std::to_string(*node_id) + " is not a Script node.");
    door.run_script_node(static_cast<uint32_t>(*node_id));
  } else {
    const std::optional<std::string> asked = args::string_arg(a, "script");
    if (!asked) return error("Missing field 'script' (a file name or name from script_list) or 'node_id'.");
    const std::string& wanted = *asked;
    std::vector<scripting::LoadedScript>& loaded = door.scripts_tab.scripts;
    const auto found = std::find_if(loaded.begin(), loaded.end(), [&](const scripting::LoadedScript& s) {
      return s.file_name == wanted || s.name == wanted;
    });
    if (found == loaded.end()) return error("Script '" + wanted + "' not found (see script_list).");
    if (found->error) return error("Script not loaded: " + *found->error);
    Result<std::vector<scripting::ParamValue>> values = merged_values(*found, a);
    if (!values) return error(values.error().to_string());
    const int64_t iterations = args::row_opt_int(a, "iterations").value_or(int64_t{found->iterations});
    // Kept as the script's current values, as the Scripts tab then shows them.
    found->values = std::move(*values);
    found->iterations = static_cast<uint32_t>(std::clamp<int64_t>(iterations, 1, kMaxIterations));
    const auto index = static_cast<size_t>(found - loaded.begin());
    door.scripts_tab.selected_script = index;
    door.run_selected_script_async(index);
  }
  if (!door.ctx.jobs.script) {
    // A run works on a copy of the map: an agent told the file is missing when memory was the
    // reason would look for a fault in the script instead of freeing memory.
    const core::TerrainProject* project = door.ctx.project.get();
    uint64_t cells = 0;
    if (project && !__builtin_mul_overflow(project->width, project->depth, &cells) &&
        !core::planes::dense_copy_fits_with(cells, door.ctx.ram_status())) {
      return error("Not enough free RAM to work on a copy of this map.");
    }
    return error("The script could not start: its file is missing or failed to compile.");
  }
  return app::McpDeferred{app::McpJob::ScriptRun};
}

}  // namespace

// ---- the handlers the catalogue names -------------------------------------------------------------------------------------

namespace tools {

app::McpOutcome script_list(const app::AgentDoor& door, const core::json::Value& args) { return mcp::script_list(door, args); }
app::McpOutcome script_run(const app::AgentDoor& door, const core::json::Value& args) { return mcp::script_run(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp
