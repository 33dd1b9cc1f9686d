// Frame editing on the node canvas: a frame around the selection (or an empty one), moving the
// selection with everything nested in the moved frames, collapsing with the selection repaired,
// the title band's click, double click and drag, the resize grip, the title editor's commit,
// dropping dragged nodes into frames, fit, colour, disable and solo, and the two deletions.
//
// The steps are plain functions over the graph and `NodesUiState`, so the canvas calls them as
// its gestures end and the tests call them without a window. None records undo steps: the panel
// compares the graph with its baseline once no button is held. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/nodes_panel/frames/frames_geometry.hpp"

namespace quarrend::app::nodes_panel {

inline constexpr Vec2 kEmptyFrameSize{280.0f, 180.0f};
inline constexpr Vec2 kMinFrameSize{150.0f, 80.0f};

// A frame around the selected frames (top-most) and nodes (selected and active, not hidden, not
// inside a framed frame), nested where all of them were, or an empty 280 × 180 frame at `at`.
// It becomes the only selected frame with its title editor open. Returns its id.
std::optional<uint32_t> create_frame(core::NodeGraph& graph, NodesUiState& ui, Vec2 at, const FrameMetrics& m,
                                     std::string title);
// Moves the selected frames (and `frame`), everything nested in them, and the selected and active
// nodes (and `node`) by delta; each node and frame moves once.
void move_selection(core::NodeGraph& graph, const NodesUiState& ui, Vec2 delta, std::optional<uint32_t> frame,
                    std::optional<uint32_t> node);
// Collapses or expands; collapsing drops hidden nodes from the selection and a selected nested
// frame gives its place to the collapsed one.
void set_frame_collapsed(core::NodeGraph& graph, NodesUiState& ui, uint32_t frame, bool collapsed);

// ---- the title band, the grip and the title editor
void frame_band_click(NodesUiState& ui, uint32_t frame, bool additive);
void begin_title_edit(const core::NodeGraph& graph, NodesUiState& ui, uint32_t frame);
// `pointer` and `corner` in drawing coordinates (graph units × s).
void frame_drag_start(NodesUiState& ui, uint32_t frame, Vec2 pointer, Vec2 corner);
void frame_drag_update(core::NodeGraph& graph, const NodesUiState& ui, uint32_t frame, Vec2 pointer, float s);
// The dragged frame's release: it is recaptured and the selected nodes re-homed.
void frame_drag_end(core::NodeGraph& graph, NodesUiState& ui, uint32_t frame, const FrameMetrics& m);
void frame_resize_start(NodesUiState& ui, uint32_t frame);
void frame_resize_update(core::NodeGraph& graph, uint32_t frame, Vec2 pointer, Vec2 corner, float s);
void frame_resize_end(core::NodeGraph& graph, NodesUiState& ui, uint32_t frame, const FrameMetrics& m);
// Stores the trimmed buffer as the title unless it is blank; the editing ends either way.
void commit_frame_title(core::NodeGraph& graph, NodesUiState& ui);
void cancel_frame_title(NodesUiState& ui);
// The end of a node drag: selected frames recaptured, then the dragged and selected nodes each
// put into the frame under their centre (or out of every frame).
void drop_dragged_nodes(core::NodeGraph& graph, const NodesUiState& ui, std::optional<uint32_t> dragged,
                        const FrameMetrics& m);

// ---- the frame menu's effects; each returns whether the graph counts as changed
void fit_frame(core::NodeGraph& graph, uint32_t frame, const FrameMetrics& m);
void set_frame_color(core::NodeGraph& graph, uint32_t frame, uint8_t color);
bool set_frame_disabled(core::NodeGraph& graph, uint32_t frame, bool disabled);
bool set_frame_solo(core::NodeGraph& graph, uint32_t frame, bool solo);
// The frame alone: its nodes stay frameless, its children move up a level.
bool delete_frame(core::NodeGraph& graph, NodesUiState& ui, uint32_t frame);
// The frame, every frame nested in it and all their nodes.
bool delete_frame_with_nodes(core::NodeGraph& graph, NodesUiState& ui, uint32_t frame);

}  // namespace quarrend::app::nodes_panel
