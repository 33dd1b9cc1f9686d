#include "app/panels/nodes_panel/canvas/wires.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <unordered_map>

namespace quarrend::app::nodes_panel {

const TypeColors& type_colors(core::PortType t) {
  static constexpr std::array<TypeColors, 5> kTable{{
      {{210, 210, 210}, {150, 170, 200}},  // Mask
      {{235, 170, 80}, {210, 160, 90}},    // Scalar
      {{225, 120, 205}, {200, 110, 185}},  // Color
      {{120, 210, 140}, {110, 185, 125}},  // Material
      {{95, 200, 230}, {85, 180, 210}},    // Image
  }};
  const size_t i = static_cast<size_t>(t);
  assert(i < kTable.size() && "port type outside the table");
  return kTable[i];
}

ImU32 dimmed_port(Rgb o) {
  auto dim = [](uint8_t v) { return static_cast<uint8_t>(std::floor(v * 0.55 + 0.5)); };
  return IM_COL32(dim(o.r), dim(o.g), dim(o.b), 140);
}

namespace {

using K = core::NodeKindIndex;

ImVec2 mid_right(std::pair<ImVec2, ImVec2> r) { return {r.second.x, (r.first.y + r.second.y) * 0.5f}; }
ImVec2 mid_left(std::pair<ImVec2, ImVec2> r) { return {r.first.x, (r.first.y + r.second.y) * 0.5f}; }

// An end of a wire: at the collapsed frame's edge, a folded node's edge, or the port.
std::optional<ImVec2> wire_end(const core::Node& n, std::optional<uint32_t> frame, uint8_t port, bool output,
                               const WireLayout& l) {
  if (frame) {
    const auto r = l.frame_rect ? l.frame_rect(*frame) : std::nullopt;
    if (!r) return std::nullopt;
    return output ? mid_right(*r) : mid_left(*r);
  }
  const Vec2 size = l.node_size(n);
  const float x0 = n.pos[0] * l.s, y0 = n.pos[1] * l.s, w = size[0] * l.s, h = size[1] * l.s;
  const std::pair<ImVec2, ImVec2> box{ImVec2(x0, y0), ImVec2(x0 + w, y0 + h)};
  if (n.collapsed && n.kind.kind() != K::Reroute) return output ? mid_right(box) : mid_left(box);
  const Vec2 p = output ? output_pos(port, n.kind, x0, y0, w, h, l.s) : input_pos(port, n.kind, x0, y0, w, h, l.s);
  return ImVec2(p[0], p[1]);
}

}  // namespace

std::vector<WireRecord> wire_geometry(const core::NodeGraph& graph, const NodesUiState& ui, const WireLayout& layout) {
  std::unordered_map<uint32_t, size_t> index;
  index.reserve(graph.nodes.size());
  for (size_t i = 0; i < graph.nodes.size(); ++i) index.try_emplace(graph.nodes[i].id, i);  // first match wins
  const bool any_frames = !graph.frames.empty();
  std::vector<WireRecord> out;
  out.reserve(graph.connections.size());
  for (const core::Connection& c : graph.connections) {
    if (ui.wire_from_input && ui.wire_from_input->first == c.to && ui.wire_from_input->second == c.to_port) continue;
    const auto a = index.find(c.from), b = index.find(c.to);
    if (a == index.end() || b == index.end()) continue;
    std::optional<uint32_t> f1, f2;
    if (any_frames) {
      f1 = graph.collapsing_frame_of(c.from);
      f2 = graph.collapsing_frame_of(c.to);
    }
    if (f1.has_value() && f1 == f2) continue;
    const std::optional<ImVec2> start = wire_end(graph.nodes[a->second], f1, c.from_port, true, layout);
    if (!start) continue;
    const std::optional<ImVec2> end = wire_end(graph.nodes[b->second], f2, c.to_port, false, layout);
    if (!end) continue;
    out.push_back(WireRecord{c, *start, *end});
  }
  return out;
}

float wire_control(ImVec2 a, ImVec2 b) { return std::max(std::fabs(b.x - a.x) * 0.5f, 40.0f); }

ImVec2 wire_point(ImVec2 a, ImVec2 b, float t) {
  const float d = wire_control(a, b);
  const ImVec2 p1(a.x + d, a.y), p2(b.x - d, b.y);
  const float u = 1.0f - t;
  const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return {w0 * a.x + w1 * p1.x + w2 * p2.x + w3 * b.x, w0 * a.y + w1 * p1.y + w2 * p2.y + w3 * b.y};
}

std::optional<size_t> hit_wire(const std::vector<WireRecord>& wires, ImVec2 p, float tolerance) {
  for (size_t i = 0; i < wires.size(); ++i) {
    for (int k = 0; k <= 20; ++k) {
      const ImVec2 q = wire_point(wires[i].start, wires[i].end, static_cast<float>(k) / 20.0f);
      if (std::hypot(q.x - p.x, q.y - p.y) <= tolerance) return i;
    }
  }
  return std::nullopt;
}

void draw_wires(ImDrawList* dl, const std::vector<WireRecord>& wires, const core::NodeGraph& graph,
                const NodesUiState& ui, const std::vector<core::Connection>& banded, const theme::ThemeTokens& tk,
                float s) {
  for (const WireRecord& w : wires) {
    const bool selected = std::find(ui.selected_wires.begin(), ui.selected_wires.end(), w.c) != ui.selected_wires.end();
    const bool in_band = std::find(banded.begin(), banded.end(), w.c) != banded.end();
    ImU32 col = 0;
    if (in_band) {
      col = tk.accent_hover.u32();
    } else if (selected) {
      col = tk.accent.u32();
    } else {
      col = type_colors(graph.resolved_output_type(w.c.from, w.c.from_port)).wire.u32();
    }
    const float d = wire_control(w.start, w.end);
    dl->AddBezierCubic(w.start, ImVec2(w.start.x + d, w.start.y), ImVec2(w.end.x - d, w.end.y), w.end, col, 2.0f);
    if (selected || in_band) {
      dl->AddCircleFilled(w.start, 7.5f * s, col);
      dl->AddCircleFilled(w.end, 7.5f * s, col);
    }
  }
}

}  // namespace quarrend::app::nodes_panel
