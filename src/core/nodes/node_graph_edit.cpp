// The editing operations of a node graph and the queries that follow wires backwards. Everything
// scans the node and wire sequences in order (lookups take the first match); the walks keep an
// explicit stack and a visited set, so a stored graph with a cycle or a long chain never recurses
// deeply or loops.
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/nodes/kinds/node_kind_editor.hpp"
#include "core/nodes/node_graph.hpp"

namespace quarrend::core {
namespace {

using K = NodeKindIndex;
constexpr uint32_t kMaxPorts = 26;

const Connection* first_wire_into(const std::vector<Connection>& wires, uint32_t to, uint8_t port) {
  for (const Connection& c : wires) {
    if (c.to == to && c.to_port == port) return &c;
  }
  return nullptr;
}

// A Portal's channel, or nothing for other kinds.
const std::string* portal_channel(const Node& n) {
  const auto* p = n.kind.get<kinds::Portal>();
  return p ? &p->channel : nullptr;
}

// The first other Portal of `channel` (in node order) with a wire into its port `port`, and that
// wire: what an unwired port of a channel Portal is fed by.
const Connection* channel_wire(const NodeGraph& g, uint32_t self, const std::string& channel, uint8_t port) {
  for (const Node& n : g.nodes) {
    const std::string* ch = portal_channel(n);
    if (n.id == self || ch == nullptr || *ch != channel) continue;
    if (const Connection* c = first_wire_into(g.connections, n.id, port)) return c;
  }
  return nullptr;
}

// Highest port + 2, at most 26, or `none` when no port counts.
uint8_t count_from(std::optional<uint32_t> highest, uint8_t none) {
  if (!highest) return none;
  return static_cast<uint8_t>(std::min(*highest + 2, kMaxPorts));
}

void raise(std::optional<uint32_t>& highest, uint32_t port) { highest = std::max(highest.value_or(0), port); }

// The count a variadic node would get from its own wires.
uint8_t own_port_count(const NodeGraph& g, const Node& n) {
  const bool relay = n.kind.kind() == K::Reroute || n.kind.kind() == K::Portal;
  std::optional<uint32_t> highest;
  for (const Connection& c : g.connections) {
    if (c.to == n.id) raise(highest, c.to_port);
    if (relay && c.from == n.id) raise(highest, c.from_port);
  }
  return count_from(highest, relay ? 1 : 2);
}

}  // namespace

bool port_accepts(const NodeKind& target, uint8_t port, PortType t) {
  switch (target.kind()) {
    case K::Preview:
    case K::Portal:
    case K::Reroute: return true;
    case K::Altitude:
    case K::Slope:
    case K::SlopeField:
    case K::NoiseField: return t == PortType::Scalar;
    case K::Remap:
      if (port >= 1) return t == PortType::Scalar;
      break;
    default: break;
  }
  const PortType declared = target.input_type(port);
  return t == declared || (t == PortType::Mask && declared == PortType::Scalar);
}

std::optional<uint8_t> first_accepting_input(const NodeKind& kind, PortType t) {
  const uint32_t n = std::min<uint32_t>(kind.input_count(), 256);
  for (uint32_t p = 0; p < n; ++p) {
    if (port_accepts(kind, static_cast<uint8_t>(p), t)) return static_cast<uint8_t>(p);
  }
  return std::nullopt;
}

bool NodeGraph::connect(uint32_t from, uint8_t from_port, uint32_t to, uint8_t to_port) {
  if (from == to) return false;
  const Node* source = this->node(from);
  if (source == nullptr || from_port >= source->kind.output_count()) return false;
  const Node* target = this->node(to);
  if (target == nullptr || to_port >= target->kind.input_count()) return false;
  if (!port_accepts(target->kind, to_port, resolved_output_type(from, from_port))) return false;
  if (depends_on(from, to)) return false;  // the wire would close a cycle
  std::erase_if(connections, [&](const Connection& c) { return c.to == to && c.to_port == to_port; });
  connections.push_back(Connection{from, from_port, to, to_port});
  sync_variadic_ports();
  return true;
}

void NodeGraph::disconnect(const Connection& wire) {
  std::erase(connections, wire);
  sync_variadic_ports();
}

void NodeGraph::disconnect_input(uint32_t to, uint8_t to_port) {
  std::erase_if(connections, [&](const Connection& c) { return c.to == to && c.to_port == to_port; });
  sync_variadic_ports();
}

void NodeGraph::remove_node(uint32_t id) {
  std::erase_if(nodes, [&](const Node& n) { return n.id == id; });
  std::erase_if(connections, [&](const Connection& c) { return c.from == id || c.to == id; });
  for (Frame& f : frames) std::erase(f.members, id);
  sync_variadic_ports();
}

std::optional<uint32_t> NodeGraph::add_node_copy(const Node& node, std::array<float, 2> pos) {
  // At the counter's end an id would be handed out twice: refuse instead.
  if (next_id == std::numeric_limits<uint32_t>::max()) return std::nullopt;
  Node copy = node;
  copy.id = next_id++;
  copy.pos = pos;
  nodes.push_back(std::move(copy));
  return nodes.back().id;
}

void NodeGraph::prune_invalid_inputs() {
  std::unordered_map<uint32_t, uint32_t> inputs;
  for (const Node& n : nodes) inputs[n.id] = n.kind.input_count();
  std::erase_if(connections, [&](const Connection& c) {
    auto it = inputs.find(c.to);
    return it == inputs.end() || c.to_port >= it->second;
  });
}

void NodeGraph::prune_invalid_outputs() {
  std::unordered_map<uint32_t, uint32_t> outputs;
  for (const Node& n : nodes) outputs[n.id] = n.kind.output_count();
  std::erase_if(connections, [&](const Connection& c) {
    auto it = outputs.find(c.from);
    return it == outputs.end() || c.from_port >= it->second;
  });
  sync_variadic_ports();
}

void NodeGraph::remap_noise_field_inputs(uint32_t id, NoiseType old_type, NoiseType new_type) {
  // The port labels of a NoiseField name the parameter each port drives.
  const NodeKind before = kinds::NoiseField{old_type, 0, 0, 0, 0};
  const NodeKind after = kinds::NoiseField{new_type, 0, 0, 0, 0};
  std::vector<Connection> kept;
  kept.reserve(connections.size());
  for (Connection c : connections) {
    if (c.to == id) {
      if (c.to_port >= before.input_count()) continue;
      const auto role = before.input_label(c.to_port);
      std::optional<uint8_t> moved;
      for (uint32_t j = 0; j < after.input_count(); ++j) {
        if (after.input_label(static_cast<uint8_t>(j)) == role) moved = static_cast<uint8_t>(j);
      }
      if (!moved) continue;
      c.to_port = *moved;
    }
    kept.push_back(c);
  }
  connections = std::move(kept);
}

void NodeGraph::sync_variadic_ports() {
  std::unordered_map<std::string, uint8_t> channels;
  for (const Node& n : nodes) {
    const std::string* ch = portal_channel(n);
    if (ch == nullptr || ch->empty()) continue;
    uint8_t& best = channels.try_emplace(*ch, uint8_t{1}).first->second;
    best = std::max(best, own_port_count(*this, n));
  }
  for (Node& n : nodes) {
    switch (n.kind.kind()) {
      case K::Combine: n.kind.get<kinds::Combine>()->ports = own_port_count(*this, n); break;
      case K::Reroute: n.kind.get<kinds::Reroute>()->ports = own_port_count(*this, n); break;
      case K::Portal: {
        auto* p = n.kind.get<kinds::Portal>();
        p->ports = p->channel.empty() ? own_port_count(*this, n) : channels.at(p->channel);
        break;
      }
      case K::Math: {
        auto* m = n.kind.get<kinds::Math>();
        m->ports = own_port_count(*this, n);
        m->rest.resize(m->ports - 2u, math_fill_value(m->op));
        break;
      }
      default: break;
    }
  }
}

PortType NodeGraph::resolved_output_type(uint32_t id, uint8_t port) const {
  // A relay met twice sits on a cycle of a stored graph: it resolves like an unwired one.
  std::unordered_set<uint64_t> seen;
  while (seen.insert((uint64_t{id} << 8) | port).second) {
    const Node* n = this->node(id);
    if (n == nullptr) return PortType::Mask;
    const K kind = n->kind.kind();
    if (kind == K::Preview || kind == K::Reroute) {
      const Connection* c = first_wire_into(connections, id, kind == K::Preview ? 0 : port);
      if (c == nullptr) return PortType::Scalar;
      id = c->from;
      port = c->from_port;
    } else if (kind == K::Portal) {
      auto src = portal_source(id, port);
      if (!src) return PortType::Scalar;
      id = src->first;
      port = src->second;
    } else {
      return n->kind.output_type(port);
    }
  }
  return PortType::Scalar;
}

std::optional<std::pair<uint32_t, uint8_t>> NodeGraph::portal_source(uint32_t id, uint8_t port) const {
  const Node* n = this->node(id);
  const std::string* channel = n ? portal_channel(*n) : nullptr;
  if (channel == nullptr) return std::nullopt;
  if (const Connection* c = first_wire_into(connections, id, port)) return std::pair{c->from, c->from_port};
  if (connections.empty() || channel->empty()) return std::nullopt;
  const Connection* c = channel_wire(*this, id, *channel, port);
  // A channel wire fed from this Portal's own result would make it its own source.
  std::unordered_set<uint32_t> visited;
  if (c == nullptr || reaches(c->from, id, visited)) return std::nullopt;
  return std::pair{c->from, c->from_port};
}

bool NodeGraph::depends_on(uint32_t a, uint32_t b) const {
  std::unordered_set<uint32_t> visited;
  return reaches(a, b, visited);
}

bool NodeGraph::reaches(uint32_t node, uint32_t target, std::unordered_set<uint32_t>& visited) const {
  std::vector<uint32_t> stack = {node};
  while (!stack.empty()) {
    const uint32_t id = stack.back();
    stack.pop_back();
    if (id == target) return true;
    if (!visited.insert(id).second) continue;
    for (const Connection& c : connections) {
      if (c.to == id) stack.push_back(c.from);
    }
    const Node* n = this->node(id);
    const std::string* channel = n ? portal_channel(*n) : nullptr;
    if (channel == nullptr || channel->empty()) continue;
    const uint32_t inputs = n->kind.input_count();
    for (uint32_t k = 0; k < inputs; ++k) {
      const auto port = static_cast<uint8_t>(k);
      if (first_wire_into(connections, id, port) != nullptr) continue;
      if (const Connection* c = channel_wire(*this, id, *channel, port)) stack.push_back(c->from);
    }
  }
  return false;
}

}  // namespace quarrend::core
