#include "app/panels/nodes_panel/canvas/wire_edit.hpp"

#include <cmath>
#include <utility>

namespace quarrend::app::nodes_panel {

std::optional<PortPoint> nearest_port(const std::vector<PortPoint>& points, ImVec2 p, float radius) {
  const PortPoint* best = nullptr;
  float best_d = 0.0f;
  for (const PortPoint& e : points) {
    const float d = std::hypot(e.point.x - p.x, e.point.y - p.y);
    if (!best || d < best_d) {
      best = &e;
      best_d = d;
    }
  }
  if (!best || best_d > radius) return std::nullopt;
  return *best;
}

void cancel_wire_drag(NodesUiState& ui, bool secondary_pressed, bool escape_pressed) {
  if (!ui.wire_from_output && !ui.wire_from_input) return;
  if (secondary_pressed) {
    ui.wire_from_output.reset();
    ui.wire_from_input.reset();
    ui.panned_with_secondary = true;
  } else if (escape_pressed) {
    ui.wire_from_output.reset();
    ui.wire_from_input.reset();
    ui.panned_with_secondary = false;
  }
}

std::optional<core::Connection> release_wire_drag(NodesUiState& ui, const PortLists& lists,
                                                  std::optional<ImVec2> pointer, float radius) {
  std::optional<core::Connection> pending;
  if (const auto from = std::exchange(ui.wire_from_output, std::nullopt)) {
    if (pointer) {
      if (const std::optional<PortPoint> to = nearest_port(lists.inputs, *pointer, radius)) {
        pending = core::Connection{from->first, from->second, to->node, to->port};
      } else {
        ui.suggest_popup = SuggestPopup{{pointer->x, pointer->y}, *from, std::nullopt};
      }
    }
  }
  if (const auto to = std::exchange(ui.wire_from_input, std::nullopt)) {
    if (pointer) {
      if (const std::optional<PortPoint> from = nearest_port(lists.outputs, *pointer, radius)) {
        pending = core::Connection{from->node, from->port, to->first, to->second};
      } else {
        ui.suggest_popup = SuggestPopup{{pointer->x, pointer->y}, std::nullopt, *to};
      }
    }
  }
  return pending;
}

bool apply_pending_connection(core::NodeGraph& graph, NodesUiState& ui, const std::optional<core::Connection>& c) {
  if (!c || !graph.connect(c->from, c->from_port, c->to, c->to_port)) return false;
  ui.selected_wires.clear();
  return true;
}

std::optional<std::string> refused_wire_text(const core::NodeGraph& graph, const core::Connection& c,
                                             const core::localization::Locale& locale) {
  if (c.from == c.to) return std::nullopt;
  const core::Node* source = graph.node(c.from);
  const core::Node* target = graph.node(c.to);
  if (!source || !target || c.from_port >= source->kind.output_count() || c.to_port >= target->kind.input_count()) {
    return std::nullopt;
  }
  const core::PortType given = graph.resolved_output_type(c.from, c.from_port);
  if (!core::port_accepts(target->kind, c.to_port, given)) {
    PortLook out;
    out.type = given;
    PortLook in;
    in.type = target->kind.input_type(c.to_port);
    return locale.getf("nodes.wire_refused_type", {port_tooltip(std::nullopt, out, locale),
                                                   port_tooltip(std::nullopt, in, locale)});
  }
  if (graph.depends_on(c.from, c.to)) return locale.get("nodes.wire_refused_loop").str();
  return std::nullopt;
}

namespace {
const core::Node* node_by_id(const core::NodeGraph& g, uint32_t id) {
  for (const core::Node& n : g.nodes) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

void curve(const RubberWire& rw, ImVec2 a, ImVec2 b) {
  const float d = wire_control(a, b);
  const float width = (rw.wire & IM_COL32_A_MASK) == 0 ? 0.0f : 2.0f;
  rw.dl->AddBezierCubic(a, ImVec2(a.x + d, a.y), ImVec2(b.x - d, b.y), b, rw.wire, width);
}
}  // namespace

void draw_rubber_wire(const RubberWire& rw, const core::NodeGraph& g, const NodesUiState& ui, const PortLists& lists,
                      std::optional<ImVec2> pointer) {
  auto port_point = [&](const core::Node& n, uint8_t k, bool output) {
    const Vec2 size = rw.node_size(n);
    const float x0 = n.pos[0] * rw.s, y0 = n.pos[1] * rw.s, w = size[0] * rw.s, h = size[1] * rw.s;
    const Vec2 v = output ? output_pos(k, n.kind, x0, y0, w, h, rw.s) : input_pos(k, n.kind, x0, y0, w, h, rw.s);
    return ImVec2(v[0], v[1]);
  };
  if (ui.wire_from_output && pointer) {
    if (const core::Node* n = node_by_id(g, ui.wire_from_output->first)) {
      const ImVec2 a = port_point(*n, ui.wire_from_output->second, true);
      const std::optional<PortPoint> snap = nearest_port(lists.inputs, *pointer, rw.radius);
      const ImVec2 b = snap ? snap->point : *pointer;
      curve(rw, a, b);
      if (snap) rw.dl->AddCircle(b, 12.5f * rw.s, rw.ring, 0, 2.0f);
    }
  }
  if (ui.wire_from_input && pointer) {
    if (const core::Node* n = node_by_id(g, ui.wire_from_input->first)) {
      const ImVec2 b = port_point(*n, ui.wire_from_input->second, false);
      const std::optional<PortPoint> snap = nearest_port(lists.outputs, *pointer, rw.radius);
      const ImVec2 a = snap ? snap->point : *pointer;
      curve(rw, a, b);
      if (snap) rw.dl->AddCircle(a, 12.5f * rw.s, rw.ring, 0, 2.0f);
    }
  }
}

}  // namespace quarrend::app::nodes_panel
