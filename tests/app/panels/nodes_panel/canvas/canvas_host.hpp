// The node canvas drawn alone in a borderless window filling a 1000 × 700 display, as the canvas
// tests drive it through ImGui's input fields.
#pragma once

#include <imgui.h>

#include "app/panels/nodes_panel/canvas/canvas.hpp"

namespace quarrend::test {

inline void draw_in_canvas_host(app::nodes_panel::NodeCanvasDeps& deps) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1000, 700));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("canvas_host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  app::nodes_panel::draw_node_canvas(deps);
  ImGui::End();
  ImGui::PopStyleVar();
}

}  // namespace quarrend::test
