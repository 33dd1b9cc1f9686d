// Node geometry in graph units: a box's size, its body rows, its port points and the port type
// that characterises a kind. The canvas, the boxes and the catalogue all measure nodes here, so
// hit tests, layout and drawing agree on one rectangle and one set of port points.
//
// Sizes are in graph units; `output_pos` and `input_pos` take a box already in drawing
// coordinates (graph units × the draw scale s) together with s. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/nodes/kinds/node_kind.hpp"

namespace quarrend::core {
struct NodeGraph;
struct Node;
}  // namespace quarrend::core

namespace quarrend::app::nodes_panel {

using Vec2 = std::array<float, 2>;

inline constexpr float kHeaderHeight = 24.0f;
inline constexpr float kMinNodeWidth = 184.0f;
inline constexpr float kRowHeight = 26.0f;
inline constexpr float kBodyMargin = 10.0f;
inline constexpr float kEmptyBodyHeight = 6.0f;
inline constexpr float kPortPitch = 18.0f;
inline constexpr float kPreviewStrip = 96.0f;
inline constexpr float kRerouteWidth = 22.0f;
inline constexpr float kFoldedMinWidth = 96.0f;
inline constexpr float kFoldedTitlePad = 36.0f;

// Rows of parameters in the node's body; `extra_rows` from `math_extra_rows`.
uint32_t body_rows(const core::NodeKind& kind, uint32_t extra_rows);
// Extra body rows for the node's unwired inputs (its constants shown in the body).
uint32_t math_extra_rows(const core::NodeGraph& graph, const core::Node& node);
// Width and height of an unfolded node; the overrides only ever enlarge it.
Vec2 node_size(const core::NodeKind& kind, uint32_t extra_rows, std::optional<float> custom_width,
               std::optional<float> custom_height);
// A folded node (not a Reroute): one header high, as wide as its title needs within
// [96, unfolded width].
Vec2 folded_node_size(float title_width, std::optional<float> custom_width);
// The on-canvas size of a node of `graph`; `title_width` measures the kind's title at size 13.
template <class TitleWidth>
Vec2 node_size_of(const core::NodeGraph& graph, const core::Node& node, const TitleWidth& title_width);

// Port points of a box (x0, y0, w, h) in drawing coordinates at draw scale s.
Vec2 output_pos(uint32_t port, const core::NodeKind& kind, float x0, float y0, float w, float h, float s);
Vec2 input_pos(uint32_t port, const core::NodeKind& kind, float x0, float y0, float w, float h, float s);

// The port type menus sort by and the search list colours by.
core::PortType node_dominant_type(const core::NodeKind& kind);

}  // namespace quarrend::app::nodes_panel

#include "core/nodes/node_graph.hpp"

namespace quarrend::app::nodes_panel {

template <class TitleWidth>
Vec2 node_size_of(const core::NodeGraph& graph, const core::Node& node, const TitleWidth& title_width) {
  if (node.collapsed && node.kind.kind() != core::NodeKindIndex::Reroute) {
    return folded_node_size(title_width(node.kind), node.custom_width);
  }
  return node_size(node.kind, math_extra_rows(graph, node), node.custom_width, node.custom_height);
}

}  // namespace quarrend::app::nodes_panel
