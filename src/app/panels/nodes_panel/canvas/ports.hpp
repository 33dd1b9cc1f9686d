// Ports on the canvas: the discs on a node's edges in the colour of what flows through them,
// their labels and tooltips, the folded summary of a folded node's side, and the interaction
// areas that start wire drags and ask for a wired input to be cut. While drawing, every port's
// point is recorded, so that a dragged wire can snap to it.
//
// The label, colour and summary rules are pure functions; `draw_node_ports` draws inside the
// canvas layer. UI thread only.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/nodes_panel/canvas/wires.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::app::nodes_panel {

struct PortPoint {
  uint32_t node = 0;
  uint8_t port = 0;
  ImVec2 point;
};

// The per-frame lists of the node loop.
struct PortLists {
  std::vector<PortPoint> outputs;
  std::vector<PortPoint> inputs;
  std::vector<std::pair<uint32_t, uint8_t>> disconnect_requests;
};

std::optional<std::string> output_port_label(const core::NodeKind& kind, uint32_t k,
                                             const core::localization::Locale& locale);
std::optional<std::string> input_port_label(const core::NodeKind& kind, uint32_t k,
                                            const core::localization::Locale& locale);

struct PortLook {
  core::PortType type = core::PortType::Mask;
  bool unresolved = false;
  ImU32 color = 0;
};
PortLook output_port_look(const core::NodeGraph& graph, const core::Node& node, uint8_t k);
PortLook input_port_look(const core::NodeGraph& graph, const core::Node& node, uint8_t k);
// "Band 2 — Mask", or the type name alone without a label; "Any type" when unresolved.
std::string port_tooltip(const std::optional<std::string>& label, const PortLook& look,
                         const core::localization::Locale& locale);

// A folded node's side: nothing without wires; else one disc (the common type's output colour,
// or `mixed` when the types differ) and the wire count.
struct FoldedSummary {
  ImU32 color = 0;
  size_t count = 0;
};
std::optional<FoldedSummary> folded_summary(const core::NodeGraph& graph, const core::Node& node, bool outputs,
                                            ImU32 mixed);

// Draws the node's ports (box in drawing coordinates, draw scale s), records their points, and
// starts drags and collects disconnect requests in `ui` and `lists`.
class CanvasLayer;

struct PortDrawing {
  ImDrawList* dl = nullptr;
  const core::localization::Locale* locale = nullptr;
  theme::ThemeTokens tk;
  float s = 1.0f;
  ImFont* font = nullptr;
  bool primary_clicked = false;  // the primary button was clicked this frame
  const CanvasLayer* layer = nullptr;  // the canvas layer the ports are drawn in, for their tooltips
};
void draw_node_ports(const PortDrawing& pd, const core::NodeGraph& graph, const core::Node& node, ImVec2 bmin,
                     ImVec2 bmax, NodesUiState& ui, PortLists& lists);

// Late in the pass: each request cuts the wires into its input and clears the wire selection.
// Returns whether anything was requested.
bool carry_out_disconnects(core::NodeGraph& graph, NodesUiState& ui, const PortLists& lists);

}  // namespace quarrend::app::nodes_panel
