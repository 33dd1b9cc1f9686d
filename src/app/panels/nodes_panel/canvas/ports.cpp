// Sections: labels · colours and tooltips · folded summaries · drawing · disconnects.
#include "app/panels/nodes_panel/canvas/ports.hpp"

#include <algorithm>
#include <array>
#include <cfloat>

#include "app/panels/nodes_panel/drawing/canvas_layer.hpp"

namespace quarrend::app::nodes_panel {

namespace {
using K = core::NodeKindIndex;
using core::PortType;

std::string letter(uint32_t k) { return std::string(1, static_cast<char>('A' + k)); }
std::string loc(const core::localization::Locale& l, std::string_view key) { return l.get(key).str(); }

bool wired_into(const core::NodeGraph& g, uint32_t node, uint8_t port) {
  return std::any_of(g.connections.begin(), g.connections.end(),
                     [&](const core::Connection& c) { return c.to == node && c.to_port == port; });
}
}  // namespace

// ---- labels -------------------------------------------------------------------------------------

std::optional<std::string> output_port_label(const core::NodeKind& kind, uint32_t k,
                                             const core::localization::Locale& l) {
  const std::string n = std::to_string(k + 1);
  switch (kind.kind()) {
    case K::LayerInput: return loc(l, k == 0 ? "nodes.type_mask" : "nodes.port_alpha");
    case K::NoiseZone: return loc(l, "nodes.port_band") + " " + n;
    case K::Erosion: return loc(l, k == 0 ? "nodes.port_height" : "nodes.port_delta");
    case K::ImageInput: return loc(l, k == 1 ? "nodes.port_image" : "nodes.port_luminance");
    case K::Posterize:
      return loc(l, k % 2 == 0 ? "nodes.port_zone" : "nodes.port_group_color") + " " + std::to_string(k / 2 + 1);
    case K::Portal:
    case K::Reroute:
      if (k < 26) return letter(k);  // a plain letter in every language, not a table key
      return std::nullopt;
    case K::SplitRGB: return loc(l, k == 1 ? "nodes.port_green" : k == 2 ? "nodes.port_blue" : "nodes.port_red");
    case K::Script: {
      const auto& outs = kind.get<core::kinds::Script>()->outputs;
      if (k < outs.size()) return outs[k].label;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

std::optional<std::string> input_port_label(const core::NodeKind& kind, uint32_t k,
                                            const core::localization::Locale& l) {
  if (const auto* script = kind.get<core::kinds::Script>()) {
    uint32_t port = 0;
    for (const core::ScriptInput& in : script->inputs) {
      if (!in.is_port()) continue;
      if (port++ == k) return in.label;
    }
    return std::nullopt;
  }
  if (k > 255) return std::nullopt;
  const std::optional<std::string_view> key = kind.input_label(static_cast<uint8_t>(k));
  if (!key) return std::nullopt;
  // Letters of operand ports ("A", "B", ...) are plain texts in every language, not table keys.
  if (key->find('.') == std::string_view::npos) return std::string(*key);
  return loc(l, *key);
}

// ---- colours and tooltips -------------------------------------------------------------------------

PortLook output_port_look(const core::NodeGraph& g, const core::Node& n, uint8_t k) {
  PortLook look;
  look.type = g.resolved_output_type(n.id, k);
  switch (n.kind.kind()) {
    case K::Preview: look.unresolved = !wired_into(g, n.id, 0); break;
    case K::Reroute: look.unresolved = !wired_into(g, n.id, k); break;
    case K::Portal: look.unresolved = !g.portal_source(n.id, k).has_value(); break;
    default: break;
  }
  look.color = look.unresolved ? kUnresolvedPort.u32() : type_colors(look.type).output.u32();
  return look;
}

PortLook input_port_look(const core::NodeGraph& g, const core::Node& n, uint8_t k) {
  PortLook look;
  const K kind = n.kind.kind();
  const bool relay = kind == K::Portal || kind == K::Reroute;
  look.type = relay ? g.resolved_output_type(n.id, k) : n.kind.input_type(k);
  if (wired_into(g, n.id, k)) {
    look.color = type_colors(look.type).wire.u32();
  } else if (relay || kind == K::Preview) {
    look.unresolved = true;
    look.color = dimmed_port(kUnresolvedPort);
  } else {
    look.color = dimmed_port(type_colors(look.type).output);
  }
  return look;
}

std::string port_tooltip(const std::optional<std::string>& label, const PortLook& look,
                         const core::localization::Locale& l) {
  static constexpr std::array<std::string_view, 5> kTypeKeys{"nodes.type_mask", "nodes.type_scalar", "nodes.type_color",
                                                            "nodes.type_material", "nodes.type_image"};
  const std::string type = loc(l, look.unresolved ? "nodes.type_any" : kTypeKeys[static_cast<size_t>(look.type)]);
  if (!label) return type;
  return *label + " \xE2\x80\x94 " + type;
}

// ---- folded summaries -------------------------------------------------------------------------------

std::optional<FoldedSummary> folded_summary(const core::NodeGraph& g, const core::Node& n, bool outputs, ImU32 mixed) {
  std::optional<PortType> common;
  bool same = true;
  size_t count = 0;
  for (const core::Connection& c : g.connections) {
    if ((outputs ? c.from : c.to) != n.id) continue;
    const PortType t = outputs ? g.resolved_output_type(n.id, c.from_port) : n.kind.input_type(c.to_port);
    if (common && *common != t) same = false;
    if (!common) common = t;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return FoldedSummary{same ? type_colors(*common).output.u32() : mixed, count};
}

// ---- drawing --------------------------------------------------------------------------------------

namespace {

void port_label(const PortDrawing& pd, const std::string& text, ImVec2 p, bool right_aligned) {
  if (text.empty()) return;
  const float size = 9.5f * pd.s;
  ImFont* font = pd.font ? pd.font : ImGui::GetFont();
  const ImVec2 ext = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
  const float x = right_aligned ? p.x - 7 * pd.s - ext.x : p.x + 7 * pd.s;
  pd.dl->AddText(font, size, ImVec2(x, p.y - 3 * pd.s - ext.y), pd.tk.text_muted.u32(), text.c_str());
}

void summary(const PortDrawing& pd, const core::NodeGraph& g, const core::Node& n, ImVec2 bmin, ImVec2 bmax,
             bool outputs) {
  const std::optional<FoldedSummary> sum = folded_summary(g, n, outputs, pd.tk.text_muted.u32());
  if (!sum) return;
  const float mid = bmin.y + (bmax.y - bmin.y) * 0.5f;
  const ImVec2 at(outputs ? bmax.x : bmin.x, mid);
  pd.dl->AddCircleFilled(at, 5 * pd.s, sum->color);
  if (sum->count > 1) port_label(pd, std::to_string(sum->count), at, !outputs);
}

// The area, ring and tooltip every port shares; returns its response.
AreaResponse port_area(const PortDrawing& pd, const char* id, ImVec2 p, const std::string& tip) {
  const float h = 7.5f * pd.s;
  const AreaResponse r = sense_area(id, ImVec2(p.x - h, p.y - h), ImVec2(p.x + h, p.y + h));
  if (r.hovered) {
    pd.dl->AddCircle(p, 9.5f * pd.s, pd.tk.accent_hover.u32(), 0, 1.5f * pd.s);
    canvas_tooltip(pd.layer, tip);
  }
  return r;
}

// One side of a node's ports: each port's place, its dot, its label where the body shows one, and
// its hover area, whose response goes to `respond`.
struct PortSide {
  const PortDrawing& pd;
  const core::NodeGraph& g;
  const core::Node& n;
  bool folded;
  float x0, y0, w, h;

  template <class Respond>
  void draw(bool input, uint32_t count, std::vector<PortPoint>& points, Respond respond) const {
    const core::localization::Locale& l = *pd.locale;
    const bool script = n.kind.kind() == K::Script;
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t port = static_cast<uint8_t>(k);
      const Vec2 v = input ? input_pos(k, n.kind, x0, y0, w, h, pd.s) : output_pos(k, n.kind, x0, y0, w, h, pd.s);
      const ImVec2 p(v[0], v[1]);
      points.push_back(PortPoint{n.id, port, p});
      const PortLook look = input ? input_port_look(g, n, port) : output_port_look(g, n, port);
      pd.dl->AddCircleFilled(p, 5 * pd.s, look.color);
      const std::optional<std::string> label =
          input ? input_port_label(n.kind, k, l) : output_port_label(n.kind, k, l);
      if (label && !folded && !(count < 2 && !script)) port_label(pd, *label, p, input);
      ImGui::PushID(static_cast<int>(k));
      const AreaResponse r = port_area(pd, input ? "in" : "out", p, port_tooltip(label, look, l));
      ImGui::PopID();
      respond(port, r);
    }
  }
};

}  // namespace

void draw_node_ports(const PortDrawing& pd, const core::NodeGraph& g, const core::Node& n, ImVec2 bmin, ImVec2 bmax,
                     NodesUiState& ui, PortLists& lists) {
  const bool reroute = n.kind.kind() == K::Reroute;
  const bool folded = n.collapsed && !reroute;
  const uint32_t n_out = std::min<uint32_t>(n.kind.output_count(), 256);
  const uint32_t n_in = std::min<uint32_t>(n.kind.input_count(), 256);
  if (folded) {
    if (n_in != 1) summary(pd, g, n, bmin, bmax, false);
    if (n_out != 1) summary(pd, g, n, bmin, bmax, true);
  }
  const float x0 = bmin.x, y0 = bmin.y, w = bmax.x - bmin.x, h = bmax.y - bmin.y;
  ImGui::PushID(static_cast<int>(n.id));
  const PortSide side{pd, g, n, folded, x0, y0, w, h};
  if (!folded || n_out == 1) {
    side.draw(false, n_out, lists.outputs, [&](uint8_t port, const AreaResponse& r) {
      if (r.drag_started) ui.wire_from_output = std::pair{n.id, port};
    });
  }
  if (!folded || n_in == 1) {
    side.draw(true, n_in, lists.inputs, [&](uint8_t port, const AreaResponse& r) {
      if (r.clicked && wired_into(g, n.id, port)) lists.disconnect_requests.emplace_back(n.id, port);
      if (r.drag_started) ui.wire_from_input = std::pair{n.id, port};
    });
  }
  ImGui::PopID();
}

// ---- disconnects ------------------------------------------------------------------------------------

bool carry_out_disconnects(core::NodeGraph& graph, NodesUiState& ui, const PortLists& lists) {
  for (const auto& [node, port] : lists.disconnect_requests) {
    ui.selected_wires.clear();
    graph.disconnect_input(node, port);
  }
  return !lists.disconnect_requests.empty();
}

}  // namespace quarrend::app::nodes_panel
