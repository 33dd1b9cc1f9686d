// Frame geometry and membership on the node canvas: the rectangle of an expanded or collapsed
// frame, the collapsed width, the content rectangle with its margins, the growth of frames around
// their content, the per-pass drawing records (`FrameLayout`) in draw order, the hit tests, the
// nesting rule (half of a frame's area inside another) and the recapture that re-decides what a
// moved or resized frame holds, with its preview during the gesture.
//
// Everything is in graph units and works on the graph alone; how big a node is and how wide a
// label reads come in through `FrameMetrics`, so the canvas and the tests measure alike.
// Rectangles are inclusive on all four edges. Nothing keeps state between calls. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "core/nodes/node_graph.hpp"

namespace quarrend::app::nodes_panel {

inline constexpr float kFrameBand = 26.0f;
inline constexpr float kFrameMarginLeft = 18.0f;
inline constexpr float kFrameMarginTop = 44.0f;
inline constexpr float kFrameMarginRight = 18.0f;
inline constexpr float kFrameMarginBottom = 18.0f;
inline constexpr float kCollapsedMinWidth = 120.0f;
inline constexpr float kCollapsedLabelPad = 30.0f;
inline constexpr float kFrameLabelSize = 13.0f;
inline constexpr float kCaptureShare = 0.5f;

// Minimum corner (x0, y0) and maximum corner (x1, y1).
struct FrameRect {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  bool contains(Vec2 p) const { return p[0] >= x0 && p[0] <= x1 && p[1] >= y0 && p[1] <= y1; }
  friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// How the canvas measures: a node's on-canvas size, and the width of a label at size 13.
struct FrameMetrics {
  std::function<Vec2(const core::NodeGraph&, const core::Node&)> node_size;
  std::function<float(std::string_view)> label_width;
};
// Metrics without a font: folded nodes at their narrowest, labels 7 units a byte. For callers
// that have no canvas (agent tools, tests that do not care about text widths).
FrameMetrics plain_frame_metrics();

struct FrameLayout {
  FrameRect rect;  // the frame rectangle times the content scale
  size_t depth = 0;
  uint32_t id = 0;
};

// A node's box and centre; an unknown node is an empty box at the origin.
FrameRect node_rect(const core::NodeGraph& graph, uint32_t node, const FrameMetrics& m);
Vec2 node_centre(const core::NodeGraph& graph, uint32_t node, const FrameMetrics& m);

// Whether any ancestor of the frame is collapsed (the frame itself does not count).
bool frame_hidden(const core::NodeGraph& graph, uint32_t frame);
// The expanded rectangle, or the collapsed band; an unknown frame is empty at the origin.
FrameRect frame_rect(const core::NodeGraph& graph, uint32_t frame, const FrameMetrics& m);
// 120 for an unknown frame; else the label "title  (n)" + 30 within [120, max(width, 120)].
float collapsed_width(const core::NodeGraph& graph, uint32_t frame, const FrameMetrics& m);
// The bounding box of members and child frames grown by the margins; none when empty.
std::optional<FrameRect> content_rect(const core::NodeGraph& graph, uint32_t frame, const FrameMetrics& m);
// Grows expanded frames around their content, deepest first; idle while a gesture moves things.
void sync_frame_bounds(core::NodeGraph& graph, const NodesUiState& ui, const FrameMetrics& m);
// One record per visible frame (no collapsed ancestor), parents before children.
std::vector<FrameLayout> frame_layouts(const core::NodeGraph& graph, const FrameMetrics& m, float scale);

// `frame_at_point` (editing/insert.hpp) at the node's centre.
std::optional<uint32_t> node_drop_target(const core::NodeGraph& graph, uint32_t node, const FrameMetrics& m);
// Whether the frame may take the node: it is free, already the frame's, or in an ancestor.
bool capturable_node(const core::NodeGraph& graph, uint32_t frame, uint32_t node);
// The share of `inner`'s area that lies inside `outer`; 0 for an empty inner rectangle.
float overlap_share(const FrameRect& inner, const FrameRect& outer);
// The frame that should be the given frame's parent where it lies now; none: top level.
std::optional<uint32_t> frame_parent_target(const core::NodeGraph& graph, uint32_t frame, const FrameMetrics& m);
// Re-parents the frame, then re-decides the frames and nodes held by it and by every frame nested
// in it, innermost first.
void recapture_frame(core::NodeGraph& graph, uint32_t frame, const FrameMetrics& m);

// What the dragged (else the resized) frame would hold if the gesture ended now, in graph order.
struct PendingCapture {
  std::vector<uint32_t> frames;
  std::vector<uint32_t> nodes;
  bool empty() const { return frames.empty() && nodes.empty(); }
};
PendingCapture pending_capture(const core::NodeGraph& graph, const NodesUiState& ui, const FrameMetrics& m);

}  // namespace quarrend::app::nodes_panel
