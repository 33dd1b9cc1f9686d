// Drawing a wire by dragging from a port: the rubber wire that follows the pointer and snaps to
// the nearest port of the other side within 20 screen points, the cancel by a secondary press or
// Escape, and the release that either yields a pending connection (applied late in the pass
// through `NodeGraph::connect`, whose acceptance rule decides) or opens the suggestion popup.
//
// Pure state steps beside the drawing; UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/panels/nodes_panel/canvas/ports.hpp"

namespace quarrend::app::nodes_panel {

inline constexpr float kSnapPoints = 20.0f;

// The entry nearest to `p` (the first among equal distances), when within `radius`.
std::optional<PortPoint> nearest_port(const std::vector<PortPoint>& points, ImVec2 p, float radius);

// Ends a drag without connecting: a secondary press also keeps its release from opening a menu.
void cancel_wire_drag(NodesUiState& ui, bool secondary_pressed, bool escape_pressed);

// The release of a drag (any pointer button released this frame), with the pointer in drawing
// coordinates (none when unknown) and the snap radius in drawing units: the connection to make,
// or the suggestion popup opened with the loose end.
std::optional<core::Connection> release_wire_drag(NodesUiState& ui, const PortLists& lists,
                                                  std::optional<ImVec2> pointer, float radius);

// Applies the pending connection; a made wire empties the wire selection. Returns whether it was
// made.
bool apply_pending_connection(core::NodeGraph& graph, NodesUiState& ui, const std::optional<core::Connection>& c);

// Why `NodeGraph::connect` would refuse the wire, in words for the status line: the source's type
// does not fit the target port ("a Color output does not fit a Mask input"), or the wire would
// close a loop. None when it would connect, and for releases that meant nothing (on the dragged
// node itself, or on a port that is gone).
std::optional<std::string> refused_wire_text(const core::NodeGraph& graph, const core::Connection& c,
                                             const core::localization::Locale& locale);

// Draws the rubber wire of the drag in progress (nothing without a pointer or a node).
struct RubberWire {
  ImDrawList* dl = nullptr;
  ImU32 wire = 0;  // theme token 15
  ImU32 ring = 0;  // theme token 14
  float s = 1.0f;
  float radius = 20.0f;
  std::function<Vec2(const core::Node&)> node_size;
};
void draw_rubber_wire(const RubberWire& rw, const core::NodeGraph& graph, const NodesUiState& ui,
                      const PortLists& lists, std::optional<ImVec2> pointer);

}  // namespace quarrend::app::nodes_panel
