// The node editor's canvas: the graph drawn into the rest of the tab on a dotted background,
// zoomed (0.2 to 3, around the pointer) and panned, node boxes laid out at a draw scale rounded to
// quarters, their headers as handles (select, drag, menu), fold buttons and resize handles. A
// capture pass (the frame after "Copy graph image") draws everything unculled at draw scale 2
// and records the shapes for the graph image.
//
// Text is drawn with fonts baked at its size in drawing units, so the residual scale stays near 1
// and titles stay sharp at every draw scale; a capture pass waits a frame for its fonts.
//
// Order per frame: pending capture rendered, background, zoom and pan, the layer opened, grid,
// graph tidied, wire geometry and wires, node boxes with their ports in graph order, the wire
// drag and the band; after the layer the menus, the suggestion popup, band release, clicks, the
// Delete key, copy and paste, then the queued edits (selection command, deletions, disconnects,
// the pending connection).
// UI thread only, inside the node editor tab.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/kit/keymap/input_frame.hpp"
#include "app/panels/nodes_panel/body/body.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/theme/fonts.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::nodes_panel {

struct NodeCanvasDeps {
  AppContext& ctx;
  NodesUiState& ui;
  InputFrame& input;
  render::UiTextureStore* textures = nullptr;
  // Where the canvas's text sizes are baked; none: the default font, stretched.
  theme::Fonts* fonts = nullptr;
  std::function<void()> request_repaint;
  // No bake may start now: one runs, or a script run is under way (its next pass would start from
  // the project the bake replaces). The Apply entries are disabled.
  bool bake_blocked = false;
  // Starts a bake of the listed sinks.
  std::function<void(std::vector<uint32_t>)> spawn_bake;
  // Renders recorded shapes into the graph image (run before anything is drawn).
  std::function<void(CaptureShapes)> copy_graph_capture;
  // Puts text on the system clipboard (the node copy).
  std::function<void(const std::string&)> set_clipboard_text;
  // The scripts and block icons the node bodies read.
  BodySources body_sources;
};

// The draw scale for a zoom: the zoom to the nearest quarter, within [1, 3].
float draw_scale(float zoom);
// A zoom step of `delta` (the key map's units) around the screen point `pointer`: the new zoom
// within [0.2, 3] and the new origin, the graph point under the pointer staying under it.
void zoom_around(float& zoom, ImVec2& origin, ImVec2 pointer, float delta);

// The font for canvas text of `size` drawing units at `density` pictures pixels per drawing unit
// (1 on the screen, where the layer's residual scale is near 1; the screen's pixel density in a
// capture pass): baked at size × density pixels on first use. Until the next frame has baked it,
// null, and the caller draws with the default font stretched.
ImFont* canvas_font(theme::Fonts* fonts, float size, float density);

// Folds or unfolds a node; a member of the multiple selection takes the selection with it.
void toggle_node_folded(core::NodeGraph& graph, const NodesUiState& ui, uint32_t id);
// Moves the node, the selected nodes and the selected frames by `delta` graph units.
void move_selection(core::NodeGraph& graph, const NodesUiState& ui, std::array<float, 2> delta,
                    std::optional<uint32_t> extra_node);

void draw_node_canvas(NodeCanvasDeps& deps);

}  // namespace quarrend::app::nodes_panel
