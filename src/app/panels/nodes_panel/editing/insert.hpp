// Adding a node that is wired at once: on the single selected wire (the canvas menu lists only
// the kinds that fit between its ends), or at the loose end of a wire dropped on empty canvas
// (the suggestion popup lists only the kinds that take it). Both ask the graph's acceptance rule
// (`core::port_accepts`) without connecting, and give new noise nodes a time-derived seed through
// `fresh_kind`. Also the Add-node menu's placement and the frame under a point.
//
// Pure functions over the graph and the editor state; any thread for the pure ones, the graph
// edits on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/panels/nodes_panel/editing/catalogue.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"

namespace quarrend::app::nodes_panel {

// The clock seed of a NoiseZone or NoiseField from nanoseconds since the Unix epoch (none: the
// clock is before it): 1,000,000,000 + r, r below 9,000,000,000, truncated to 32 bits.
uint32_t clock_seed(std::optional<unsigned __int128> unix_nanos);
// The kind unchanged, except that a NoiseZone or NoiseField gets the clock seed.
core::NodeKind fresh_kind(core::NodeKind kind, std::optional<unsigned __int128> unix_nanos);

// The lowest output of `kind` whose declared type input `q` of a `target` node accepts.
std::optional<uint8_t> first_accepted_output(const core::NodeKind& kind, const core::NodeKind& target, uint8_t q);
// Whether a node of kind `k` fits between an output of type `t` and input `q` of a `target` node.
bool fits_between(const core::NodeKind& k, core::PortType t, const core::NodeKind& target, uint8_t q);

// The single selected wire, when nothing else is selected.
std::optional<core::Connection> insertion_candidate(const NodesUiState& ui);
// One flag per catalogue entry: all true without a candidate; else the kinds that fit the wire.
std::vector<bool> canvas_menu_flags(const core::NodeGraph& graph, const NodesUiState& ui,
                                    const std::vector<CatalogueEntry>& entries);
// One flag per catalogue entry: the kinds that take the popup's loose end.
std::vector<bool> suggestion_flags(const core::NodeGraph& graph, const SuggestPopup& popup,
                                   const std::vector<CatalogueEntry>& entries);

// The most deeply nested open frame (not collapsed, no collapsed ancestor) whose rectangle holds
// the point, edges included.
std::optional<uint32_t> frame_at_point(const core::NodeGraph& graph, std::array<float, 2> p);

// Appends a new node (the next id, no overrides, flags false); none when ids are exhausted.
std::optional<uint32_t> append_node(core::NodeGraph& graph, core::NodeKind kind, std::array<float, 2> pos);
// A kind picked in the canvas menu at `pos` (graph units): inserted on the candidate wire and
// selected, or added into the frame under `pos`.
void add_from_canvas_menu(core::NodeGraph& graph, NodesUiState& ui, core::NodeKind kind, std::array<float, 2> pos);
// A kind picked in the suggestion popup: added at the popup's point (drawing coordinates, draw
// scale s) into the frame there, and wired to the loose end.
void add_from_suggestion(core::NodeGraph& graph, const SuggestPopup& popup, core::NodeKind kind, float s);
// Where the Add-node menu puts its n-th node (graph units) for the view's zoom and pan.
std::array<float, 2> add_menu_position(size_t node_count, float zoom, std::array<float, 2> pan);
// The first place, from `start` rightwards in rows going down, where a new node of `kind` overlaps
// no node of the graph (with a gap); `start` itself when none of the places tried is free.
std::array<float, 2> free_add_position(const core::NodeGraph& graph, const core::NodeKind& kind,
                                       std::array<float, 2> start);

}  // namespace quarrend::app::nodes_panel
