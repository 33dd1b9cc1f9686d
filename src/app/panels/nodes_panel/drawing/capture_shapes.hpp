// What a capture pass of the canvas records for the graph image: the canvas layer's vertices,
// indices and draw commands in drawing coordinates (draw scale 2), with the picture's rectangle.
// A plain value kept in the editor's state from one frame to the next.
#pragma once

#include <imgui.h>

#include <array>
#include <vector>

namespace quarrend::app::nodes_panel {

struct CaptureShapes {
  // min x, min y, max x, max y in drawing coordinates; empty when max <= min.
  std::array<float, 4> rect{};
  std::vector<ImDrawVert> vertices;
  std::vector<ImDrawIdx> indices;
  std::vector<ImDrawCmd> commands;  // clip rectangles in drawing coordinates
  bool empty() const { return rect[2] <= rect[0] || rect[3] <= rect[1]; }
};

}  // namespace quarrend::app::nodes_panel
