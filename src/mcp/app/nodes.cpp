// The node-graph tools of the agent interface: editing the working graph (add, update, connect,
// disconnect, delete, enable, clear, arrange), reading it (the compact and detailed lists, the
// catalogue of kinds, the preview of one port), frames, the node-group library and the bake. The
// dispatcher brackets every one of them with node-editor undo captures, so each call that changes
// the graph is one step of the editor's own history. UI thread only.
//
// Sections: argument readers · port descriptions · editing · nodes_list · nodes_catalog ·
// nodes_preview · nodes_frame · nodes_library · nodes_bake · the rows.
#include "mcp/app/handlers.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_args.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <unordered_map>

#include "app/agent/door/door.hpp"
#include "app/panels/nodes_panel/running/bake.hpp"
#include "app/panels/nodes_panel/body/body.hpp"
#include "app/panels/nodes_panel/editing/catalogue.hpp"
#include "app/panels/nodes_panel/frames/group_save.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/panels/nodes_panel/panel.hpp"
#include "app/panels/nodes_panel/body/script.hpp"
#include "app/panels/scripts_panel/state.hpp"
#include "core/codec/json_writer.hpp"
#include "core/codec/record_json.hpp"
#include "core/image/resize_triangle.hpp"
#include "core/node_eval/apply.hpp"
#include "core/node_eval/node_value.hpp"
#include "core/nodes/kinds/option_enums.hpp"
#include "io/image/png.hpp"
#include "io/project_file/node_library.hpp"

namespace quarrend::mcp {
namespace {

using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::json::Array;
using core::json::Object;
using core::json::Value;
using K = core::NodeKindIndex;

McpReply error(std::string text) { return McpReply(std::move(text)); }

// ---- argument readers -----------------------------------------------------------------------------

const Value* arg(const Value& args, std::string_view key) { return args::lookup(args, key); }

// A JSON integer that is zero or more and fits the signed 64-bit range.
std::optional<int64_t> whole(const Value* v) {
  if (!v || !v->is_integer()) return std::nullopt;
  std::optional<int64_t> n = v->as_i64();
  if (!n || *n < 0) return std::nullopt;
  return n;
}

std::optional<int64_t> id_arg(const Value& args, std::string_view key) {
  const Value* v = args::lookup(args, key, args::ArgType::Integer);
  const std::optional<int64_t> n = whole(v);
  if (v && !n) args::note(args, key, std::to_string(*v->as_i64()) + " is no id (ids start at 0); treated as missing");
  return n;
}

// A port: an integer clamped to 0..255 (the row's range), else 0.
uint8_t port_arg(const Value& args, std::string_view key) { return static_cast<uint8_t>(args::row_int(args, key)); }

// Any JSON number as a 32-bit float, else 0.
float position_arg(const Value& args, std::string_view key) {
  const Value* v = args::lookup(args, key, args::ArgType::Number);
  return v && v->is_number() ? v->as_f32() : 0.0f;
}

using args::bool_arg;

// Node ids are 32-bit: a larger number names no node.
std::optional<uint32_t> as_id(int64_t n) {
  if (n < 0 || n > int64_t{std::numeric_limits<uint32_t>::max()}) return std::nullopt;
  return static_cast<uint32_t>(n);
}

core::Node* find_node(core::NodeGraph& g, int64_t id) {
  const std::optional<uint32_t> want = as_id(id);
  return want ? g.node(*want) : nullptr;
}

core::Frame* find_frame(core::NodeGraph& g, int64_t id) {
  const std::optional<uint32_t> want = as_id(id);
  return want ? g.frame(*want) : nullptr;
}

std::string not_found(int64_t id) { return "Node " + std::to_string(id) + " not found."; }
std::string unknown_node(int64_t id) { return "Node " + std::to_string(id) + " not found (see nodes_list)."; }
std::string frame_not_found(int64_t id) { return "Frame " + std::to_string(id) + " not found."; }

// Node names, categories and port labels in English: what the agent reads is the same whatever
// language the window shows.
std::string display_name(const core::NodeKind& kind) {
  return std::string(agent_texts().get(kind.loc_key()).str());
}


// The whole graph changed what it computes: the frame loop refreshes the inputs and the preview.
void graph_changed(const AgentDoor& door) {
  door.ctx.node_inputs_changed = true;
  door.ctx.dirty = true;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// ---- port descriptions -------------------------------------------------------------------------------

constexpr std::array<std::string_view, 5> kPortTypeNames = {"mask", "scalar", "color", "material", "image"};

// A label with a dot is a text key; a letter stands as it is.
Value label_value(std::optional<std::string_view> label) {
  if (!label) return Value(nullptr);
  if (label->find('.') == std::string_view::npos) return Value(*label);
  return Value(std::string(agent_texts().get(*label).str()));
}

std::optional<std::string_view> output_label(const core::NodeKind& kind, uint32_t port) {
  static constexpr std::array<std::string_view, 26> kLetters = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                                                "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                                                "S", "T", "U", "V", "W", "X", "Y", "Z"};
  switch (kind.kind()) {
    case K::LayerInput: return port == 1 ? "nodes.port_alpha" : "nodes.type_mask";
    case K::NoiseZone: return "nodes.port_band";
    case K::Erosion: return port == 1 ? "nodes.port_delta" : "nodes.port_height";
    case K::ImageInput: return port == 1 ? "nodes.port_image" : "nodes.port_luminance";
    case K::Posterize: return port % 2 == 0 ? "nodes.port_zone" : "nodes.port_group_color";
    case K::Portal:
    case K::Reroute:
      if (port < kLetters.size()) return kLetters[port];
      return std::nullopt;
    case K::SplitRGB:
      if (port == 0) return "nodes.port_red";
      if (port == 1) return "nodes.port_green";
      if (port == 2) return "nodes.port_blue";
      return std::nullopt;
    default: return std::nullopt;
  }
}

Value port_value(uint32_t port, core::PortType type, Value label) {
  Object o;
  o.insert("port", Value(port));
  o.insert("type", Value(kPortTypeNames[static_cast<size_t>(type)]));
  o.insert("label", std::move(label));
  return Value(std::move(o));
}

// The inputs and the outputs of a kind, one description per port.
std::pair<Array, Array> node_ports(const core::NodeKind& kind) {
  Array inputs, outputs;
  for (uint32_t p = 0; p < kind.input_count() && p < 256; ++p) {
    const auto port = static_cast<uint8_t>(p);
    inputs.push_back(port_value(p, kind.input_type(port), label_value(kind.input_label(port))));
  }
  for (uint32_t p = 0; p < kind.output_count() && p < 256; ++p) {
    const auto port = static_cast<uint8_t>(p);
    outputs.push_back(port_value(p, kind.output_type(port), label_value(output_label(kind, p))));
  }
  return {std::move(inputs), std::move(outputs)};
}

void insert_ports(Object& o, const core::NodeKind& kind) {
  auto [inputs, outputs] = node_ports(kind);
  o.insert("inputs", Value(std::move(inputs)));
  o.insert("outputs", Value(std::move(outputs)));
}

// ---- editing -------------------------------------------------------------------------------------------

// The kind read from a copy of the argument; the reader's message on failure.
Result<core::NodeKind> kind_arg(const Value& v) { return core::node_kind_from_value(Value(v)); }

// One element of "inputs": none for null, else the source and its output port, or a failure.
struct InputWire {
  bool valid = false;
  std::optional<std::pair<int64_t, int64_t>> source;
};
InputWire input_element(const Value& e) {
  if (e.is_null()) return {true, std::nullopt};
  if (std::optional<int64_t> id = whole(&e)) return {true, std::pair{*id, int64_t{0}}};
  if (!e.is_array() || e.as_array().size() < 2) return {};
  std::optional<int64_t> id = whole(&e.as_array()[0]);
  std::optional<int64_t> port = whole(&e.as_array()[1]);
  if (!id || !port) return {};
  return {true, std::pair{*id, *port}};
}

McpOutcome nodes_add(const AgentDoor& door, const Value& args) {
  const Value* kind_value = arg(args, "kind");
  if (!kind_value) return error("Missing field 'kind' (see nodes_catalog).");
  Result<core::NodeKind> kind = kind_arg(*kind_value);
  if (!kind) return error("Invalid 'kind': " + kind.error().to_string() + " (see nodes_catalog)");
  if (kind->kind() == K::ExportHeightmap) return error("This node only acts through its export button.");
  const float x = position_arg(args, "x");
  const float y = position_arg(args, "y");
  const std::string name = display_name(*kind);
  // A Script node takes its ports from its script: the folder is loaded if nothing is yet.
  if (kind->kind() == K::Script && door.scripts_tab.scripts.empty()) door.reload_scripts();

  core::NodeGraph& g = door.ctx.node_graph;
  core::NodeGraph backup = g.clone();
  core::Node node;
  node.kind = std::move(*kind);
  // Never an id handed out twice: at the counter's end the graph takes no more nodes.
  const std::optional<uint32_t> added = g.add_node_copy(node, {x, y});
  if (!added) return error("Cannot add the node: the graph has no node id left.");
  const uint32_t id = *added;
  app::nodes_panel::sync_script_node(g, door.scripts_tab.scripts, id);
  g.sync_variadic_ports();

  size_t connected = 0;
  if (const Value* inputs = arg(args, "inputs"); inputs && inputs->is_array()) {
    const Array& list = inputs->as_array();
    for (size_t k = 0; k < list.size(); ++k) {
      const InputWire wire = input_element(list[k]);
      bool ok = wire.valid;
      if (ok && wire.source) {
        const std::optional<uint32_t> from = as_id(wire.source->first);
        ok = from && k < 256 && wire.source->second <= 255 &&
             g.connect(*from, static_cast<uint8_t>(wire.source->second), id, static_cast<uint8_t>(k));
        if (ok) {
          g.sync_variadic_ports();
          ++connected;
        }
      }
      if (!ok) {
        g = std::move(backup);
        return error("Input " + std::to_string(k) + " rejected (" + core::json::to_text(list[k]) +
                     "): incompatible port types, port out of range, unknown node or cycle. The node was not added.");
      }
    }
  }
  if (!arg(args, "x") && !arg(args, "y")) {
    door.auto_place_node(id);
    door.ctx.mcp_auto_placed.insert(id);
  }
  graph_changed(door);
  if (connected == 0) return app::mcp_ok("Node '" + name + "' added, id " + std::to_string(id) + ".");
  return app::mcp_ok("Node '" + name + "' added, id " + std::to_string(id) + ", " + std::to_string(connected) +
                     " input(s) connected.");
}

McpOutcome nodes_update(const AgentDoor& door, const Value& args) {
  const std::optional<int64_t> id = id_arg(args, "id");
  if (!id) return error("Missing field 'id'.");
  const Value* kind_value = arg(args, "kind");
  if (!kind_value) return error("Missing field 'kind'.");
  Result<core::NodeKind> kind = kind_arg(*kind_value);
  if (!kind) return error("Invalid 'kind': " + kind.error().to_string());
  const std::string name = display_name(*kind);
  core::NodeGraph& g = door.ctx.node_graph;
  core::Node* node = find_node(g, *id);
  if (!node) return error(not_found(*id));
  node->kind = std::move(*kind);
  app::nodes_panel::sync_script_node(g, door.scripts_tab.scripts, static_cast<uint32_t>(*id));
  g.sync_variadic_ports();
  // Wires whose ports still exist stay, even when their types no longer match.
  g.prune_invalid_inputs();
  g.prune_invalid_outputs();
  graph_changed(door);
  return app::mcp_ok("Node " + std::to_string(*id) + " redefined as '" + name + "'.");
}

McpOutcome nodes_connect(const AgentDoor& door, const Value& args) {
  const std::optional<int64_t> from = id_arg(args, "from");
  const std::optional<int64_t> to = id_arg(args, "to");
  if (!from || !to) return error("Fields 'from' and 'to' are required.");
  const uint8_t from_port = port_arg(args, "from_port");
  const uint8_t to_port = port_arg(args, "to_port");
  core::NodeGraph& g = door.ctx.node_graph;
  // An unknown node is named as such, not lumped with the refusals of a wire between two nodes.
  if (!find_node(g, *from)) return error(unknown_node(*from));
  if (!find_node(g, *to)) return error(unknown_node(*to));
  const std::optional<uint32_t> source = as_id(*from);
  const std::optional<uint32_t> target = as_id(*to);
  if (!source || !target || !g.connect(*source, from_port, *target, to_port)) {
    return error("Connection rejected: incompatible port types, port out of range, or cycle in the graph.");
  }
  g.sync_variadic_ports();
  // A node the tools placed follows the inputs it receives.
  if (door.ctx.mcp_auto_placed.contains(*target)) door.auto_place_node(*target);
  graph_changed(door);
  return app::mcp_ok("Connection " + std::to_string(*from) + ":" + std::to_string(from_port) + " \xE2\x86\x92 " +
                     std::to_string(*to) + ":" + std::to_string(to_port) + " made.");
}

McpOutcome nodes_disconnect(const AgentDoor& door, const Value& args) {
  const std::optional<int64_t> to = id_arg(args, "to");
  if (!to) return error("Missing field 'to'.");
  const auto port = static_cast<uint8_t>(args::row_int(args, "to_port"));
  core::NodeGraph& g = door.ctx.node_graph;
  // No node, no wire to take away: that is a failure, not an input disconnected.
  if (!find_node(g, *to)) return error(unknown_node(*to));
  const auto target = static_cast<uint32_t>(*to);
  const size_t before = g.connections.size();
  g.disconnect_input(target, port);
  const bool wired = g.connections.size() != before;
  g.sync_variadic_ports();
  graph_changed(door);
  const std::string input = "Input " + std::to_string(*to) + ":" + std::to_string(port);
  return app::mcp_ok(wired ? input + " disconnected." : input + " had no wire: nothing disconnected.");
}

McpOutcome nodes_delete(const AgentDoor& door, const Value& args) {
  const std::optional<int64_t> id = id_arg(args, "id");
  if (!id) return error("Missing field 'id'.");
  core::Node* node = find_node(door.ctx.node_graph, *id);
  if (!node) return error(not_found(*id));
  door.ctx.node_graph.remove_node(node->id);
  graph_changed(door);
  return app::mcp_ok("Node " + std::to_string(*id) + " deleted.");
}

McpOutcome nodes_enable(const AgentDoor& door, const Value& args) {
  const std::optional<int64_t> id = id_arg(args, "id");
  if (!id) return error("Missing field 'id'.");
  const bool disabled = args::row_flag(args, "disabled");
  core::Node* node = find_node(door.ctx.node_graph, *id);
  if (!node) return error(not_found(*id));
  node->disabled = disabled;
  graph_changed(door);
  return app::mcp_ok("Node " + std::to_string(*id) + (disabled ? " disabled." : " enabled."));
}

McpOutcome nodes_clear(const AgentDoor& door, const Value&) {
  const size_t count = door.ctx.node_graph.nodes.size();
  // As the editor's Clear: the id counters stay, so what is still keyed by an old node id (baked
  // sinks, preview and texture caches) never meets a new node under it.
  door.clear_node_graph();
  door.ctx.preview_project.reset();
  graph_changed(door);
  return app::mcp_ok("Graph cleared: " + std::to_string(count) + " nodes deleted.");
}

McpOutcome nodes_arrange(const AgentDoor& door, const Value&) {
  if (door.ctx.node_graph.nodes.empty()) return error("The graph is empty.");
  // Positions do not change what the graph computes: no refresh.
  door.auto_arrange_nodes();
  door.ctx.dirty = true;
  return app::mcp_ok("Graph arranged: " + std::to_string(door.ctx.node_graph.nodes.size()) +
                     " nodes laid out left to right along their links, frames one by one.");
}

// ---- nodes_list ---------------------------------------------------------------------------------------

Value frames_json(const core::NodeGraph& g) {
  Array frames;
  for (const core::Frame& f : g.frames) {
    Object o;
    o.insert("id", Value(f.id));
    o.insert("title", Value(f.title));
    Array members;
    for (uint32_t m : f.members) members.push_back(Value(m));
    o.insert("members", Value(std::move(members)));
    o.insert("parent", f.parent ? Value(*f.parent) : Value(nullptr));
    o.insert("disabled", Value(f.disabled));
    o.insert("collapsed", Value(f.collapsed));
    frames.push_back(Value(std::move(o)));
  }
  return Value(std::move(frames));
}

constexpr std::string_view kCompactFormat =
    "Compact: 'id Type [frame=F] [disabled] in port\xE2\x86\x90source[.output]'. Pass ids for the parameters, ports "
    "and position of given nodes, or detail: true for every node.";

// The frame holding each node and the wires into each node in wire order, gathered in one pass
// each so that listing a large graph stays linear.
struct NodeIndex {
  std::unordered_map<uint32_t, uint32_t> frame;
  std::unordered_map<uint32_t, std::vector<const core::Connection*>> inputs;
  explicit NodeIndex(const core::NodeGraph& g) {
    for (const core::Frame& f : g.frames) {
      for (uint32_t m : f.members) frame.emplace(m, f.id);  // the first frame that lists it, as frame_of
    }
    for (const core::Connection& c : g.connections) inputs[c.to].push_back(&c);
  }
};

std::string compact_node_line(const NodeIndex& index, const core::Node& n) {
  std::string line = std::to_string(n.id);
  line += ' ';
  line += n.kind.name();
  if (auto frame = index.frame.find(n.id); frame != index.frame.end()) line += " frame=" + std::to_string(frame->second);
  if (n.disabled) line += " disabled";
  if (auto wires = index.inputs.find(n.id); wires != index.inputs.end()) {
    bool first = true;
    for (const core::Connection* c : wires->second) {
      line += first ? " in " : ", ";
      first = false;
      line += std::to_string(c->to_port) + "\xE2\x86\x90" + std::to_string(c->from);
      if (c->from_port != 0) line += "." + std::to_string(c->from_port);
    }
  }
  return line;
}

McpOutcome nodes_list(const AgentDoor& door, const Value& args) {
  const core::NodeGraph& g = door.ctx.node_graph;
  const Value* ids_value = arg(args, "ids");
  std::optional<std::set<int64_t>> ids;
  if (ids_value && ids_value->is_array()) {
    ids.emplace();
    for (const Value& e : ids_value->as_array()) {
      if (std::optional<int64_t> id = whole(&e)) ids->insert(*id);
    }
  }
  std::optional<uint32_t> frame_filter;
  std::optional<std::set<uint32_t>> in_frame;
  if (std::optional<int64_t> fid = id_arg(args, "frame_id")) {
    if (!find_frame(door.ctx.node_graph, *fid)) return error(frame_not_found(*fid));
    frame_filter = static_cast<uint32_t>(*fid);
    const std::vector<uint32_t> members = g.frame_subtree_nodes(*frame_filter);
    in_frame.emplace(members.begin(), members.end());
  }
  const auto passes = [&](uint32_t id) {
    return (!ids || ids->contains(int64_t{id})) && (!in_frame || in_frame->contains(id));
  };
  const bool detailed = ids.has_value() || args::row_flag(args, "detail");

  Object out;
  if (detailed) {
    Array nodes;
    for (const core::Node& n : g.nodes) {
      if (!passes(n.id)) continue;
      Object o;
      o.insert("id", Value(n.id));
      o.insert("name", Value(display_name(n.kind)));
      o.insert("kind", core::node_kind_to_value(n.kind));
      o.insert("pos", core::rec::to_json_value(n.pos));
      o.insert("disabled", Value(n.disabled));
      o.insert("is_sink", Value(n.kind.is_sink()));
      insert_ports(o, n.kind);
      nodes.push_back(Value(std::move(o)));
    }
    Array wires;
    for (const core::Connection& c : g.connections) {
      if (!passes(c.from) && !passes(c.to)) continue;
      Object o;
      o.insert("from", Value(c.from));
      o.insert("from_port", Value(unsigned{c.from_port}));
      o.insert("to", Value(c.to));
      o.insert("to_port", Value(unsigned{c.to_port}));
      wires.push_back(Value(std::move(o)));
    }
    out.insert("nodes", Value(std::move(nodes)));
    out.insert("connections", Value(std::move(wires)));
    out.insert("frames", frames_json(g));
    return app::mcp_json_out(Value(std::move(out)));
  }
  Array lines;
  const NodeIndex index(g);
  for (const core::Node& n : g.nodes) {
    if (passes(n.id)) lines.push_back(Value(compact_node_line(index, n)));
  }
  Array frame_lines;
  for (const core::Frame& f : g.frames) {
    if (frame_filter) {
      const std::vector<uint32_t> up = g.frame_ancestors(f.id);
      if (f.id != *frame_filter && std::find(up.begin(), up.end(), *frame_filter) == up.end()) continue;
    }
    std::string line = std::to_string(f.id) + " \"" + f.title + "\"";
    if (f.parent) line += " parent=" + std::to_string(*f.parent);
    if (f.disabled) line += " disabled";
    frame_lines.push_back(Value(std::move(line)));
  }
  out.insert("format", Value(kCompactFormat));
  out.insert("nodes", Value(std::move(lines)));
  out.insert("frames", Value(std::move(frame_lines)));
  return app::mcp_json_out(Value(std::move(out)));
}

// ---- nodes_catalog ------------------------------------------------------------------------------------

std::optional<std::string_view> kind_note(K kind) {
  switch (kind) {
    case K::Altitude: return "Input left free: the terrain height. Keeps min <= value <= max.";
    case K::Slope: return "Input left free: the real terrain slope, in degrees.";
    case K::Water:
      return "scope Any: every water cell; Sea: ground below the sea level; Local: water above the sea level (lakes, "
             "rivers). exclude inverts the mask.";
    case K::Point: return "Feed Distance to get a disc or a radial gradient.";
    case K::NearLayer:
      return "Source left free: the cells of 'target', or every water cell when 'water' is true ('target' is then "
             "ignored). exclude_target drops the source cells themselves; beyond keeps the cells farther than 'dist'.";
    case K::NoiseZone:
      return "Same noise as NoiseField, cut into bands by thresholds, one mask output per band. For natural outlines, "
             "prefer NoiseField \xE2\x86\x92 Warp \xE2\x86\x92 Binarize.";
    case K::MaskDistance: return "Distance in blocks to the nearest cell of the mask.";
    case K::NoiseField:
      return "Output in 0..1. Ridged folds each simplex octave into crests (mountain ridges); its jitter is the crest "
             "sharpness, 0 = V-shaped, 1 = thin crests and wide valleys.";
    case K::ApplyWater:
      return "Height is a water depth above the ground, not a level: for a flat surface at level L, feed L minus "
             "Terrain height. 0 dries the cell.";
    case K::Remap: return "Output clamped between out_min and out_max; out_min > out_max inverts the ramp.";
    case K::Binarize: return "Keeps the cells where value >= threshold.";
    default: return std::nullopt;
  }
}

Value node_value_types() {
  Object o;
  for (const core::OptionValueList& list : core::option_value_lists()) {
    o.insert(std::string(list.key), core::option_values_json(list.names));
  }
  Object layer_ref;
  layer_ref.insert("shape", Value("{ \"<category>\": id }, e.g. { \"Material\": 2 } or { \"Cover\": 1 }"));
  layer_ref.insert("categories", core::option_values_json(core::kLayerCatNames));
  layer_ref.insert("ids", Value("Material and Biome start at 0, the other categories at 1."));
  o.insert("LayerRef (target of NearLayer, LayerInput)", Value(std::move(layer_ref)));
  Array remove;
  remove.push_back(Value("\"All\""));
  remove.push_back(Value("{ \"Category\": \"<category>\" }"));
  remove.push_back(Value("{ \"Layer\": LayerRef }"));
  o.insert("RemoveTarget (target of Remove)", Value(std::move(remove)));
  o.insert("ids of Zone and Apply\xE2\x80\xA6 nodes", Value("Material and Biome start at 0, the others at 1."));
  return Value(std::move(o));
}

constexpr std::string_view kSinkOrder =
    "Remove sinks apply first, then the other sinks in creation order (ascending id): on a same cell, a later "
    "material, biome or water sink overwrites an earlier one, while covers, schematics, resources and features "
    "stack. Height applies last. A disabled node, or one inside a disabled frame, is skipped by nodes_bake and by "
    "the export. The export replays the active sinks over what the paint tools laid: paint after baking, or keep "
    "the painted cells out of the sink masks (a Zone node on that layer).";
constexpr std::string_view kIntensity =
    "Intensity port of the Apply cover, schematic, resource, feature and combined sinks: 0..1, left free = 1. A "
    "cover lays a block where a per-cell draw is below placement \xC3\x97 intensity. A schematic layer visits its "
    "painted cells in random order: where the schematic fits without overlapping one already drawn (a free slot), "
    "it is kept with probability density \xC3\x97 intensity, and a rejected draw still reserves its slot. The count "
    "per painted cell is therefore far below density: check placed and free_slots with stats.";

McpOutcome nodes_catalog(const AgentDoor&, const Value&) {
  const auto groups = app::nodes_panel::node_groups();
  const auto categories = app::nodes_panel::node_categories();
  Array nodes;
  for (size_t c = 0; c < groups.size(); ++c) {
    const std::string category(agent_texts().get(categories[c].title_key).str());
    for (const app::nodes_panel::CatalogueEntry& entry : groups[c]) {
      if (entry.kind.kind() == K::ExportHeightmap) continue;
      Object o;
      o.insert("name", Value(std::string(agent_texts().get(entry.name_key).str())));
      o.insert("category", Value(category));
      o.insert("kind", core::node_kind_to_value(entry.kind));
      o.insert("is_sink", Value(entry.kind.is_sink()));
      insert_ports(o, entry.kind);
      if (std::optional<std::string_view> note = kind_note(entry.kind.kind())) o.insert("note", Value(*note));
      nodes.push_back(Value(std::move(o)));
    }
  }
  Object port_types;
  port_types.insert("mask", Value("boolean per cell"));
  port_types.insert("scalar", Value("float per cell (height, noise)"));
  port_types.insert("color", Value("single sRGB color"));
  port_types.insert("material", Value("single palette entry"));
  port_types.insert("image", Value("image pixels"));
  Object out;
  out.insert("usage", Value("Pass the 'kind' field as-is to nodes_add, adjusting its parameters. A useful graph links "
                            "a source to a sink, then nodes_bake applies it to the terrain."));
  out.insert("port_types", Value(std::move(port_types)));
  out.insert("conversions", Value("A mask feeds a scalar input (0/1); the reverse needs a Binarize node."));
  out.insert("sink_order", Value(kSinkOrder));
  out.insert("not_listed", Value("ExportHeightmap: it only writes a PNG through its button in the door, so nodes_add "
                                 "refuses it; use export_heightmap instead."));
  out.insert("intensity", Value(kIntensity));
  out.insert("value_types", node_value_types());
  out.insert("count", Value(static_cast<uint64_t>(nodes.size())));
  out.insert("nodes", Value(std::move(nodes)));
  return app::mcp_json_out(Value(std::move(out)));
}

// ---- nodes_preview ------------------------------------------------------------------------------------


// The value at the share p of the sorted values (by the floats' total order).
std::string percentiles(const std::vector<float>& field, size_t n) {
  // Keys that sort as the floats' total order does: negative values flipped whole, positive ones
  // above them.
  std::vector<uint32_t> keys(n);
  for (size_t i = 0; i < n; ++i) {
    const auto bits = std::bit_cast<uint32_t>(field[i]);
    keys[i] = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  }
  std::sort(keys.begin(), keys.end());
  const auto at = [&](double p) {
    const uint32_t key = keys[static_cast<size_t>(std::floor(p * static_cast<double>(n - 1)))];
    return std::bit_cast<float>((key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key);
  };
  return "percentiles 5/25/50/75/95: " + fixed(at(0.05), 2) + " / " + fixed(at(0.25), 2) + " / " +
         fixed(at(0.5), 2) + " / " + fixed(at(0.75), 2) + " / " + fixed(at(0.95), 2);
}

// What the worker evaluates for a preview, read from the call's arguments on the interface thread.
struct PortPreview {
  int64_t id = 0;          // the node as the call named it
  uint32_t node_id = 0;
  uint8_t port = 0;
  uint32_t outputs = 0;    // the node's output ports
  bool input = false;      // the value wired into input `port`, else output `port`'s
  int64_t size = 0;        // the picture's longest side
};

// The port's value over the whole map, its statistics and greyscale picture. Reads the graph copy
// and the project only; runs on the reading job's worker.
McpReply port_preview(const core::NodeGraph& graph, const core::TerrainProject& project, const PortPreview& ask) {
  const std::string at = std::to_string(ask.id) + ":" + std::to_string(ask.port);
  std::optional<core::SharedNodeValue> value;
  std::string label;
  if (ask.input) {
    label = "Input";
    auto wire = std::find_if(graph.connections.begin(), graph.connections.end(),
                             [&](const core::Connection& c) { return c.to == ask.node_id && c.to_port == ask.port; });
    if (wire != graph.connections.end()) value = graph.eval_output_value(wire->from, wire->from_port, project, 1);
    if (!value || !*value) return error("Input " + at + " is not connected.");
  } else {
    label = "Output";
    value = graph.eval_output_value(ask.node_id, ask.port, project, 1);
    if (!value || !*value) {
      return error("Node " + std::to_string(ask.id) + " has " + std::to_string(ask.outputs) + " output(s): port " +
                   std::to_string(ask.port) + " does not exist.");
    }
  }
  const core::NodeValue& v = **value;
  const bool mask = v.type() == core::PortType::Mask;
  if (!mask && v.type() != core::PortType::Scalar) return error("Only mask and scalar ports have a preview.");
  const std::vector<float> field = v.to_scalar();
  const uint64_t w = project.width, d = project.depth;
  const uint64_t n = w * d;
  if (field.size() < n) return error("Incomplete field for this preview.");

  std::string stats;
  if (mask) {
    const size_t set = static_cast<size_t>(std::count_if(field.begin(), field.begin() + static_cast<ptrdiff_t>(n),
                                                         [](float f) { return f > 0.5f; }));
    stats = "covers " + fixed(static_cast<double>(set) * 100.0 / static_cast<double>(std::max<uint64_t>(n, 1)), 1) +
            "% of the map";
  } else if (n > 0) {
    stats = percentiles(field, n);
  }
  float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
  for (float f : field) {
    if (std::isnan(f)) continue;
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  const double span = lo < hi ? static_cast<double>(hi) - static_cast<double>(lo) : 1.0;
  core::image::Rgb8Image grey;
  grey.width = static_cast<uint32_t>(w);
  grey.height = static_cast<uint32_t>(d);
  grey.pixels.resize(n * 3);
  for (uint64_t i = 0; i < n; ++i) {
    const double t = (static_cast<double>(field[i]) - static_cast<double>(lo)) / span * 255.0;
    const auto g = static_cast<uint8_t>(std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 255.0));
    grey.pixels[3 * i] = grey.pixels[3 * i + 1] = grey.pixels[3 * i + 2] = g;
  }
  const double scale =
      std::min(1.0, static_cast<double>(ask.size) / static_cast<double>(std::max<uint64_t>(std::max(w, d), 1)));
  const auto tw = static_cast<uint32_t>(std::max(1.0, std::floor(static_cast<double>(w) * scale)));
  const auto th = static_cast<uint32_t>(std::max(1.0, std::floor(static_cast<double>(d) * scale)));
  if (tw != grey.width || th != grey.height) grey = core::image::resize_box(grey, tw, th);
  Result<Bytes> png = io::image::encode_png_rgb8(grey.width, grey.height, grey.pixels);
  if (!png) return error("Cannot encode PNG: " + png.error().to_string());

  std::string text = label + " " + at + " \xE2\x80\x94 values " + fixed(lo, 3) + ".." + fixed(hi, 3) + ", " + stats +
                     "; rendered at " + std::to_string(grey.width) + " \xC3\x97 " + std::to_string(grey.height) +
                     " px (black = min).";
  std::vector<Value> items;
  items.push_back(app::text_content(std::move(text)));
  items.push_back(app::image_content(std::vector<uint8_t>(png->begin(), png->end())));
  return McpReply(std::move(items));
}

// Evaluating a port over the whole map took seconds on a big map (a slope mask of a 16384² map,
// four): the evaluation and the picture run as the agent's reading job on a copy of the graph,
// and the call is answered when it ends while the window goes on. The job's share of the project
// keeps the map as the call saw it, as for the statistics.
McpOutcome nodes_preview(const AgentDoor& door, const Value& args) {
  const std::optional<int64_t> id = id_arg(args, "id");
  if (!id) return error("Missing field 'id'.");
  const uint8_t port = port_arg(args, "port");
  const int64_t size = args::row_int(args, "size");
  const core::Node* node = find_node(door.ctx.node_graph, *id);
  if (!node) return error(not_found(*id));
  const uint32_t outputs = node->kind.output_count();
  std::string side = outputs > 0 ? "output" : "input";
  if (std::optional<std::string> asked = args::string_arg(args, "side")) side = *asked;
  if (side != "output" && side != "input") return error("Unknown side: " + side + " (output or input).");
  const PortPreview ask{*id, node->id, port, outputs, side == "input", size};

  // A map half written by a whole-map write is no map to evaluate: the call waits for its end.
  if (door.agent_calls.reading || door.ctx.jobs.map_write) return app::mcp_busy();
  door.ctx.sync_node_graph_inputs();
  auto graph = std::make_shared<const core::NodeGraph>(door.ctx.node_graph.clone());
  auto project = std::shared_ptr<const core::TerrainProject>(door.ctx.project);
  // The evaluation runs at full resolution: one that would not fit in memory is refused as the
  // bake refuses it, before anything is computed.
  const std::optional<core::planes::MemFigures> figures = door.ctx.ram_status();
  if (Status fits = core::check_bake_memory(*graph, *project, figures); !fits) return error(fits.error().to_string());
  door.agent_calls.reading = app::Job<McpReply>::start(
      [graph = std::move(graph), project = std::move(project), ask](io::Progress&) -> Result<McpReply> {
        return port_preview(*graph, *project, ask);
      });
  door.agent_calls.reading_kind = app::McpJob::NodesPreview;
  return app::McpDeferred{app::McpJob::NodesPreview, {}};
}

// ---- nodes_frame ----------------------------------------------------------------------------------------

std::optional<int64_t> frame_id_arg(const Value& args) {
  std::optional<int64_t> id = id_arg(args, "frame_id");
  if (id && !as_id(*id)) return std::nullopt;
  return id;
}

// The listed node ids, every one an existing node; else the first that is not.
std::variant<std::vector<uint32_t>, int64_t> node_list_arg(const AgentDoor& door, const Value& args) {
  std::vector<uint32_t> ids;
  const Value* list = arg(args, "nodes");
  if (!list || !list->is_array()) return ids;
  for (const Value& e : list->as_array()) {
    const std::optional<int64_t> id = whole(&e);
    if (!id) continue;
    const core::Node* node = find_node(door.ctx.node_graph, *id);
    if (!node) return *id;
    ids.push_back(node->id);
  }
  return ids;
}

McpOutcome nodes_frame(const AgentDoor& door, const Value& args) {
  const std::string action = args::row_text(args, "action");
  core::NodeGraph& g = door.ctx.node_graph;
  if (action == "list") {
    Object out;
    out.insert("frames", frames_json(g));
    return app::mcp_json_out(Value(std::move(out)));
  }
  if (action == "create") {
    auto listed = node_list_arg(door, args);
    if (const int64_t* missing = std::get_if<int64_t>(&listed)) return error(not_found(*missing));
    std::vector<uint32_t>& members = std::get<std::vector<uint32_t>>(listed);
    std::optional<uint32_t> parent;
    if (std::optional<int64_t> p = id_arg(args, "parent")) parent = as_id(*p);
    std::array<float, 2> pos{0.0f, 0.0f}, size{280.0f, 180.0f};
    if (!members.empty()) {
      float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
      for (uint32_t id : members) {
        const core::Node& n = *find_node(g, id);
        x0 = std::min(x0, n.pos[0]);
        y0 = std::min(y0, n.pos[1]);
        x1 = std::max(x1, n.pos[0]);
        y1 = std::max(y1, n.pos[1]);
      }
      pos = {x0 - 18.0f, y0 - 44.0f};
      size = {x1 - x0 + 260.0f, y1 - y0 + 200.0f};
    }
    std::string title = "Frame";
    if (const Value* t = arg(args, "title"); t && t->is_string()) title = t->as_string();
    const std::optional<uint32_t> made = g.add_frame(std::move(title), pos, size, std::move(members), parent);
    if (!made) return error("Cannot create the frame: no frame id is left.");
    door.ctx.dirty = true;
    return app::mcp_ok("Frame " + std::to_string(*made) + " created.");
  }
  if (action != "set" && action != "delete" && action != "save") {
    return error("Unknown action: " + action + " (list, create, set, delete or save)");
  }
  const std::optional<int64_t> fid = frame_id_arg(args);
  if (!fid) return error("Missing field 'frame_id'.");
  if (!find_frame(g, *fid)) return error(frame_not_found(*fid));
  const auto frame = static_cast<uint32_t>(*fid);
  if (action == "delete") {
    g.remove_frame(frame);
    graph_changed(door);
    return app::mcp_ok("Frame " + std::to_string(frame) + " deleted, its nodes remain.");
  }
  if (action == "save") {
    const core::TerrainProject* project = door.ctx.project.get();
    const bool saved = door.ctx.save_frame_to_library(
        frame, [project](core::LayerCat c) { return app::nodes_panel::project_layer_choices(project, c); });
    if (!saved) return error("Cannot save the frame to the node library.");
    return app::mcp_ok("Frame " + std::to_string(frame) + " saved to the node library.");
  }
  auto listed = node_list_arg(door, args);
  if (const int64_t* missing = std::get_if<int64_t>(&listed)) return error(not_found(*missing));
  for (uint32_t id : std::get<std::vector<uint32_t>>(listed)) g.set_node_frame(id, frame);
  if (const Value* p = arg(args, "parent")) {
    std::optional<uint32_t> parent;
    bool representable = true;
    if (std::optional<int64_t> wanted = whole(p)) {
      parent = as_id(*wanted);
      representable = parent.has_value();
    }
    if (!representable || !g.set_frame_parent(frame, parent)) {
      graph_changed(door);
      return error("Parent rejected: it would create a cycle.");
    }
  }
  core::Frame& f = *find_frame(g, frame);
  if (const Value* t = arg(args, "title"); t && t->is_string()) f.title = t->as_string();
  if (std::optional<bool> b = bool_arg(args, "disabled")) f.disabled = *b;
  if (std::optional<bool> b = bool_arg(args, "collapsed")) f.collapsed = *b;
  graph_changed(door);
  return app::mcp_ok("Frame " + std::to_string(frame) + " updated.");
}

// ---- nodes_library --------------------------------------------------------------------------------------

McpOutcome nodes_library(const AgentDoor& door, const Value& args) {
  const std::string action = args::row_text(args, "action");
  if (action == "list") {
    Array groups;
    for (const io::node_library::GroupEntry& entry : io::node_library::scan_groups()) {
      Object o;
      o.insert("title", Value(entry.group.title));
      o.insert("nodes", Value(static_cast<uint64_t>(entry.group.nodes.size())));
      groups.push_back(Value(std::move(o)));
    }
    Object out;
    out.insert("count", Value(static_cast<uint64_t>(groups.size())));
    out.insert("groups", Value(std::move(groups)));
    return app::mcp_json_out(Value(std::move(out)));
  }
  if (action != "insert") return error("Unknown action: " + action + " (list or insert)");
  const Value* name_value = arg(args, "name");
  if (!name_value || !name_value->is_string() || name_value->as_string().empty()) return error("Missing field 'name'.");
  const std::string& name = name_value->as_string();
  std::vector<io::node_library::GroupEntry> entries = io::node_library::scan_groups();
  auto found = std::find_if(entries.begin(), entries.end(),
                            [&](const io::node_library::GroupEntry& e) { return e.group.title == name; });
  if (found == entries.end()) return error("Group '" + name + "' is not in the library.");
  const size_t before = door.ctx.node_graph.nodes.size();
  door.insert_node_group(std::move(found->group), {position_arg(args, "x"), position_arg(args, "y")});
  const size_t after = door.ctx.node_graph.nodes.size();
  graph_changed(door);
  return app::mcp_ok("Group '" + name + "' inserted: " + std::to_string(after > before ? after - before : 0) +
                     " nodes.");
}

// ---- nodes_bake -----------------------------------------------------------------------------------------

McpOutcome nodes_bake(const AgentDoor& door, const Value& args) {
  if (door.ctx.jobs.bake || door.ctx.jobs.world_export) return app::mcp_busy();
  core::NodeGraph& g = door.ctx.node_graph;
  if (!g.has_active_sink()) {
    return error("The graph has no active sink: add an Apply\xE2\x80\xA6 node and connect it, or enable an applied one "
                 "with nodes_enable.");
  }
  const Value* sink_value = arg(args, "sink_id");
  const Value* frame_value = arg(args, "frame_id");
  // A script run waiting between passes would start its next pass from the unbaked project: the
  // bake does not start, as the editor's Apply entries do not.
  const bool run_open = door.scripts_tab.script_run.has_value();
  if (sink_value && sink_value->is_integer()) {
    const std::optional<int64_t> id = sink_value->as_i64();
    const core::Node* node = id ? find_node(g, *id) : nullptr;
    const std::string shown = id ? std::to_string(*id) : std::to_string(sink_value->as_u64().value_or(0));
    if (!node || !node->kind.is_sink()) return error("Node " + shown + " is not a sink.");
    if (g.node_disabled(node->id)) {
      return error("Sink " + shown + " is disabled (already applied?): enable it with nodes_enable first.");
    }
    if (!run_open) door.ctx.spawn_bake_job(std::vector<uint32_t>{node->id});
  } else if (frame_value && frame_value->is_integer()) {
    const std::optional<int64_t> id = frame_value->as_i64();
    const std::string shown = id ? std::to_string(*id) : std::to_string(frame_value->as_u64().value_or(0));
    const core::Frame* frame = id ? find_frame(g, *id) : nullptr;
    if (!frame) return error("Frame " + shown + " not found.");
    if (app::nodes_panel::frame_sinks(g, frame->id).empty()) {
      return error("Frame " + shown + " has no connected active sink.");
    }
    if (!run_open) door.ctx.bake_frame(frame->id);
  } else if (!run_open) {
    door.ctx.spawn_bake_job(std::nullopt);
  }
  if (!door.ctx.jobs.bake) return error("The bake could not start.");
  return app::McpDeferred{app::McpJob::NodeBake};
}

}  // namespace

// ---- the handlers the catalogue names ---------------------------------------------------------------------------------------------

namespace tools {

app::McpOutcome nodes_add(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_add(door, args); }
app::McpOutcome nodes_update(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_update(door, args); }
app::McpOutcome nodes_connect(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_connect(door, args); }
app::McpOutcome nodes_disconnect(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_disconnect(door, args); }
app::McpOutcome nodes_delete(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_delete(door, args); }
app::McpOutcome nodes_enable(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_enable(door, args); }
app::McpOutcome nodes_clear(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_clear(door, args); }
app::McpOutcome nodes_arrange(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_arrange(door, args); }
app::McpOutcome nodes_list(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_list(door, args); }
app::McpOutcome nodes_catalog(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_catalog(door, args); }
app::McpOutcome nodes_preview(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_preview(door, args); }
app::McpOutcome nodes_frame(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_frame(door, args); }
app::McpOutcome nodes_library(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_library(door, args); }
app::McpOutcome nodes_bake(const app::AgentDoor& door, const core::json::Value& args) { return mcp::nodes_bake(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp
