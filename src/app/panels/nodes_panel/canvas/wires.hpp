// Wires on the canvas: the colour table by port type that ports, wires and the search list share,
// the per-frame wire geometry (one record per drawn wire, start and end in drawing coordinates),
// the curve every wire is drawn with, and the hit test that wire clicks use.
//
// Geometry is rebuilt every frame from the graph; nothing survives between frames. Pure functions
// apart from `draw_wires`; UI thread only for drawing.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/kit/theme/theme.hpp"
#include "core/nodes/node_graph.hpp"

namespace quarrend::app::nodes_panel {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  ImU32 u32(uint8_t a = 255) const { return IM_COL32(r, g, b, a); }
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colours of one port type: the output disc (and folded summaries), and the wire (also the
// wired input disc and the search list's kind dot).
struct TypeColors {
  Rgb output;
  Rgb wire;
};
const TypeColors& type_colors(core::PortType t);
// A port whose type is not known yet (an unwired relay).
inline constexpr Rgb kUnresolvedPort{160, 150, 245};
// An input without a wire: the output colour at 55 % (rounded, halves up), alpha 140.
ImU32 dimmed_port(Rgb output);

struct WireRecord {
  core::Connection c;
  ImVec2 start;
  ImVec2 end;
};

// How the geometry finds boxes: a node's on-canvas size in graph units, and a collapsed frame's
// rectangle in drawing coordinates this frame (none while the frame has no layout).
struct WireLayout {
  float s = 1.0f;
  std::function<Vec2(const core::Node&)> node_size;
  std::function<std::optional<std::pair<ImVec2, ImVec2>>(uint32_t frame)> frame_rect;
};

std::vector<WireRecord> wire_geometry(const core::NodeGraph& graph, const NodesUiState& ui, const WireLayout& layout);

// The control distance of a wire from `a` to `b`: half the horizontal span, at least 40.
float wire_control(ImVec2 a, ImVec2 b);
// The point at t of the wire's cubic curve.
ImVec2 wire_point(ImVec2 a, ImVec2 b, float t);
// The first wire with one of its 21 samples within `tolerance` of `p`.
std::optional<size_t> hit_wire(const std::vector<WireRecord>& wires, ImVec2 p, float tolerance);

// Draws the wires in order; selected and banded ones carry dots at both ends.
void draw_wires(ImDrawList* dl, const std::vector<WireRecord>& wires, const core::NodeGraph& graph,
                const NodesUiState& ui, const std::vector<core::Connection>& banded, const theme::ThemeTokens& tk,
                float s);

}  // namespace quarrend::app::nodes_panel
