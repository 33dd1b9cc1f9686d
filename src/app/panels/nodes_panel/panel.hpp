// The node editor tab: a toolbar row (add menu, apply, preview refresh and quality, live preview,
// and on the right enable/disable all, clear, release solo, copy and paste of the graph as JSON),
// the clear question, then the canvas; after the canvas, the frame's change of the graph becomes
// an undo step (editing/node_history.hpp).
//
// A toolbar request is carried out in the same pass, before the canvas. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "app/panels/nodes_panel/canvas/canvas.hpp"
#include "app/kit/shell/app_host.hpp"
#include "render/render_state.hpp"

namespace quarrend::app::nodes_panel {

struct NodesPanelDeps {
  NodeCanvasDeps canvas;
  bool& live_preview;
  // The system clipboard's text, read directly; empty when there is none.
  std::function<std::string()> clipboard_text;
  std::function<void(const std::string&)> set_clipboard_text;
  double now = 0.0;  // the GUI clock in seconds
  // "Recompute preview": forgets the preview's key and cache (none: the graph is only marked changed).
  std::function<void()> refresh_preview;
};

// Toolbar actions, callable without drawing (the panel and tests).
void release_solo(core::NodeGraph& graph);
void set_top_level_disabled(core::NodeGraph& graph, bool disabled);
// The clear after its question: an empty graph that keeps its id counters (ids are never handed
// out twice: caches and undo steps outside the graph are keyed by them), the view reset.
void clear_graph(AppContext& ctx, NodesUiState& ui);
// Replaces the graph by the JSON document in `text`; false (nothing changed) when it is not one.
bool import_graph_from_text(AppContext& ctx, NodesUiState& ui, std::string_view text);

void draw_nodes_panel(NodesPanelDeps& deps);

// The panel in the running program: its surroundings gathered from the application's parts (the
// host's input, fonts and repaint when there is a host, else `fallback_input`; the system
// clipboard's text, the GUI clock, the bake slot, the graph image drawn on `render_state`, none
// without one; the scripts and block icons of `sources`).
void draw_nodes_panel(AppContext& ctx, NodesUiState& ui, AppHost* host, InputFrame& fallback_input,
                      render::UiTextureStore* textures, bool& live_preview, const render::RenderState* render_state,
                      std::function<void()> refresh_preview = {}, BodySources sources = {});

}  // namespace quarrend::app::nodes_panel
