// Script nodes (script.hpp). Sections: declarations · layer choices · run parameters.
#include "app/panels/nodes_panel/body/script.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/project/terrain_project.hpp"


namespace quarrend::app::nodes_panel {

namespace si = core::script_input;
namespace pk = scripting::param_kind;
namespace pv = scripting::param_value;
using core::LayerPick;

namespace {

uint64_t choice_index(int64_t wanted, size_t options) {
  if (options == 0) return 0;
  return std::min<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(wanted, 0)), options - 1);
}

}  // namespace

// ---- declarations -----------------------------------------------------------------------------------

core::ScriptInput script_input_from_spec(const scripting::ParamSpec& spec) {
  struct Make {
    core::ScriptInputKind operator()(const pk::Int& k) const { return si::Int{k.min, k.max, k.has_range, k.value}; }
    core::ScriptInputKind operator()(const pk::Float& k) const { return si::Float{k.min, k.max, k.has_range, k.value}; }
    core::ScriptInputKind operator()(const pk::Bool& k) const { return si::Bool{k.value}; }
    core::ScriptInputKind operator()(const pk::Text& k) const { return si::Text{k.value}; }
    core::ScriptInputKind operator()(const pk::Map2d&) const { return si::Map2d{}; }
    core::ScriptInputKind operator()(const pk::Color& k) const { return si::Color{{k.r, k.g, k.b}}; }
    core::ScriptInputKind operator()(const pk::Choice& k) const {
      return si::Choice{k.options, choice_index(k.index, k.options.size())};
    }
    core::ScriptInputKind operator()(const pk::Layer& k) const {
      switch (k.pick) {
        case LayerPick::Material: return si::Material{0};
        case LayerPick::Biome: return si::Layer{LayerPick::Biome, LayerPick::Biome, 0};
        case LayerPick::Any: return si::Layer{LayerPick::Any, LayerPick::Material, 0};
        default: return si::Layer{k.pick, k.pick, 1};  // the stacked categories count from 1
      }
    }
  };
  return core::ScriptInput{spec.id, spec.label, std::visit(Make{}, spec.kind)};
}

namespace {

// The old value of the same kind carried into the new input.
void keep_value(core::ScriptInputKind& fresh, const core::ScriptInputKind& old) {
  if (fresh.index() != old.index()) return;
  if (auto* i = std::get_if<si::Int>(&fresh)) {
    const int64_t v = std::get<si::Int>(old).value;
    i->value = i->min <= i->max ? std::clamp(v, i->min, i->max) : v;
  } else if (auto* f = std::get_if<si::Float>(&fresh)) {
    const double v = std::get<si::Float>(old).value;
    f->value = f->min <= f->max ? std::clamp(v, f->min, f->max) : v;  // false for NaN bounds too
  } else if (auto* c = std::get_if<si::Choice>(&fresh)) {
    const uint64_t v = std::get<si::Choice>(old).value;
    c->value = c->options.empty() ? 0 : std::min<uint64_t>(v, c->options.size() - 1);
  } else if (auto* l = std::get_if<si::Layer>(&fresh)) {
    const si::Layer& o = std::get<si::Layer>(old);
    if (o.pick == l->pick) {
      l->chosen = o.chosen;
      l->value = o.value;
    }
  } else if (!std::holds_alternative<si::Map2d>(fresh)) {
    fresh = old;  // Color, Material, Bool, Text: the value is the whole kind
  }
}

}  // namespace

std::vector<core::ScriptInput> sync_script_inputs(const std::vector<scripting::ParamSpec>& specs,
                                                  const std::vector<core::ScriptInput>& current) {
  std::vector<core::ScriptInput> out;
  out.reserve(specs.size());
  for (const scripting::ParamSpec& spec : specs) {
    core::ScriptInput in = script_input_from_spec(spec);
    const core::ScriptInputKind declared = in.kind;
    for (const core::ScriptInput& old : current) {
      if (old.id != in.id) continue;
      core::ScriptInputKind kept = declared;  // a later match overrides an earlier one
      keep_value(kept, old.kind);
      in.kind = std::move(kept);
    }
    out.push_back(std::move(in));
  }
  return out;
}

std::vector<ScriptChoice> script_choices(const std::vector<scripting::LoadedScript>& scripts) {
  std::vector<ScriptChoice> out;
  for (const scripting::LoadedScript& s : scripts) {
    if (!s.error) out.push_back({s.file_name, s.name});
  }
  return out;
}

const scripting::LoadedScript* find_script(const std::vector<scripting::LoadedScript>& scripts, std::string_view file,
                                           bool loaded_only) {
  for (const scripting::LoadedScript& s : scripts) {
    if (s.file_name == file && (!loaded_only || !s.error)) return &s;
  }
  return nullptr;
}

namespace {

// Wires into the node follow their input by id from the old port order to the new one.
void renumber_wires(core::NodeGraph& g, uint32_t id, const std::vector<std::string>& old_ids,
                    const std::vector<std::string>& new_ids) {
  std::vector<core::Connection> kept;
  kept.reserve(g.connections.size());
  for (core::Connection c : g.connections) {
    if (c.to == id) {
      if (c.to_port >= old_ids.size()) continue;
      const auto at = std::find(new_ids.begin(), new_ids.end(), old_ids[c.to_port]);
      if (at == new_ids.end() || at - new_ids.begin() > 255) continue;
      c.to_port = static_cast<uint8_t>(at - new_ids.begin());
    }
    kept.push_back(c);
  }
  g.connections = std::move(kept);
}

// Wires at the node whose source type its target no longer accepts empty their target port.
void drop_unfitting_wires(core::NodeGraph& g, uint32_t id) {
  std::vector<std::pair<uint32_t, uint8_t>> ports;
  for (const core::Connection& c : g.connections) {
    if (c.from != id && c.to != id) continue;
    const core::Node* target = g.node(c.to);
    if (!target || !core::port_accepts(target->kind, c.to_port, g.resolved_output_type(c.from, c.from_port))) {
      ports.emplace_back(c.to, c.to_port);
    }
  }
  for (const auto& [to, port] : ports) {
    std::erase_if(g.connections, [&](const core::Connection& c) { return c.to == to && c.to_port == port; });
    g.sync_variadic_ports();
  }
}

}  // namespace

bool sync_script_node(core::NodeGraph& graph, const std::vector<scripting::LoadedScript>& scripts, uint32_t id) {
  core::Node* n = graph.node(id);
  auto* node = n ? std::get_if<core::kinds::Script>(&n->kind.params) : nullptr;
  if (!node || node->file.empty()) return false;
  const scripting::LoadedScript* script = find_script(scripts, node->file, true);
  if (!script) return false;
  std::vector<core::ScriptInput> inputs = sync_script_inputs(script->params, node->inputs);
  std::vector<core::ScriptOutput> outputs;
  outputs.reserve(script->outputs.size());
  for (const scripting::OutputSpec& o : script->outputs) {
    outputs.push_back({o.id, o.label, scripting::to_script_output_kind(o.kind)});
  }
  if (node->name == script->name && node->inputs == inputs && node->outputs == outputs) return false;
  const std::vector<std::string> old_ids = core::script_port_ids(node->inputs);
  const std::vector<std::string> new_ids = core::script_port_ids(inputs);
  node->name = script->name;
  node->inputs = std::move(inputs);
  node->outputs = std::move(outputs);
  graph.prune_invalid_outputs();
  if (old_ids != new_ids) renumber_wires(graph, id, old_ids, new_ids);
  drop_unfitting_wires(graph, id);
  return true;
}

// ---- layer choices ------------------------------------------------------------------------------------

std::vector<ScriptLayerOption> script_layer_options(LayerPick pick, const ScriptLayerLists& lists) {
  static constexpr std::array<std::string_view, 8> kPrefixes = {
      "Mat: ", "Cover: ", "Biome: ", "Schem: ", "Resource: ", "Feature: ", "Combined: ", "Annotation: "};
  std::vector<ScriptLayerOption> out;
  auto add = [&](size_t category, bool prefixed) {
    for (const auto& [index, name] : lists[category]) {
      out.push_back({static_cast<LayerPick>(category), int64_t{index},
                     prefixed ? std::string(kPrefixes[category]) + name : name});
    }
  };
  if (pick == LayerPick::Any) {
    for (size_t c = 0; c < lists.size(); ++c) add(c, true);
  } else if (static_cast<size_t>(pick) < lists.size()) {
    add(static_cast<size_t>(pick), false);
  }
  return out;
}

// ---- run parameters ---------------------------------------------------------------------------------------------

namespace {

// The first sample of a single value, or 0 for an empty field.
double first_sample(const core::NodeValue& v) {
  const core::NodeValue::Scalar field = v.to_scalar();
  return field.empty() ? 0.0 : static_cast<double>(field.front());
}

// Rounded half away from zero, saturated to the 64-bit range; NaN gives 0.
int64_t to_int(double f) {
  if (std::isnan(f)) return 0;
  constexpr double kTop = 9223372036854775808.0;  // 2^63
  if (f >= kTop) return std::numeric_limits<int64_t>::max();
  if (f < -kTop) return std::numeric_limits<int64_t>::min();
  const double r = std::round(f);
  return r >= kTop ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(r);
}

std::optional<core::SharedNodeValue> wired_value(const core::NodeGraph& g, uint32_t id, size_t port,
                                                 const core::TerrainProject& project, size_t step) {
  for (const core::Connection& c : g.connections) {
    if (c.to == id && c.to_port == port) return g.eval_output_value(c.from, c.from_port, project, step);
  }
  return std::nullopt;
}

}  // namespace

ScriptNodeParams script_node_params(const core::NodeGraph& graph, uint32_t id, const core::kinds::Script& node,
                                    const core::TerrainProject& project, const MaterialResolver& resolve) {
  ScriptNodeParams out;
  const size_t single = static_cast<size_t>(std::max<uint64_t>(std::max(project.width, project.depth), 1));
  size_t port = 0;
  for (const core::ScriptInput& in : node.inputs) {
    std::optional<core::SharedNodeValue> wired;
    if (in.is_port()) {
      const size_t step = std::holds_alternative<si::Map2d>(in.kind) ? 1 : single;
      wired = wired_value(graph, id, port++, project, step);
      if (wired && !*wired) wired.reset();  // a source that gives nothing counts as unwired
    }
    const core::NodeValue* v = wired ? wired->get() : nullptr;
    scripting::ParamSpec spec{in.id, in.label, pk::Map2d{}};
    scripting::ParamValue value = pv::Map2d{};
    if (const auto* i = std::get_if<si::Int>(&in.kind)) {
      const int64_t x = v ? to_int(first_sample(*v)) : i->value;
      spec.kind = pk::Int{i->has_range, i->min, i->max, x};
      value = x;
    } else if (const auto* f = std::get_if<si::Float>(&in.kind)) {
      const double x = v ? first_sample(*v) : f->value;
      spec.kind = pk::Float{f->has_range, f->min, f->max, x};
      value = x;
    } else if (std::holds_alternative<si::Map2d>(in.kind)) {
      if (v) value = pv::Map2d{std::make_shared<const std::vector<float>>(v->to_scalar())};
    } else if (const auto* c = std::get_if<si::Color>(&in.kind)) {
      std::array<uint8_t, 3> rgb = c->value;
      if (v) rgb = v->type() == core::PortType::Color ? std::get<core::NodeValue::Color>(v->v) : std::array<uint8_t, 3>{128, 128, 128};
      spec.kind = pk::Color{rgb[0], rgb[1], rgb[2]};
      value = pv::Color{rgb[0], rgb[1], rgb[2]};
    } else if (const auto* m = std::get_if<si::Material>(&in.kind)) {
      uint8_t index = m->value;
      if (v) index = resolve ? resolve(v->as_material()).value_or(0) : 0;
      spec.kind = pk::Layer{LayerPick::Material};
      value = pv::Layer{LayerPick::Material, int64_t{index}};
    } else if (const auto* b = std::get_if<si::Bool>(&in.kind)) {
      spec.kind = pk::Bool{b->value};
      value = b->value;
    } else if (const auto* t = std::get_if<si::Text>(&in.kind)) {
      spec.kind = pk::Text{t->value};
      value = t->value;
    } else if (const auto* ch = std::get_if<si::Choice>(&in.kind)) {
      const auto index = static_cast<int64_t>(std::min<uint64_t>(ch->value, std::numeric_limits<int64_t>::max()));
      spec.kind = pk::Choice{index, ch->options};
      value = pv::Choice{index};
    } else if (const auto* l = std::get_if<si::Layer>(&in.kind)) {
      spec.kind = pk::Layer{l->pick};
      value = pv::Layer{l->chosen, l->value};
    }
    out.params.push_back(std::move(spec));
    out.values.push_back(std::move(value));
  }
  return out;
}

}  // namespace quarrend::app::nodes_panel
