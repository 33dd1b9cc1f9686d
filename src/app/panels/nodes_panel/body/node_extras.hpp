// The list parameters edited on the canvas below a node's rows: a NoiseZone's thresholds on a bar
// of grey bands, a Curve's points on a small curve editor. Drag a handle to move it, double-click
// the empty area to add one, secondary-click a handle to delete it; each change is written back
// sorted, and the caller marks the graph changed.
//
// A drag lives in `NodesUiState` (`dragged_threshold`, `dragged_curve_point`) and ends on the
// first frame any button is released, or at once when its index no longer exists (an undo
// shortened the list). Positions are read in drawing coordinates, so the editors work at every
// zoom. UI thread only, inside the canvas layer.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>

#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/kit/theme/theme.hpp"

namespace quarrend::app::nodes_panel {

class CanvasLayer;

struct ExtrasDeps {
  NodesUiState& ui;
  core::NodeGraph& graph;
  const CanvasLayer* layer = nullptr;  // none: drawing and screen coordinates coincide
  theme::ThemeTokens tk;
};

// The top of a node's extras in graph units below its box's top: under the rows when it has
// some, else under the header.
float extras_top(uint32_t rows);

// Draws and edits the thresholds of NoiseZone `node` in the box [`bmin`, `bmax`]; true when they
// changed (the wires of a vanished band output are already pruned then).
bool threshold_bar(ExtrasDeps& d, uint32_t node, ImVec2 bmin, ImVec2 bmax, float s, float y_e);
// The same for the points of Curve `node`.
bool curve_editor(ExtrasDeps& d, uint32_t node, ImVec2 bmin, ImVec2 bmax, float s, float y_e);

// The grey of band i of n + 1 bands: i / n × 255 rounded; 255 when there is no threshold.
uint8_t band_grey(size_t i, size_t n);

}  // namespace quarrend::app::nodes_panel
